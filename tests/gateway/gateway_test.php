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

// One record as written to the file.
function csv_line(array $row): string
{
    return velquin_block_to_cp1252(velquin_record($row));
}

// Whatever the values, the reader's separator occurs only between them.
foreach ([['a"', ',"b'], ['x",', '"y'], [',', ','], ['"', '"'], ['",",', '","']] as $row) {
    $line = rtrim(csv_line($row), "\r\n");
    check('separators in ' . json_encode($row), substr_count($line, '","'), count($row) - 1);
}
// Doubles of a prepared statement written as the server's text answer has them.
$doubles = [[1e14, '100000000000000'], [1e15, '1e15'], [123456789012345678e0, '1.2345678901234568e17'],
    [0.0001, '0.0001'], [1.5e-7, '0.00000015'], [-2.5e20, '-2.5e20'], [0.1 + 0.2, '0.30000000000000004'],
    [123.456, '123.456'], [1e-15, '0.000000000000001'], [1e-16, '1e-16'], [-0.0, '0'],
    [1234567890123456.0, '1.234567890123456e15'], [12345678901234.56, '12345678901234.56'], [7.0, '7']];
foreach ($doubles as [$double, $text]) {
    check("double $text", velquin_double_text($double), $text);
}
check('csv line', csv_line(['1', null, "K\u{00E4}se", "\u{20AC} 5"]),
    "\"1\",\"\",\"K\xE4se\",\"\x80 5\"\r\n");

$cp1252 = "a\"#\\ \xE4\xF6\xFC\xDF\x80\x9F\x81";
$utf8 = "a\"#\\ \u{00E4}\u{00F6}\u{00FC}\u{00DF}\u{20AC}\u{0178}\u{0081}";
check('cp1252 to utf8', velquin_cp1252_to_utf8($cp1252), $utf8);
check('utf8 to cp1252', velquin_utf8_to_cp1252($utf8), $cp1252);
check('utf8 outside the code page', velquin_utf8_to_cp1252("\u{4E2D}\u{1F600}x"), '??x');
check('binary passes unchanged', velquin_utf8_to_cp1252("\xFF\xFE\x00"), "\xFF\xFE\x00");

// The block-wise conversion writes the bytes of the value-by-value one.
function reference_line(array $row): string
{
    return '"' . implode('","', array_map(fn($v) => velquin_clean_value($v === null ? null
        : velquin_utf8_to_cp1252_by_character($v)), $row)) . "\"\r\n";
}
$hostile = [
    ['plain', '', null, '1904.84', '2024-01-31 13:45:00'],
    ["K\u{00E4}se", "\u{20AC} 5", "\u{0178}\u{0152}\u{2122}", "\u{00A0}\u{00FF}"],
    ["\u{0081}\u{008D}\u{008F}\u{0090}\u{009D}", "\u{0080}\u{0085}\u{009F}", "\u{4E2D}\u{1F600}x", "\u{10FFFF}"],
    ["\xFF\xFE\x00", "\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4 latin1", "\x80"],
    ["bin\xFF\xE4r", "K\u{00F6}ln", "\u{1F600}"],
    ["\x00\x01\x1F\x7F", "ctrl\x1Az", "\r\n", "\n\r", "\r\r\n", "a\nb\rc\r\nd"],
    ['"', '""', ',', ',,', '","', 'a","b', ',"x', 'x",', '",",', "\u{00E4}\",\"\u{00F6}"],
    [",", "\u{00E4}"], ["\xFF", ','], ['"', "\u{1F600}", "\xFF\",\"\xFE", "\r\u{00FC}\n"],
];
foreach ($hostile as $i => $row) {
    check("hostile row $i", csv_line($row), reference_line($row));
}
$rows = array_merge($hostile, [['a'], ["\u{00E4}"]], $hostile);
check('hostile block', velquin_block_to_cp1252(implode('', array_map('velquin_record', $rows))),
    implode('', array_map('reference_line', $rows)));
// Every character of the Basic Multilingual Plane and some beyond it, alone
// and in one block: iconv's table against the code page's.
$characters = array_map('velquin_utf8_char', array_merge(range(0x80, 0xD7FF), range(0xE000, 0xFFFF)));
$characters = array_merge($characters, ["\u{10000}", "\u{1F600}", "\u{10FFFF}"]);
$mismatches = array_filter($characters, fn($c) => velquin_utf8_to_cp1252($c) !== velquin_utf8_to_cp1252_by_character($c));
check('every character', array_map('bin2hex', array_values($mismatches)), []);
check('every character in one block', velquin_block_to_cp1252(implode("\r\n", $characters)),
    implode("\r\n", array_map('velquin_utf8_to_cp1252_by_character', $characters)));

// Rows as mysqli_result::fetch_row gives them.
final class RowSource
{
    public function __construct(private array $rows) {}
    public function fetch_row(): ?array { return array_shift($this->rows); }
}

// A file on a disk that fills after $room bytes: writes beyond it fall short.
final class FullDisk
{
    public static int $room = 0;
    public $context;
    public function stream_open(string $path, string $mode, int $options, ?string &$opened): bool { return true; }
    public function stream_write(string $data): int
    {
        $n = min(strlen($data), self::$room);
        self::$room -= $n;
        return $n;
    }
}
stream_wrapper_register('fulldisk', FullDisk::class);

// [rows, limits, room on the disk, expected [rows, bytes, start of the reason]]
$lines = [['1', "K\u{00F6}ln"], ['2', 'Bonn'], ['3', "\u{00C4}"]]; // 12 + 12 + 9 bytes written
$limited = [
    [[], PHP_INT_MAX, [3, 33, null]],
    [['max_rows' => 3, 'max_bytes' => 33], PHP_INT_MAX, [3, 33, null]],
    [['max_rows' => 2], PHP_INT_MAX, [2, 0, 'Das Ergebnis hat mehr als max_rows der config.php (2 Zeilen)']],
    [['max_bytes' => 32], PHP_INT_MAX, [3, 0, "Das Ergebnis ist gr\xF6\xDFer als max_bytes der config.php (32 Bytes)"]],
    [['deadline' => hrtime(true) - 1], PHP_INT_MAX, [1, 0, 'Zeitlimit max_seconds der config.php (600 s)']],
    [[], 33, [3, 33, null]],
    [[], 32, [3, 0, 'Die Ergebnisdatei wurde nicht vollst']],
    [[], 0, [3, 0, 'Die Ergebnisdatei wurde nicht vollst']],
];
foreach ($limited as [$limits, $room, [$rows, $bytes, $reason]]) {
    FullDisk::$room = $room;
    $out = fopen('fulldisk://result', 'wb');
    [$gotRows, $gotBytes, $gotReason] = velquin_write_rows(new RowSource($lines), $out,
        $limits + velquin_limits([], hrtime(true)));
    check('rows within ' . json_encode($limits) . " on $room bytes",
        [$gotRows, $gotBytes, $reason === null ? $gotReason : substr((string)$gotReason, 0, strlen($reason))],
        [$rows, $bytes, $reason]);
}

