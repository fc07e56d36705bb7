<?php
// The gateway as the shop stack serves it, except that the first download of
// a result file breaks off after half of the first bytes it sends, as a lost
// connection would; later downloads go through whole. Started as the router
// of PHP's web server, the document root the stack's web root:
//
//   VELQUIN_GATEWAY_DIR=DIR VELQUIN_CUT_MARK=FILE php -S HOST:PORT -t ROOT cut_gateway.php
//
// The mark file is made at the cut.
declare(strict_types=1);

$dir = (string)getenv('VELQUIN_GATEWAY_DIR');
$mark = (string)getenv('VELQUIN_CUT_MARK');
require $dir . '/gateway-lib.php';

$cut = str_ends_with((string)($_POST['fetch'] ?? ''), '.csv') && !file_exists($mark);
velquin_main($dir, function (string $bytes) use (&$cut, $mark): bool {
    if (!$cut) return velquin_output($bytes);
    $cut = false;
    touch($mark);
    velquin_output(substr($bytes, 0, intdiv(strlen($bytes), 2)));
    return false;
});
