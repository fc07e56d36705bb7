<?php
// Tests of the gateway script: its helpers directly, then whole requests
// against the shop stack's database and web server.
//
//   php gateway_test.php STACK_STATE_DIR

declare(strict_types=1);

require __DIR__ . '/../../gateway/gateway-lib.php';

$passed = 0;
$failed = 0;

function check(string $name, $actual, $expected): void
{
    global $passed, $failed;
    if ($actual === $expected) {
        $passed++;
        return;
    }
    $failed++;
    echo "FAILED: $name\n  expected: " . var_export($expected, true)
        . "\n  actual:   " . var_export($actual, true) . "\n";
}

// --- helpers ----------------------------------------------------------------

$cleaning = [
    // value => as written between the quotes
    'plain' => 'plain',
    'a "quoted" word' => 'a "quoted" word',
    'a,b' => 'a,b',
    'a","b' => 'a", "b',
    'a",",",b' => 'a", ", ",b',
    ',"start' => ', "start',
    'end",' => 'end", ',
    '"' => '"',
    ',' => ', ',
    "two\r\nlines\nand\rmore" => 'two lines and more',
    "ctrl\x1Az" => 'ctrl z',
    '' => '',
];
foreach ($cleaning as $value => $expected) {
    check("clean " . var_export($value, true), velquin_clean_value((string)$value), $expected);
}
check('clean null', velquin_clean_value(null), '');

// Whatever the values, the reader's separator occurs only between them.
foreach ([['a"', ',"b'], ['x",', '"y'], [',', ','], ['"', '"'], ['",",', '","']] as $row) {
    $line = rtrim(velquin_csv_line($row), "\r\n");
    check('separators in ' . json_encode($row), substr_count($line, '","'), count($row) - 1);
}
check('csv line', velquin_csv_line(['1', null, "K\u{00E4}se", "\u{20AC} 5"]),
    "\"1\",\"\",\"K\xE4se\",\"\x80 5\"\r\n");

$cp1252 = "a\"#\\ \xE4\xF6\xFC\xDF\x80\x9F\x81";
$utf8 = "a\"#\\ \u{00E4}\u{00F6}\u{00FC}\u{00DF}\u{20AC}\u{0178}\u{0081}";
check('cp1252 to utf8', velquin_cp1252_to_utf8($cp1252), $utf8);
check('utf8 to cp1252', velquin_utf8_to_cp1252($utf8), $cp1252);
check('utf8 outside the code page', velquin_utf8_to_cp1252("\u{4E2D}\u{1F600}x"), '??x');
check('binary passes unchanged', velquin_utf8_to_cp1252("\xFF\xFE\x00"), "\xFF\xFE\x00");

check('split host', velquin_split_host('db.example.org'), ['db.example.org', null]);
check('split host:port', velquin_split_host('127.0.0.1:3307'), ['127.0.0.1', 3307]);
check('split [v6]:port', velquin_split_host('[::1]:3307'), ['::1', 3307]);
check('allow-list empty', velquin_host_allowed('anything', ['allowed_hosts' => []]), true);
check('allow-list hit', velquin_host_allowed('LOCALHOST:3306', ['allowed_hosts' => ['localhost']]), true);
check('allow-list miss', velquin_host_allowed('evil.example', ['allowed_hosts' => ['localhost']]), false);

// --- against the shop stack ---------------------------------------------------

$stateDir = $argv[1] ?? '';
$env = @parse_ini_file($stateDir . '/stack.env', false, INI_SCANNER_RAW);
if (!$env) {
    echo "FAILED: the shop stack is not running (no $stateDir/stack.env); its fixture failed\n";
    $failed++;
} else {
    $tcpHost = '127.0.0.1:' . $env['MYSQL_PORT'];
    $dir = sys_get_temp_dir() . '/velquin-gateway-' . getmypid();
    mkdir($dir);
    $login = ['host' => $tcpHost, 'user' => $env['SHOP_USER'], 'pass' => $env['SHOP_PASS'], 'db' => 'shop'];
    $handle = fn(array $p, array $config = []) => velquin_handle($p + $login, $dir, $config);

    // The statement travels as Windows-1252 text, as Velquin sends it.
    $select = "'a\"b#c\\\\d \xE4\xF6\xFC', 'x\",\"y', 'line\nbreak', NULL";
    check('statement answer', $handle(['state' => $select, 'tables' => 'DUAL']), [200, '4,1']);
    check('statement file', file_get_contents("$dir/exportcsv.csv"),
        "\"a\"b#c\\d \xE4\xF6\xFC\",\"x\", \"y\",\"line break\",\"\"\r\n");

    check('rows answer', $handle(['state' => 'kundennr, ort', 'tables' => 'kunden WHERE kundennr <= 3 ORDER BY 1']),
        [200, '2,3']);
    check('rows file', file_get_contents("$dir/exportcsv.csv"),
        "\"1\",\"K\xF6ln\"\r\n\"2\",\"D\xFCsseldorf\"\r\n\"3\",\"N\xFCrnberg\"\r\n");
    check('no temporary files', array_values(array_diff(scandir($dir), ['.', '..'])), ['exportcsv.csv']);

    check('wrong password', $handle(['pass' => 'falsch', 'state' => '1', 'tables' => 'DUAL']), [200, 'failed connect']);
    check('unknown database', $handle(['db' => 'gibtsnicht', 'state' => '1', 'tables' => 'DUAL']), [200, 'failed select']);
    check('bad statement', $handle(['state' => 'x', 'tables' => 'gibtsnicht']), [200, 'failed mysql']);
    check('read-only', $handle(['state' => 'NEXTVAL(rechnungsnummer)', 'tables' => 'DUAL']), [200, 'failed mysql']);
    check('one statement only', $handle(['state' => '1', 'tables' => 'DUAL; DELETE FROM kunden']), [200, 'failed mysql']);
    check('host not allowed', $handle(['state' => '1', 'tables' => 'DUAL'], ['allowed_hosts' => ['db.example.org']]),
        [200, 'failed connect']);
    check('host allowed', $handle(['state' => '1', 'tables' => 'DUAL'], ['allowed_hosts' => ['127.0.0.1']]),
        [200, '1,1']);
    check('failed statement keeps the last file', file_get_contents("$dir/exportcsv.csv"), "\"1\"\r\n");
    chmod($dir, 0500);
    if (!is_writable($dir)) {
        check('unwritable folder', $handle(['state' => '1', 'tables' => 'DUAL']), [500, 'failed write']);
    }
    chmod($dir, 0700);
    array_map('unlink', glob("$dir/{,.}*exportcsv*", GLOB_BRACE));
    rmdir($dir);

    // The whole script over HTTP, the values percent-encoded.
    $query = http_build_query(['host' => 'localhost', 'user' => $env['SHOP_USER'], 'pass' => $env['SHOP_PASS'],
        'db' => 'shop', 'state' => "'\xC4rger # \\\\ \"zitat\"'", 'tables' => 'DUAL'], '', '&', PHP_QUERY_RFC3986);
    $body = @file_get_contents($env['SERVER_PATH'] . '?' . $query);
    check('http answer', $body, '1,1');
    check('http content type', in_array('Content-Type: text/plain; charset=windows-1252', $http_response_header ?? []), true);
    check('http file', file_get_contents($env['GATEWAY_DIR'] . '/exportcsv.csv'), "\"\xC4rger # \\ \"zitat\"\"\r\n");
}

echo "$passed passed, $failed failed\n";
exit($failed === 0 ? 0 : 1);