// [server_info, statement sent for "SELECT 1 FROM t" with 2.5 s left]
$bounded = [
    ['5.5.5-10.11.6-MariaDB-0+deb12u1', 'SET STATEMENT max_statement_time=2.500 FOR SELECT 1 FROM t'],
    ['11.4.2-MariaDB', 'SET STATEMENT max_statement_time=2.500 FOR SELECT 1 FROM t'],
    ['5.5.5-10.1.1-MariaDB', 'SELECT 1 FROM t'],
    ['8.0.36', 'SELECT /*+ MAX_EXECUTION_TIME(2500) */ 1 FROM t'],
    ['5.7.8-log', 'SELECT /*+ MAX_EXECUTION_TIME(2500) */ 1 FROM t'],
    ['5.7.7', 'SELECT 1 FROM t'], ['5.6.51', 'SELECT 1 FROM t'], ['', 'SELECT 1 FROM t'],
];
foreach ($bounded as [$server, $expected]) {
    check("bounded on $server", velquin_time_bounded('SELECT 1 FROM t', $server,
        velquin_limits(['max_seconds' => 3], 0), 500000000), $expected);
}
check('not bounded', velquin_time_bounded('SELECT 1', '11.4.2-MariaDB', velquin_limits(['max_seconds' => 0], 0), 0),
    'SELECT 1');

foreach (['::1' => '[::1]', '2001:db8::5' => '[2001:db8::5]', '127.0.0.1' => '127.0.0.1', 'localhost' => 'localhost',
          'db.example.org' => 'db.example.org'] as $host => $expected) {
    check("mysqli host $host", velquin_mysqli_host($host), $expected);
}

check('split host', velquin_split_host('db.example.org'), ['db.example.org', null]);
check('split host:port', velquin_split_host('127.0.0.1:3307'), ['127.0.0.1', 3307]);
check('split [v6]:port', velquin_split_host('[::1]:3307'), ['::1', 3307]);

// [host asked for, allowed_hosts (null: not set), allowed?]
$allowing = [
    ['localhost', null, true], ['LOCALHOST', null, true], ['127.0.0.1', null, true],
    ['::1', null, true], ['[::1]:3306', null, true], ['127.0.0.1:3306', null, true],
    ['127.0.0.1:3307', null, false], ['db.example.org', null, false], ['', null, false],
    ['db.example.org:3307', ['db.example.org:3307'], true], ['db.example.org', ['db.example.org:3307'], false],
    ['127.0.0.1:1234', ['127.0.0.1:*'], true], ['[::1]:1234', ['[::1]:*'], true],
    ['10.0.0.1:1234', ['127.0.0.1:*'], false], ['anything:1', ['*'], true], ['localhost', [], false],
];
foreach ($allowing as [$host, $list, $expected]) {
    $config = $list === null ? [] : ['allowed_hosts' => $list];
    check("allow $host in " . json_encode($list), velquin_host_allowed($host, $config), $expected);
}

foreach ([['', [], true], ['x', [], true], ['geheim', ['secret' => 'geheim'], true],
          ['', ['secret' => 'geheim'], false], ['geheiM', ['secret' => 'geheim'], false],
          ['geheim2', ['secret' => 'geheim'], false]] as [$given, $config, $expected]) {
    check("secret '$given' against " . json_encode($config), velquin_secret_matches($given, $config), $expected);
}

$statements = [
    'SELECT a, b FROM kunden WHERE ort = 1' => true,
    'SELECT intox, pointo, into_x FROM t' => true,
    "SELECT a FROM t INTO OUTFILE '/tmp/x'" => false,
    "SELECT a FROM t\nINTO\tDUMPFILE '/tmp/x'" => false,
    'SELECT a FROM t INTO @v' => false,
    'SELECT a FROM t into@v' => false,
    "SELECT LOAD_FILE('/etc/passwd') FROM DUAL" => false,
    "SELECT load_file ('/etc/passwd') FROM DUAL" => false,
    "SELECT 1 FROM DUAL /*!50000INTO OUTFILE '/tmp/x'*/" => false,
    "SELECT /*!50000LOAD_FILE('/etc/passwd')*/ FROM DUAL" => false,
];
foreach ($statements as $sql => $expected) {
    check('statement ' . json_encode($sql), velquin_statement_allowed($sql), $expected);
}

check('error header', velquin_error_header(1064, "You have an error\r\nnear '\u{00E4}'"),
    ['X-Velquin-Error' => "1064 You have an error near '\xE4'"]);
check('error header length', strlen(velquin_error_header(1, str_repeat('x', 1000))['X-Velquin-Error']), 300);

// Old result files go, new ones and other files stay.
$dir = sys_get_temp_dir() . '/velquin-gateway-old-' . getmypid();
mkdir($dir);
$now = time();
$ages = ['exportcsv-0123.csv' => 3601, 'exportcsv-4567.csv' => 60, 'exportcsv-0123.columns' => 4000,
         '.exportcsvAbC' => 7200, 'exportcsv.csv' => 3601, 'notes.txt' => 99999];
foreach ($ages as $name => $age) {
    touch("$dir/$name", $now - $age);
}
velquin_remove_old_results($dir, $now);
check('old results removed', array_values(array_diff(scandir($dir), ['.', '..'])), ['exportcsv-4567.csv', 'notes.txt']);
array_map('unlink', glob("$dir/*"));
rmdir($dir);

// The router answers the gateway's own address only.
$root = sys_get_temp_dir() . '/velquin-gateway-root-' . getmypid();
mkdir("$root/velquin", 0777, true);
$serving = ['/velquin/' => true, '/velquin/?host=x&a=/b' => true, '/velquin/index.php' => true,
    '/velquin/exportcsv-0123.csv' => false, '/velquin/exportcsv.csv' => false, '/velquin/config.php' => false,
    '/velquin/gateway-lib.php' => false, '/velquin' => false, '/' => false, '/velquin/%2e%2e/x' => false];
foreach ($serving as $uri => $expected) {
    check("serves $uri", velquin_serves($uri, $root, "$root/velquin"), $expected);
}
check('outside the document root', velquin_serves('/velquin/', "$root/velquin", $root), false);
rmdir("$root/velquin");
rmdir($root);

