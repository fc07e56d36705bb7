<?php
// Velquin gateway: runs one SELECT statement for Velquin and leaves the result
// as exportcsv.csv in this folder. The request and the answers:
//
//   GET .../?host=H&user=U&pass=P&db=D&state=COLUMNS&tables=FROM_PART
//   "failed connect"  no connection to the MySQL server (or host not allowed)
//   "failed select"   the database cannot be opened
//   "failed mysql"    the statement failed
//   "F,R"             F result columns and R result rows, written to the file
//
// Parameter values arrive as Windows-1252 text, percent-encoded; the file is
// written in Windows-1252 too.

declare(strict_types=1);

const VELQUIN_RESULT_FILE = 'exportcsv.csv';

// Windows-1252 characters 0x80-0x9F as Unicode code points; the five bytes the
// code page leaves undefined map to the C1 control of the same number.
const VELQUIN_CP1252_HIGH = [
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
    0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
];

function velquin_utf8_char(int $cp): string
{
    if ($cp < 0x80) return chr($cp);
    if ($cp < 0x800) return chr(0xC0 | ($cp >> 6)) . chr(0x80 | ($cp & 0x3F));
    return chr(0xE0 | ($cp >> 12)) . chr(0x80 | (($cp >> 6) & 0x3F)) . chr(0x80 | ($cp & 0x3F));
}

function velquin_cp1252_to_utf8(string $text): string
{
    if (!preg_match('/[\x80-\xFF]/', $text)) return $text;
    $out = '';
    $n = strlen($text);
    for ($i = 0; $i < $n; $i++) {
        $b = ord($text[$i]);
        if ($b < 0x80) $out .= $text[$i];
        elseif ($b < 0xA0) $out .= velquin_utf8_char(VELQUIN_CP1252_HIGH[$b - 0x80]);
        else $out .= velquin_utf8_char($b);
    }
    return $out;
}

// UTF-8 to Windows-1252; characters the code page lacks become "?". Text that
// is not valid UTF-8 (binary columns) is passed on byte for byte.
function velquin_utf8_to_cp1252(string $text): string
{
    if (!preg_match('/[\x80-\xFF]/', $text)) return $text;
    $chars = preg_split('//u', $text, -1, PREG_SPLIT_NO_EMPTY);
    if ($chars === false) return $text;
    static $high = null;
    if ($high === null) $high = array_flip(VELQUIN_CP1252_HIGH);
    $out = '';
    foreach ($chars as $c) {
        $len = strlen($c);
        if ($len === 1) {
            $out .= $c;
            continue;
        }
        $cp = $len === 2 ? ((ord($c[0]) & 0x1F) << 6) | (ord($c[1]) & 0x3F)
            : ($len === 3 ? ((ord($c[0]) & 0x0F) << 12) | ((ord($c[1]) & 0x3F) << 6) | (ord($c[2]) & 0x3F)
            : -1);
        if ($cp >= 0xA0 && $cp <= 0xFF) $out .= chr($cp);
        elseif ($cp >= 0 && isset($high[$cp])) $out .= chr(0x80 + $high[$cp]);
        else $out .= '?';
    }
    return $out;
}

// Velquin's reader splits a line at every '","' and has no escaping, and a
// line break or a Ctrl-Z would end the record or the file. So a value is
// cleaned: CR LF, CR, LF and Ctrl-Z each become one blank, and wherever a
// comma has a double quote right before and right after it (the quotes that
// enclose the value count), a blank is put after the comma.
function velquin_clean_value(?string $value): string
{
    if ($value === null) return '';
    $value = str_replace(["\r\n", "\r", "\n", "\x1A"], ' ', $value);
    $quoted = preg_replace('/",(?=")/', '", ', '"' . $value . '"');
    return substr($quoted, 1, -1);
}

// One record: every value in double quotes, joined by commas, ended by CR LF.
function velquin_csv_line(array $row): string
{
    $values = [];
    foreach ($row as $v) {
        $values[] = velquin_clean_value($v === null ? null : velquin_utf8_to_cp1252((string)$v));
    }
    return '"' . implode('","', $values) . "\"\r\n";
}

// "host" or "host:port"; an IPv6 address goes in brackets: "[::1]:3306".
function velquin_split_host(string $host): array
{
    if (preg_match('/^\[(.*)\](?::(\d+))?$/', $host, $m)) return [$m[1], isset($m[2]) ? (int)$m[2] : null];
    if (preg_match('/^([^:]*):(\d+)$/', $host, $m)) return [$m[1], (int)$m[2]];
    return [$host, null];
}

// The optional allow-list of config.php; an empty list allows every host.
function velquin_host_allowed(string $host, array $config): bool
{
    $allowed = $config['allowed_hosts'] ?? [];
    if (!$allowed) return true;
    [$name] = velquin_split_host($host);
    foreach ($allowed as $a) {
        if (strcasecmp((string)$a, $name) === 0) return true;
    }
    return false;
}

function velquin_load_config(string $dir): array
{
    $file = $dir . '/config.php';
    if (!is_file($file)) return [];
    $config = include $file;
    return is_array($config) ? $config : [];
}

// Writes the result into a temporary file beside the target and renames it
// over the target, so a download never sees half a file. Returns the number
// of rows, or null when the file cannot be written or the fetch fails.
function velquin_write_result(mysqli $db, mysqli_result $result, string $dir): ?int
{
    $tmp = @tempnam($dir, '.exportcsv');
    if ($tmp === false) return null;
    $out = @fopen($tmp, 'wb');
    $rows = 0;
    $ok = $out !== false;
    while ($ok && ($row = $result->fetch_row())) {
        $ok = fwrite($out, velquin_csv_line($row)) !== false;
        $rows++;
    }
    $ok = $ok && $db->errno === 0;
    if ($out !== false) $ok = fflush($out) && fclose($out) && $ok;
    $ok = $ok && chmod($tmp, 0644) && rename($tmp, $dir . '/' . VELQUIN_RESULT_FILE);
    if (!$ok) {
        @unlink($tmp);
        return null;
    }
    return $rows;
}

// Runs one request; returns [HTTP status, answer body].
function velquin_handle(array $params, string $dir, array $config): array
{
    $p = function (string $name) use ($params): string {
        $v = $params[$name] ?? '';
        return is_string($v) ? velquin_cp1252_to_utf8($v) : '';
    };
    $host = $p('host');
    if (!velquin_host_allowed($host, $config)) return [200, 'failed connect'];

    mysqli_report(MYSQLI_REPORT_OFF);
    [$hostName, $port] = velquin_split_host($host);
    $db = mysqli_init();
    if (!$db || !@$db->real_connect($hostName, $p('user'), $p('pass'), null, $port)
        || !$db->set_charset('utf8mb4')) {
        return [200, 'failed connect'];
    }
    try {
        if (!@$db->select_db($p('db'))) return [200, 'failed select'];
        // The statement may read, never change anything.
        if (!$db->query('START TRANSACTION READ ONLY')) return [200, 'failed mysql'];
        $result = $db->query('SELECT ' . $p('state') . ' FROM ' . $p('tables'), MYSQLI_USE_RESULT);
        if (!$result instanceof mysqli_result) return [200, 'failed mysql'];
        $fields = $result->field_count;
        $rows = velquin_write_result($db, $result, $dir);
        $result->free();
        if ($rows === null) return [500, 'failed write'];
        return [200, $fields . ',' . $rows];
    } finally {
        @$db->rollback();
        $db->close();
    }
}
