<?php
// Settings of the Velquin gateway.
return [
    // The MySQL hosts the gateway may connect to, for example
    // ['localhost', '127.0.0.1']. An empty list allows every host; a host
    // that is not listed is answered with "failed connect".
    'allowed_hosts' => [],
];