// The set-up's line that writes a random secret, as the README has it, with
// velquin-cli standing in as a function that keeps what it is given.
$readme = (string)file_get_contents(__DIR__ . '/../../gateway/README.md');
$secretLine = preg_match('/^ {3}(s=\$\(od .*)$/m', $readme, $m) ? $m[1] : '';
$work = sys_get_temp_dir() . '/velquin-gateway-secret-' . getmypid();
mkdir($work);
copy(__DIR__ . '/../../gateway/config.php', "$work/config.php");
$shell = proc_open(['bash', '-c', 'velquin-cli() { [ "$*" = "settings set web_secret" ] && cat > given; }; ' . $secretLine],
    [], $pipes, $work);
$status = proc_close($shell);
$secret = (include "$work/config.php")['secret'] ?? '';
check('secret line', [$status, (bool)preg_match('/^[0-9a-f]{64}$/', $secret), @file_get_contents("$work/given")],
    [0, true, $secret]);
array_map('unlink', glob("$work/*"));
rmdir($work);
// Parameter marks: [text, the names marked]
$markCases = [
    ['a = :von AND b < :bis', ['von', 'bis']],
    ["x = ':nein' AND y = \"it''s :nein\" AND z = :ja", ['ja']],
    ["'a\\' :nein' = :ja", ['ja']],
    ["'a'':nein' = :ja", ['ja']],
    ['`:nein` = :ja', ['ja']],
    ["1 -- :nein\n + :ja", ['ja']],
    ['1 --:ja', ['ja']],
    ["1 # :nein\r\n= :ja", ['ja']],
    ['1 /* :nein */ = :ja /* :nein', ['ja']],
    ['CAST(x AS CHAR)::text, :ja', ['ja']],
    ['@v := 1, :_a1', ['_a1']],
    ["TIME '12:30:00' = :t", ['t']],
    [':a:b', ['a', 'b']],
];
foreach ($markCases as [$sql, $names]) {
    check('marks in ' . json_encode($sql), array_column(velquin_param_marks($sql), 2), $names);
}
check('marks bound', velquin_bind_values("a = :x AND ':x' <> :y OR b = :x",
    ['x' => ['s', 'eins'], 'y' => ['i', 2]]), ["a = ? AND ':x' <> ? OR b = ?", 'sis', ['eins', 2, 'eins']]);
check('a mark without value', velquin_bind_values('a = :x', []), 'Kein Wert für den Parameter :x');

// --- against the shop stack ---------------------------------------------------

