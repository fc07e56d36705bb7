<?php
// Velquin gateway: see gateway-lib.php for the protocol and README.md for the set-up.
declare(strict_types=1);

ini_set('display_errors', '0');
require __DIR__ . '/gateway-lib.php';

if (PHP_SAPI === 'cli-server'
    && !velquin_serves($_SERVER['REQUEST_URI'] ?? '', $_SERVER['DOCUMENT_ROOT'] ?? '', __DIR__)) {
    http_response_code(404);
    exit;
}
$params = ($_SERVER['REQUEST_METHOD'] ?? '') === 'POST' ? $_POST : $_GET;
[$status, $body, $headers] = velquin_handle($params, __DIR__, velquin_load_config(__DIR__),
    (string)($_SERVER['REMOTE_ADDR'] ?? ''));
http_response_code($status);
header('Content-Type: text/plain; charset=windows-1252');
header('Cache-Control: no-store');
header('X-Velquin-Params: 1'); // this gateway binds parameters
foreach ($headers as $name => $value) header($name . ': ' . $value);
echo $body;
