<?php
// Velquin gateway: see gateway-lib.php for the protocol and README.md for the set-up.
declare(strict_types=1);

ini_set('display_errors', '0');
require __DIR__ . '/gateway-lib.php';

velquin_main(__DIR__, 'velquin_output');
