<?php
// Velquin gateway: see gateway-lib.php for the protocol and README.md for the set-up.
declare(strict_types=1);

ini_set('display_errors', '0');
require __DIR__ . '/gateway-lib.php';

[$status, $body] = velquin_handle($_GET, __DIR__, velquin_load_config(__DIR__));
http_response_code($status);
header('Content-Type: text/plain; charset=windows-1252');
header('Cache-Control: no-store');
echo $body;