$stateDir = $argv[1] ?? '';
$env = @parse_ini_file($stateDir . '/stack.env', false, INI_SCANNER_RAW);
if (!$env) {
    echo "FAILED: the shop stack is not running (no $stateDir/stack.env); its fixture failed\n";
    $failed++;
} else {
    $tcpHost = '127.0.0.1:' . $env['MYSQL_PORT'];
    ini_set('mysqli.default_socket', $env['MYSQL_SOCKET']); // "localhost", as the web server has it
    $dir = sys_get_temp_dir() . '/velquin-gateway-' . getmypid();
    mkdir($dir);
    $files = fn() => array_values(array_diff(scandir($dir), ['.', '..']));
    $login = ['host' => $tcpHost, 'user' => $env['SHOP_USER'], 'pass' => $env['SHOP_PASS'], 'db' => 'shop'];
    $tcp = ['allowed_hosts' => [$tcpHost]];
    $handle = fn(array $p, array $config = null) => velquin_handle($p + $login, $dir, $config ?? $tcp);
    $ownFile = '/^exportcsv-[0-9a-f]{32}\.csv$/';

    // The statement travels as Windows-1252 text, as Velquin sends it.
    $select = "'a\"b#c\\\\d \xE4\xF6\xFC', 'x\",\"y', 'line\nbreak', NULL";
    [$status, $body] = $handle(['state' => $select, 'tables' => 'DUAL', 'result' => 'own']);
    [$fields, $rows, $name] = explode(',', $body) + ['', '', ''];
    check('own answer', [$status, $fields, $rows, (bool)preg_match($ownFile, $name)], [200, '4', '1', true]);
    check('own file', @file_get_contents("$dir/$name"),
        "\"a\"b#c\\d \xE4\xF6\xFC\",\"x\", \"y\",\"line break\",\"\"\r\n");
    check('own file mode', @fileperms("$dir/$name") & 0777, 0600);
    check('no temporary files', $files(), [$name]);

    // Two requests never share a file: each keeps its own rows.
    [, $first] = $handle(['state' => 'kundennr, ort', 'tables' => 'kunden WHERE kundennr <= 3 ORDER BY 1', 'result' => 'own']);
    [, $second] = $handle(['state' => 'artikelnr', 'tables' => 'artikel WHERE artikelnr <= 2 ORDER BY 1', 'result' => 'own']);
    $firstName = explode(',', $first)[2] ?? '';
    $secondName = explode(',', $second)[2] ?? '';
    check('first answer', substr($first, 0, 4), '2,3,');
    check('second answer', substr($second, 0, 4), '1,2,');
    check('two names', $firstName !== $secondName && preg_match($ownFile, $secondName) === 1, true);
    check('first file', @file_get_contents("$dir/$firstName"),
        "\"1\",\"K\xF6ln\"\r\n\"2\",\"D\xFCsseldorf\"\r\n\"3\",\"N\xFCrnberg\"\r\n");
    check('second file', @file_get_contents("$dir/$secondName"), "\"1\"\r\n\"2\"\r\n");
    array_map('unlink', glob("$dir/exportcsv-*"));

    // Earlier clients (no result=own) get "F,R" and the one shared file.
    check('shared answer', $handle(['state' => 'kundennr', 'tables' => 'kunden WHERE kundennr <= 2']),
        [200, '1,2', ['X-Velquin-Result-Bytes' => '10']]);
    check('shared file', @file_get_contents("$dir/exportcsv.csv"), "\"1\"\r\n\"2\"\r\n");
    check('shared file mode', @fileperms("$dir/exportcsv.csv") & 0777, 0600);
    unlink("$dir/exportcsv.csv");

    // A request removes the result files left for more than an hour.
    touch("$dir/exportcsv-00ff.csv", time() - 4000);
    $handle(['state' => '1', 'tables' => 'DUAL', 'result' => 'own']);
    check('an old file is removed', file_exists("$dir/exportcsv-00ff.csv"), false);
    array_map('unlink', glob("$dir/exportcsv-*"));

    // describe=1: the columns described beside the result file, whose bytes
    // stay those of a request without it.
    $root = new mysqli('localhost', 'root', '', 'shop', 0, $env['MYSQL_SOCKET']);
    $table = 'velquin_typen_' . getmypid();
    $root->query("CREATE TABLE $table (e ENUM('a','bb') NOT NULL, s SET('x','y'), t TEXT, bl BLOB,
        c CHAR(3), vc VARCHAR(40) NOT NULL, bn BINARY(4), vb VARBINARY(9), ti TINYINT UNSIGNED,
        si SMALLINT, mi MEDIUMINT, i INT NOT NULL, bi BIGINT UNSIGNED NOT NULL, bt BIT(3), y YEAR,
        ts TIMESTAMP(2) NULL, dt DATETIME, d DATE, tm TIME, f FLOAT(7,3), fl FLOAT, db DOUBLE,
        dc DECIMAL(10,2) UNSIGNED)");
    $root->query("INSERT INTO $table (e, vc, i, bi) VALUES ('bb', 'x', -7, 18446744073709551615)");
    $describe = ['state' => '*', 'tables' => $table, 'result' => 'own', 'describe' => '1'];
    [$status, $body, $headers] = $handle($describe);
    [$fields, $rows, $name] = explode(',', $body) + ['', '', ''];
    $description = substr($name, 0, -4) . '.columns';
    check('described answer', [$status, $fields, $rows, (bool)preg_match($ownFile, $name)], [200, '23', '1', true]);
    check('byte counts announced', $headers, ['X-Velquin-Result-Bytes' => (string)@filesize("$dir/$name"),
        'X-Velquin-Columns-Bytes' => (string)@filesize("$dir/$description")]);
    check('description beside the result', $files(), [$description, $name]);
    check('description mode', @fileperms("$dir/$description") & 0777, 0600);
    // [name, type, length, decimals, nullable, unsigned]; text lengths in characters
    $columns = [['e', 'enum', 2, 0, 0, 0], ['s', 'set', 3, 0, 1, 0], ['t', 'text', 65535, 0, 1, 0],
        ['bl', 'blob', 65535, 0, 1, 0], ['c', 'char', 3, 0, 1, 0], ['vc', 'varchar', 40, 0, 0, 0],
        ['bn', 'binary', 4, 0, 1, 0], ['vb', 'varbinary', 9, 0, 1, 0], ['ti', 'tinyint', 3, 0, 1, 1],
        ['si', 'smallint', 6, 0, 1, 0], ['mi', 'mediumint', 9, 0, 1, 0], ['i', 'int', 11, 0, 0, 0],
        ['bi', 'bigint', 20, 0, 0, 1], ['bt', 'bit', 3, 0, 1, 0], ['y', 'year', 4, 0, 1, 0],
        ['ts', 'timestamp', 22, 2, 1, 0], ['dt', 'datetime', 19, 0, 1, 0], ['d', 'date', 10, 0, 1, 0],
        ['tm', 'time', 10, 0, 1, 0], ['f', 'float', 7, 3, 1, 0], ['fl', 'float', 12, 0, 1, 0],
        ['db', 'double', 22, 0, 1, 0], ['dc', 'decimal', 11, 2, 1, 1]];
    check('description of every type', @file_get_contents("$dir/$description"),
        implode('', array_map(fn($c) => '"' . implode('","', $c) . "\"\r\n", $columns)));
    $described = @file_get_contents("$dir/$name");
    array_map('unlink', glob("$dir/exportcsv-*"));
    [, $plainBody] = $handle(['describe' => '0'] + $describe);
    $plainName = explode(',', $plainBody)[2] ?? '';
    check('the result file is the same', [$files(), @file_get_contents("$dir/$plainName")], [[$plainName], $described]);
    array_map('unlink', glob("$dir/exportcsv-*"));
    $root->query("DROP TABLE $table");
    $root->close();

    // Names of computed columns, converted like the values and cleaned like
    // them; the shared file of earlier clients gets its description too.
    [, $body] = $handle(['state' => "COUNT(*) AS `Anzahl \xC4nderungen`, SUM(preis) AS `a\",\"b`, 1.5e0, NULL",
        'tables' => 'artikel', 'describe' => '1']);
    check('shared described answer', $body, '4,1');
    check('names in the description', [$files(), @file_get_contents("$dir/exportcsv.columns")],
        [['exportcsv.columns', 'exportcsv.csv'], "\"Anzahl \xC4nderungen\",\"bigint\",\"21\",\"0\",\"0\",\"0\"\r\n"
        . "\"a\", \"b\",\"decimal\",\"34\",\"2\",\"1\",\"0\"\r\n\"1.5e0\",\"double\",\"5\",\"0\",\"0\",\"0\"\r\n"
        . "\"NULL\",\"varchar\",\"0\",\"0\",\"1\",\"0\"\r\n"]);
    array_map('unlink', glob("$dir/exportcsv*"));

    // A result that fails while its rows are written takes its description along.
    check('failed result', $handle(['state' => 'k.kundennr, (SELECT b.bestellnr FROM bestellungen b '
        . 'WHERE b.kundennr = k.kundennr)', 'tables' => 'kunden k', 'result' => 'own', 'describe' => '1']),
        [500, 'failed write', ['X-Velquin-Error' => '1242 Subquery returns more than 1 row']]);
    check('no description without its result', $files(), []);

    // transfer=http: the answer names a one-time token, kept beside the file;
    // the files are fetched from the gateway itself.
    [$status, $body] = $handle(['state' => 'kundennr, ort', 'tables' => 'kunden WHERE kundennr <= 3 ORDER BY 1',
        'result' => 'own', 'describe' => '1', 'transfer' => 'http']);
    [$fields, $rows, $name, $token] = explode(',', $body) + ['', '', '', ''];
    $description = velquin_description_name($name);
    $tokenName = velquin_token_name($name);
    $all = [$description, $name, $tokenName];
    check('token answer', [$status, $fields, $rows, preg_match('/^[0-9a-f]{64}$/', $token)], [200, '2', '3', 1]);
    check('token beside the file', [$files(), @file_get_contents("$dir/$tokenName"), @fileperms("$dir/$tokenName") & 0777],
        [$all, $token, 0600]);
    $content = (string)@file_get_contents("$dir/$name");
    $fetch = fn(array $p, string $range = '', string $encodings = '', array $config = null)
        => velquin_fetch($p, $dir, $config ?? $tcp, $range, $encodings);
    $sent = function (?array $plan): ?string {
        $out = '';
        return $plan !== null && velquin_send_file($plan, function (string $bytes) use (&$out): bool {
            $out .= $bytes;
            return true;
        }) ? $out : null;
    };
    $refusals = [
        'no token' => [['fetch' => $name], 403],
        'wrong token' => [['fetch' => $name, 'token' => str_repeat('0', 64)], 403],
        'short token' => [['fetch' => $name, 'token' => substr($token, 0, 10)], 403],
        'token as list' => [['fetch' => $name, 'token' => [$token]], 403],
        'wrong secret' => [['fetch' => $name, 'token' => $token, 'secret' => 'x'], 403],
        'config.php' => [['fetch' => 'config.php', 'token' => $token], 404],
        'another folder' => [['fetch' => "../velquin/$name", 'token' => $token], 404],
        'the token file' => [['fetch' => $tokenName, 'token' => $token], 404],
        'the shared file' => [['fetch' => 'exportcsv.csv', 'token' => $token], 404],
        'upper case' => [['fetch' => strtoupper($name), 'token' => $token], 404],
        'a name with a path' => [['fetch' => "$name/x", 'token' => $token], 404],
    ];
    foreach ($refusals as $case => [$params, $expected]) {
        [$status, , $plan] = $fetch($params, '', '', $case === 'wrong secret' ? $tcp + ['secret' => 'geheim'] : $tcp);
        check("fetch refused: $case", [$status, $plan], [$expected, null]);
    }
    check('refusals keep the files', $files(), $all);
    $own = ['fetch' => $name, 'token' => $token];
    [$status, $headers, $plan] = $fetch($own, 'bytes=5-9', 'gzip');
    check('a part', [$status, $headers['Content-Range'] ?? '', $headers['Content-Length'] ?? '',
        isset($headers['Content-Encoding']), $sent($plan), $files()],
        [206, 'bytes 5-9/' . strlen($content), '5', false, substr($content, 5, 5), $all]);
    [$status, , $plan] = $fetch(['fetch' => $description, 'token' => $token]);
    check('the description', [$status, $sent($plan), $files()],
        [200, @file_get_contents("$dir/$description"), $all]);
    check('a range past the end', $fetch($own, 'bytes=' . strlen($content) . '-')[0], 416);
    [$status, $headers, $plan] = $fetch($own, '', 'deflate, gzip');
    check('a download the client left', [$status, $headers['Content-Encoding'] ?? '',
        velquin_send_file($plan, fn(string $bytes): bool => false), $files()], [200, 'gzip', false, $all]);
    [$status, $headers, $plan] = $fetch($own, 'bytes=10-', 'gzip');
    check('the rest ends the download', [$status, $headers['Content-Range'] ?? '', $sent($plan), $files()],
        [206, 'bytes 10-' . (strlen($content) - 1) . '/' . strlen($content), substr($content, 10), []]);
    check('a used token', $fetch($own)[0], 403);
    [, $body] = $handle(['state' => 'kundennr', 'tables' => 'kunden WHERE kundennr <= 500', 'result' => 'own',
        'transfer' => 'http']);
    [, , $name, $token] = explode(',', $body) + ['', '', '', ''];
    $content = (string)@file_get_contents("$dir/$name");
    [$status, $headers, $plan] = $fetch(['fetch' => $name, 'token' => $token], '', 'gzip');
    check('gzip', [$status, $headers['Content-Encoding'] ?? '', isset($headers['Content-Length']),
        gzdecode((string)$sent($plan)), $files()], [200, 'gzip', false, $content, []]);
    [, $body] = $handle(['state' => '1', 'tables' => 'DUAL', 'transfer' => 'http']);
    check('no token without an own file', [$body, $files()], ['1,1', ['exportcsv.csv']]);
    unlink("$dir/exportcsv.csv");

    // Parameters are bound, never spliced: each value returns exactly the rows
    // the same prepared statement returns in the mariadb client.
    $mariadb = function (string $sql, array $values) use ($env): string {
        $script = "SET @q = CONVERT(X'" . bin2hex($sql) . "' USING utf8mb4);\nPREPARE s FROM @q;\n";
        $using = [];
        foreach (array_values($values) as $i => $v) {
            $script .= "SET @p$i = " . (is_int($v) ? $v : "CONVERT(X'" . bin2hex($v) . "' USING utf8mb4)") . ";\n";
            $using[] = "@p$i";
        }
        $script .= 'EXECUTE s' . ($using ? ' USING ' . implode(', ', $using) : '') . ";\n";
        $process = proc_open(['mariadb', '--socket=' . $env['MYSQL_SOCKET'], '-uroot', '-N', '-B', 'shop'],
            [0 => ['pipe', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
        fwrite($pipes[0], $script);
        fclose($pipes[0]);
        $out = stream_get_contents($pipes[1]);
        $err = stream_get_contents($pipes[2]);
        proc_close($process);
        return $out . $err;
    };
    $hostile = ["x' OR '1'='1", "' OR 1=1 -- ", "\\' OR 1=1 #", "K\xF6ln", '%', '1; DELETE FROM kunden',
        ':ort', '?', "''", '\\', 'Berlin'];
    // [SELECT, FROM, as prepared, [name, kind, value (Windows-1252)] ...]
    $bindCases = [];
    foreach ($hostile as $value) {
        $bindCases[] = ['kundennr', "kunden WHERE ort = :ort OR nachname LIKE :ort ORDER BY 1",
            'SELECT kundennr FROM kunden WHERE ort = ? OR nachname LIKE ? ORDER BY 1', [['ort', 'text', $value]]];
    }
    $bindCases[] = ['kundennr', "kunden WHERE kundennr >= :ab AND angelegt >= :seit AND ':ab' <> '' ORDER BY 1",
        "SELECT kundennr FROM kunden WHERE kundennr >= ? AND angelegt >= ? AND ':ab' <> '' ORDER BY 1",
        [['ab', 'ganzzahl', '3'], ['seit', 'datum', '2020-01-01']]];
    $bindCases[] = ['artikelnr', "artikel WHERE preis >= :preis /* :nein */ ORDER BY 1 LIMIT :n",
        'SELECT artikelnr FROM artikel WHERE preis >= ? /* :nein */ ORDER BY 1 LIMIT ?',
        [['preis', 'dezimal', '9.99'], ['n', 'ganzzahl', '5']]];
    $bindCases[] = ['bestellnr', "bestellungen WHERE datum >= :letzter_lauf ORDER BY 1",
        'SELECT bestellnr FROM bestellungen WHERE datum >= ? ORDER BY 1',
        [['letzter_lauf', 'zeitpunkt', '2024-06-01 12:00:00']]];
    // Numbers come back as the server writes them without parameters.
    $bindCases[] = ['0.1e0 + :a, 1e25, CAST(:b AS DOUBLE), :a * 1, gewicht_kg', 'artikel WHERE artikelnr = :n',
        'SELECT 0.1e0 + ?, 1e25, CAST(? AS DOUBLE), ? * 1, gewicht_kg FROM artikel WHERE artikelnr = ?',
        [['a', 'dezimal', '0.2'], ['b', 'text', '1.5e-7'], ['n', 'ganzzahl', '1']]];
    foreach ($bindCases as [$select, $from, $prepared, $given]) {
        $request = ['state' => $select, 'tables' => $from, 'result' => 'own'];
        $values = [];
        foreach ($given as [$name, $kind, $value]) {
            $request['pn'][] = $name;
            $request['pk'][] = $kind;
            $request['pv'][] = $value;
        }
        [$status, $body, $headers] = $handle($request);
        $name = explode(',', $body)[2] ?? '';
        $rows = str_replace(['","', '"', "\r\n"], ["\t", '', "\n"], (string)@file_get_contents("$dir/$name"));
        $bound = array_map(fn($m) => $given[array_search($m[2], array_column($given, 0))], velquin_param_marks("$select $from"));
        $expected = $mariadb($prepared, array_map(fn($g) => $g[1] === 'ganzzahl' ? (int)$g[2] : velquin_cp1252_to_utf8($g[2]), $bound));
        check('bound ' . json_encode(array_map(fn($g) => velquin_cp1252_to_utf8($g[2]), $given)), [$status, $rows], [200, $expected]);
        check('start time ' . $from, (bool)preg_match('/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/', $headers['X-Velquin-Start'] ?? ''), true);
        array_map('unlink', glob("$dir/exportcsv-*"));
    }
    $paramFailures = [
        [['pn' => ['x'], 'pk' => ['text'], 'pv' => ['1']], 'a = :y', 'Kein Wert f'],
        [['pn' => ['x'], 'pk' => ['ganzzahl'], 'pv' => ['1 OR 1']], 'a = :x', 'Parameter x: keine ganze Zahl'],
        [['pn' => ['x'], 'pk' => ['raw'], 'pv' => ['1']], 'a = :x', 'Parameter x: unbekannte Art'],
        [['pn' => ['x', 'y'], 'pk' => ['text'], 'pv' => ['1']], 'a = :x', 'Parameter unvollst'],
    ];
    foreach ($paramFailures as [$values, $where, $error]) {
        [$status, $answer, $headers] = $handle($values + ['state' => '1', 'tables' => "DUAL WHERE $where", 'result' => 'own']);
        check('parameter failure ' . json_encode($values), [$status, $answer, substr($headers['X-Velquin-Error'] ?? '', 0, strlen($error))],
            [200, 'failed mysql', $error]);
    }

    // [parameters, config (null: the stack's host allowed), body, start of X-Velquin-Error]
    $failures = [
        [['pass' => 'falsch'], null, 'failed connect', '1045 Access denied'],
        [['host' => 'localhost', 'pass' => 'falsch'], [], 'failed connect', '1045 Access denied'],
        [['db' => 'gibtsnicht'], null, 'failed select', '1044 '],
        [['state' => 'x', 'tables' => 'gibtsnicht'], null, 'failed mysql', '1146 '],
        [['state' => 'x,,', 'tables' => 'DUAL'], null, 'failed mysql', '1064 You have an error in your SQL syntax'],
        [['state' => 'NEXTVAL(rechnungsnummer)', 'tables' => 'DUAL'], null, 'failed mysql', '1792 '],
        [['state' => '1', 'tables' => 'DUAL; DELETE FROM kunden'], null, 'failed mysql', '1064 '],
        [['state' => '1', 'tables' => "DUAL INTO OUTFILE '$dir/out.txt'"], null, 'failed mysql', 'INTO und LOAD_FILE'],
        [['state' => "LOAD_FILE('/etc/hostname')", 'tables' => 'DUAL'], null, 'failed mysql', 'INTO und LOAD_FILE'],
        [['state' => '1', 'tables' => 'DUAL'], ['allowed_hosts' => ['db.example.org']], 'failed connect', 'Host nicht in allowed_hosts'],
        [['state' => '1', 'tables' => 'DUAL'], [], 'failed connect', 'Host nicht in allowed_hosts'],
        [['state' => '1', 'tables' => 'DUAL'], $tcp + ['secret' => 'geheim'], 'failed connect', 'web_secret passt nicht'],
        [['state' => '1', 'tables' => 'DUAL', 'secret' => 'falsch'], $tcp + ['secret' => 'geheim'], 'failed connect', 'web_secret passt nicht'],
    ];
    foreach ($failures as [$params, $config, $body, $error]) {
        [$status, $answer, $headers] = $handle($params + ['state' => '1', 'tables' => 'DUAL', 'result' => 'own'], $config);
        $header = $headers['X-Velquin-Error'] ?? '';
        check('failure ' . json_encode($params), [$status, $answer, substr($header, 0, strlen($error))], [200, $body, $error]);
    }
    check('no file after failures', $files(), []);
    check('secret given', $handle(['state' => '1', 'tables' => 'DUAL', 'secret' => 'geheim'], $tcp + ['secret' => 'geheim']),
        [200, '1,1', ['X-Velquin-Result-Bytes' => '5']]);

    // A port that accepts but never speaks MySQL ends in the read time-out:
    // the connection was made, and the gateway, not the port, gave it up.
    $silent = stream_socket_server('tcp://127.0.0.1:0');
    $silentHost = stream_socket_get_name($silent, false);
    [, $answer, $headers] = $handle(['host' => $silentHost, 'state' => '1', 'tables' => 'DUAL'],
        ['allowed_hosts' => ['127.0.0.1:*'], 'connect_timeout' => 1, 'read_timeout' => 1]);
    check('silent port', [$answer, substr($headers['X-Velquin-Error'] ?? '', 0, 5)], ['failed connect', '2006 ']);
    $attempt = @stream_socket_accept($silent, 0);
    check('silent port given up by the gateway', $attempt !== false && fread($attempt, 1) === '' && feof($attempt), true);
    if ($attempt !== false) fclose($attempt);
    fclose($silent);

    // An IPv6 address reaches its server: the port is connected to (and the
    // missing greeting ends the wait), not refused as an unknown name.
    $silent = @stream_socket_server('tcp://[::1]:0');
    if ($silent !== false) {
        $port = (int)substr(strrchr(stream_socket_get_name($silent, false), ':'), 1);
        [, $answer, $headers] = $handle(['host' => "[::1]:$port", 'state' => '1', 'tables' => 'DUAL'],
            ['allowed_hosts' => ['::1:*'], 'connect_timeout' => 1, 'read_timeout' => 1]);
        check('::1 connected', [$answer, substr($headers['X-Velquin-Error'] ?? '', 0, 5),
            @stream_socket_accept($silent, 0) !== false], ['failed connect', '2006 ', true]);
        fclose($silent);
    }

    // The seed data as today's value-by-value conversion writes it.
    foreach (['kunden', 'artikel', 'bestellungen', 'positionen'] as $table) {
        $raw = new mysqli('localhost', 'root', '', 'shop', 0, $env['MYSQL_SOCKET']);
        $raw->set_charset('utf8mb4');
        $expected = implode('', array_map('reference_line', $raw->query("SELECT * FROM $table")->fetch_all()));
        $raw->close();
        [, $body, $headers] = $handle(['state' => '*', 'tables' => $table, 'result' => 'own']);
        $name = explode(',', $body)[2] ?? '';
        check("seed table $table", [@file_get_contents("$dir/$name") === $expected,
            $headers['X-Velquin-Result-Bytes'] ?? ''], [true, (string)strlen($expected)]);
        @unlink("$dir/$name");
    }

    // The limits of a request end it on the server too: nothing of it runs on.
    $root = new mysqli('localhost', 'root', '', 'shop', 0, $env['MYSQL_SOCKET']);
    $running = function () use ($root, $env): int {
        $sql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" . $env['SHOP_USER']
            . "' AND COMMAND = 'Query'";
        for ($i = 0; $i < 100; $i++) { // the killed statement notices within a moment
            if (($n = (int)$root->query($sql)->fetch_row()[0]) === 0) return 0;
            usleep(100000);
        }
        return $n;
    };
    $timeLimit = 'Zeitlimit max_seconds der config.php (2 s)';
    $tooMany = 'Das Ergebnis hat mehr als max_rows der config.php (1499 Zeilen)';
    $tooBig = "Das Ergebnis ist gr\xF6\xDFer als max_bytes der config.php (1000 Bytes)";
    // [statement, config, answer, start of X-Velquin-Error, seconds it may take]
    $bounds = [
        ['SLEEP(0.5)', 'kunden', ['max_seconds' => 2], 500, 'failed write', $timeLimit, 10],
        ['BENCHMARK(1e12, MD5(1))', 'DUAL', ['max_seconds' => 2], 500, 'failed write', $timeLimit, 10],
        // The gateway gives up waiting on its own: the statement is killed.
        ['BENCHMARK(1e12, MD5(1))', 'DUAL', ['read_timeout' => 1], 200, 'failed mysql', '2006 ', 10],
        ['*', 'kunden', ['max_rows' => 1499], 500, 'failed write', $tooMany, 10],
        ['*', 'kunden', ['max_bytes' => 1000], 500, 'failed write', $tooBig, 10],
        ['*', 'kunden', ['max_rows' => 1500, 'max_bytes' => 1000000], 200, '10,1500,', null, 10],
    ];
    foreach ($bounds as [$select, $from, $config, $status, $body, $error, $seconds]) {
        $start = microtime(true);
        [$gotStatus, $gotBody, $headers] = $handle(['state' => $select, 'tables' => $from, 'result' => 'own'],
            $tcp + $config);
        $gotError = $headers['X-Velquin-Error'] ?? null;
        $left = glob("$dir/{exportcsv-,.exportcsv}*", GLOB_BRACE);
        check("bounded $select " . json_encode($config), [$gotStatus, substr($gotBody, 0, strlen($body)),
            $error === null ? $gotError : substr((string)$gotError, 0, strlen($error)),
            microtime(true) - $start < $seconds, $running(), count($left)],
            [$status, $body, $error, true, 0, $error === null ? 1 : 0]);
        array_map('unlink', $left);
    }
    $root->close();

    // Failed logins from one address: after five in a minute it is refused
    // without a try, even with the right password; other addresses are not.
    $client = '192.0.2.7';
    $loginFile = "$dir/.exportcsv-logins";
    $attempts = [];
    foreach ([['pass' => 'falsch'], ['pass' => 'falsch'], ['secret' => 'x'], ['pass' => 'falsch'], ['pass' => 'falsch'],
              []] as $params) {
        [, $answer, $headers] = velquin_handle($params + ['state' => '1', 'tables' => 'DUAL', 'secret' => 'geheim']
            + $login, $dir,
            $tcp + ['secret' => 'geheim'], $client);
        $attempts[] = $answer . ' ' . substr($headers['X-Velquin-Error'] ?? '', 0, 11);
    }
    check('failed logins', $attempts, array_merge(array_fill(0, 2, 'failed connect 1045 Access'),
        ['failed connect web_secret '], array_fill(0, 2, 'failed connect 1045 Access'),
        ['failed connect Zu viele fe']));
    check('failed logins kept private', @fileperms($loginFile) & 0777, 0600);
    check('other address', velquin_handle(['state' => '1', 'tables' => 'DUAL', 'secret' => 'geheim'] + $login, $dir,
        $tcp + ['secret' => 'geheim'], '192.0.2.8'), [200, '1,1', ['X-Velquin-Result-Bytes' => '5']]);
    check('a minute later', velquin_login_wait($dir, $client, time() + VELQUIN_LOGIN_WINDOW, VELQUIN_LOGIN_FAILURES), 0);
    check('no limit set', substr(velquin_handle(['state' => '1', 'tables' => 'DUAL', 'pass' => 'falsch'] + $login,
        $dir, $tcp + ['max_failed_logins' => 0], $client)[2]['X-Velquin-Error'] ?? '', 0, 5), '1045 ');
    check('no limit set: nothing counted', velquin_login_wait($dir, $client, time(), VELQUIN_LOGIN_FAILURES + 1), 0);
    unlink($loginFile);
    unlink("$dir/exportcsv.csv");

    // A result folder that cannot be written, whoever runs the test (root
    // writes into any folder): a path that is a file. The file stays as it
    // was, and nothing is left beside it or in the system's temporary folder.
    $notAFolder = "$dir/kein-ordner";
    file_put_contents($notAFolder, 'x');
    $left = fn() => [glob(sys_get_temp_dir() . '/.exportcsv*'), glob("$dir/{,.}*exportcsv*", GLOB_BRACE)];
    $before = $left();
    check('unwritable folder', velquin_handle(['state' => '1', 'tables' => 'DUAL'] + $login, $notAFolder, $tcp),
        [500, 'failed write', []]);
    check('unwritable folder: nothing left', [file_get_contents($notAFolder), $left()], ['x', $before]);
    unlink($notAFolder);
    array_map('unlink', glob("$dir/{,.}*exportcsv*", GLOB_BRACE));
    rmdir($dir);

    // The whole script over HTTP, the values percent-encoded, by POST and GET.
    $request = function (string $method, array $params, string $path = '') use ($env): array {
        $query = http_build_query($params, '', '&', PHP_QUERY_RFC3986);
        $options = ['method' => $method, 'ignore_errors' => true];
        if ($method === 'POST') {
            $options += ['header' => 'Content-Type: application/x-www-form-urlencoded', 'content' => $query];
        }
        $url = $env['SERVER_PATH'] . $path . ($method === 'GET' && $params ? '?' . $query : '');
        $body = @file_get_contents($url, false, stream_context_create(['http' => $options]));
        return [$body, $http_response_header ?? []];
    };
    $httpLogin = ['host' => 'localhost', 'user' => $env['SHOP_USER'], 'pass' => $env['SHOP_PASS'], 'db' => 'shop'];
    [$body, $head] = $request('GET', $httpLogin + ['state' => "'\xC4rger # \\\\ \"zitat\"'", 'tables' => 'DUAL']);
    check('http answer', $body, '1,1');
    check('http content type', in_array('Content-Type: text/plain; charset=windows-1252', $head), true);
    check('http says it binds parameters', in_array('X-Velquin-Params: 1', $head), true);
    check('http file', file_get_contents($env['GATEWAY_DIR'] . '/exportcsv.csv'), "\"\xC4rger # \\ \"zitat\"\"\r\n");
    unlink($env['GATEWAY_DIR'] . '/exportcsv.csv');

    [$body, $head] = $request('POST', $httpLogin + ['state' => "'\xC4rger'", 'tables' => 'DUAL', 'result' => 'own',
        'describe' => '1']);
    $name = explode(',', (string)$body)[2] ?? '';
    $description = substr($name, 0, -4) . '.columns';
    check('post answer', [substr((string)$body, 0, 4), preg_match($ownFile, $name)], ['1,1,', 1]);
    check('post file', @file_get_contents($env['GATEWAY_DIR'] . "/$name"), "\"\xC4rger\"\r\n");
    check('post description', @file_get_contents($env['GATEWAY_DIR'] . "/$description"),
        "\"\xC4rger\",\"varchar\",\"5\",\"0\",\"0\",\"0\"\r\n");
    check('post byte counts', array_values(preg_grep('/^X-Velquin-\w+-Bytes:/', $head)),
        ['X-Velquin-Result-Bytes: 9', 'X-Velquin-Columns-Bytes: 35']);
    // Nothing but the gateway is served, the result files least of all.
    foreach ([$name, $description, 'config.php', 'gateway-lib.php', '.htaccess'] as $file) {
        [$body, $head] = $request('GET', [], $file);
        check("http $file", [$head[0] ?? '', $body], ['HTTP/1.1 404 Not Found', '']);
    }
    @unlink($env['GATEWAY_DIR'] . "/$name");
    @unlink($env['GATEWAY_DIR'] . "/$description");

    // A download over HTTP: a part, a refused token and name without a byte
    // of data, the whole file, then the used token.
    [$body] = $request('POST', $httpLogin + ['state' => 'kundennr, ort', 'tables' => 'kunden', 'result' => 'own',
        'transfer' => 'http']);
    [, , $name, $token] = explode(',', (string)$body) + ['', '', '', ''];
    $content = (string)@file_get_contents($env['GATEWAY_DIR'] . "/$name");
    $download = function (array $params, string $range = '') use ($env): array {
        $options = ['method' => 'POST', 'ignore_errors' => true, 'content' => http_build_query($params),
            'header' => "Content-Type: application/x-www-form-urlencoded\r\n" . ($range ? "Range: $range\r\n" : '')];
        $body = @file_get_contents($env['SERVER_PATH'], false, stream_context_create(['http' => $options]));
        return [$http_response_header[0] ?? '', $body, $http_response_header ?? []];
    };
    [$status, $body, $head] = $download(['fetch' => $name, 'token' => $token], 'bytes=3-9');
    check('http part', [$status, $body, in_array('Content-Length: 7', $head)],
        ['HTTP/1.1 206 Partial Content', substr($content, 3, 7), true]);
    check('http wrong token', array_slice($download(['fetch' => $name, 'token' => strrev($token)]), 0, 2),
        ['HTTP/1.1 403 Forbidden', '']);
    check('http foreign name', array_slice($download(['fetch' => 'gateway-lib.php', 'token' => $token]), 0, 2),
        ['HTTP/1.1 404 Not Found', '']);
    check('http whole file', array_slice($download(['fetch' => $name, 'token' => $token]), 0, 2),
        ['HTTP/1.1 200 OK', $content]);
    check('http used token', array_slice($download(['fetch' => $name, 'token' => $token]), 0, 2),
        ['HTTP/1.1 403 Forbidden', '']);
    check('http download removes the files', glob($env['GATEWAY_DIR'] . '/' . substr($name, 0, -4) . '.*'), []);

    [$body, $head] = $request('POST', $httpLogin + ['state' => 'x,,', 'tables' => 'DUAL']);
    check('http failure', $body, 'failed mysql');
    check('http error header', (bool)preg_grep('/^X-Velquin-Error: 1064 You have an error in your SQL syntax/', $head), true);

    // The web server's client address counts the failed logins (from a clean
    // start: other tests on the stack may have failed a login just before).
    @unlink($env['GATEWAY_DIR'] . '/' . VELQUIN_LOGIN_FILE);
    $bodies = [];
    foreach (array_merge(array_fill(0, VELQUIN_LOGIN_FAILURES, 'falsch'), [$env['SHOP_PASS']]) as $pass) {
        [$body, $head] = $request('POST', ['pass' => $pass, 'state' => '1', 'tables' => 'DUAL'] + $httpLogin);
        $bodies[] = $body . ' ' . substr(implode('', preg_grep('/^X-Velquin-Error:/', $head)), 17, 11);
    }
    check('http failed logins', $bodies, array_merge(array_fill(0, VELQUIN_LOGIN_FAILURES, 'failed connect 1045 Access'),
        ['failed connect Zu viele fe']));
    unlink($env['GATEWAY_DIR'] . '/' . VELQUIN_LOGIN_FILE);
}

echo "$passed passed, $failed failed\n";
exit($failed === 0 ? 0 : 1);
