<?php
// Settings of the Velquin gateway. Every entry is optional.
return [
    // The MySQL hosts the gateway may connect to. Without this entry only the
    // local database is allowed: localhost (PHP's MySQL socket), 127.0.0.1
    // and ::1, each on the default port 3306. An entry may name a port
    // ('db.example.org:3307') or allow every port ('127.0.0.1:*'); '*' alone
    // allows every host. A host that is not allowed gets "failed connect".
    // 'allowed_hosts' => ['localhost', '127.0.0.1', '::1'],

    // A shared secret: when set, a request must carry the same text (Velquin's
    // setting web_secret), or it is answered "failed connect" without any
    // connection to MySQL.
    // 'secret' => 'a long random text',

    // Seconds to wait for the MySQL server to accept the connection, and for
    // each answer of it once connected (a statement's first row included).
    // 'connect_timeout' => 5,
    // 'read_timeout' => 120,

    // Limits of one request: seconds in all (0 for none), bytes and rows of
    // the result. A request that reaches one gets "failed write" and leaves
    // no file; its statement is ended on the server.
    // 'max_seconds' => 600,
    // 'max_bytes' => 2147483648,
    // 'max_rows' => 1000000,

    // Failed logins (a wrong secret or MySQL password) from one address
    // within a minute, after which the address is refused for the rest of
    // the minute without a try; 0 for no limit.
    // 'max_failed_logins' => 5,
];
