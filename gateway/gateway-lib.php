<?php
// Velquin gateway: runs one SELECT statement for Velquin and leaves the result
// as a CSV file in this folder. The request (GET or POST) and the answers:
//
//   host=H&user=U&pass=P&db=D&state=COLUMNS&tables=FROM_PART[&result=own][&describe=1][&transfer=http]
//   [&pn[]=NAME&pk[]=KIND&pv[]=VALUE ...][&secret=S]
//   "failed connect"  no connection to the MySQL server (host not allowed, wrong secret)
//   "failed select"   the database cannot be opened
//   "failed mysql"    the statement failed or reaches for files
//   "F,R,NAME"        F result columns and R result rows, in the file NAME of
//                     this request alone (with result=own)
//   "F,R"             the same in exportcsv.csv (earlier clients)
//   "F,R,NAME,TOKEN"  the same with result=own&transfer=http: the file is
//                     downloaded from this script (below) with the one-time
//                     TOKEN, 64 hex digits
//
// With describe=1 the result's columns are described in a second file beside
// the result file, named like it with ".columns" instead of ".csv".
//
// A statement may name parameters as :name; their values come in pn[], pk[]
// and pv[] and are bound through a prepared statement. The answer then names
// the database server's time at the request's start in X-Velquin-Start.
//
// The failures carry the reason in the header X-Velquin-Error: MySQL's error
// number and text, or the gateway's own refusal. A success answer carries the
// byte count of the result file in X-Velquin-Result-Bytes and, with
// describe=1, that of the description in X-Velquin-Columns-Bytes. Parameter
// values arrive as Windows-1252 text, percent-encoded; the file is written in
// Windows-1252 too.
//
// With transfer=http the result is fetched over the script's own address, by
// POST of fetch=NAME&token=TOKEN[&secret=S] (NAME the result file or its
// description): the file's bytes, gzip-compressed when the client accepts it,
// a part of them for a Range (a download that broke off goes on). A missing,
// wrong or used token is answered 403, a name the gateway did not make 404,
// both without data. The result file's complete download removes it, its
// description and its token; so a client fetches the description first.

declare(strict_types=1);

// The one shared result file of earlier clients.
const VELQUIN_RESULT_FILE = 'exportcsv.csv';
// A request's own result file: the stem, 32 random hex digits and ".csv".
// Files that describe the same result share the stem and the digits.
const VELQUIN_RESULT_STEM = 'exportcsv-';
// Result files older than this (seconds) are removed: their download failed.
const VELQUIN_RESULT_MAX_AGE = 3600;
// Without an allow-list only the local database is used, on its default port.
const VELQUIN_DEFAULT_HOSTS = ['localhost', '127.0.0.1', '::1'];
const VELQUIN_MYSQL_PORT = 3306;
const VELQUIN_CONNECT_TIMEOUT = 5;
const VELQUIN_READ_TIMEOUT = 120;
// The limits of one request (config.php): seconds in all (0: none), bytes of
// the result file, rows of the result (null: none).
const VELQUIN_MAX_SECONDS = 600;
const VELQUIN_MAX_BYTES = 2 * 1024 * 1024 * 1024;
// A single wait for the server ends this long after the request's time
// limit, so that the server's own end of the statement arrives first.
const VELQUIN_SERVER_GRACE = 2;
// Failed logins from one client address: after this many within the window
// (seconds) the address is answered "failed connect" without a login until
// the oldest of them leaves the window (config.php: max_failed_logins, 0 for
// no limit). Kept in this file of the folder.
const VELQUIN_LOGIN_FAILURES = 5;
const VELQUIN_LOGIN_WINDOW = 60;
const VELQUIN_LOGIN_FILE = '.exportcsv-logins';
// MySQL's error numbers of a refused login.
const VELQUIN_LOGIN_REFUSED = [1045, 1698];
// The errors of a statement ended by the server's time limit (MariaDB, MySQL).
const VELQUIN_STATEMENT_TIMEOUTS = [1969, 3024];
// Rows are gathered to blocks of this size, converted and written at once.
const VELQUIN_BLOCK_BYTES = 1 << 20;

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

// UTF-8 to Windows-1252 one character at a time: the way where iconv is
// missing or refuses a character (glibc's table lacks the five undefined
// bytes, and nothing outside the code page converts).
function velquin_utf8_to_cp1252_by_character(string $text): string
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

// UTF-8 to Windows-1252; characters the code page lacks become "?". Text that
// is not valid UTF-8 (binary columns) is passed on byte for byte.
function velquin_utf8_to_cp1252(string $text): string
{
    if (!preg_match('/[\x80-\xFF]/', $text) || !preg_match('//u', $text)) return $text;
    $converted = function_exists('iconv') ? @iconv('UTF-8', 'CP1252', $text) : false;
    return $converted !== false ? $converted : velquin_utf8_to_cp1252_by_character($text);
}

// A block of result lines in Windows-1252: at once where the block is UTF-8
// that the code page holds, else line by line and value by value, so a
// binary value or a character outside the code page changes only its own
// value. The lines are cleaned already: '","' stands only between values
// and CR LF only at a line's end, and both are ASCII, which the conversion
// leaves as it is.
function velquin_block_to_cp1252(string $block): string
{
    if (!preg_match('/[\x80-\xFF]/', $block)) return $block;
    if (preg_match('//u', $block) && function_exists('iconv')) {
        $converted = @iconv('UTF-8', 'CP1252', $block);
        if ($converted !== false) return $converted;
    }
    $lines = explode("\r\n", $block);
    if (count($lines) > 2) return implode("\r\n", array_map('velquin_block_to_cp1252', $lines));
    return implode('","', array_map('velquin_utf8_to_cp1252', explode('","', $block)));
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

// A double as the server writes it in a query's text answer (a prepared
// statement hands it over as a number): its shortest digits, written out
// from 1e-15 to below 1e15, else as 1.5e-16 or 1e15.
function velquin_double_text(float $v): string
{
    if (!is_finite($v) || $v == 0.0) return $v == 0.0 ? '0' : (string)$v;
    if (!preg_match('/^(-?)(\d+)(?:\.(\d+))?(?:E([+-]\d+))?$/', var_export($v, true), $m)) return (string)$v;
    $digits = $m[2] . ($m[3] ?? '');
    $point = strlen($m[2]) + (int)($m[4] ?? 0); // digits before the decimal point
    $lead = strspn($digits, '0');
    $digits = rtrim(substr($digits, $lead), '0');
    $point -= $lead;
    $exponent = $point - 1;
    if ($exponent < -15 || $exponent >= 15) {
        $text = $digits[0] . (strlen($digits) > 1 ? '.' . substr($digits, 1) : '') . 'e' . $exponent;
    } elseif ($point <= 0) {
        $text = '0.' . str_repeat('0', -$point) . $digits;
    } elseif ($point >= strlen($digits)) {
        $text = $digits . str_repeat('0', $point - strlen($digits));
    } else {
        $text = substr($digits, 0, $point) . '.' . substr($digits, $point);
    }
    return $m[1] . $text;
}

// One record, cleaned but not yet converted: every value in double quotes,
// joined by commas, ended by CR LF. Most rows need no cleaning, as three
// scans of the joined values tell: no quote but the separators', no line
// break or Ctrl-Z, and no value that is a lone comma.
function velquin_record(array $row): string
{
    $line = implode('","', $row);
    if (substr_count($line, '"') !== 2 * (count($row) - 1) || strpbrk($line, "\r\n\x1A") !== false
        || in_array(',', $row, true)) {
        $line = implode('","', array_map('velquin_clean_value', $row));
    }
    return '"' . $line . "\"\r\n";
}

// "host" or "host:port"; an IPv6 address goes in brackets: "[::1]:3306".
function velquin_split_host(string $host): array
{
    if (preg_match('/^\[(.*)\](?::(\d+))?$/', $host, $m)) return [$m[1], isset($m[2]) ? (int)$m[2] : null];
    if (preg_match('/^([^:]*):(\d+)$/', $host, $m)) return [$m[1], (int)$m[2]];
    return [$host, null];
}

// The host as mysqli takes it: an IPv6 address in brackets, or it would be
// read as a name.
function velquin_mysqli_host(string $name): string
{
    return filter_var($name, FILTER_VALIDATE_IP, FILTER_FLAG_IPV6) !== false ? '[' . $name . ']' : $name;
}

// The allow-list of config.php. An entry without a port allows the default
// port only, "host:*" every port, "*" every host.
function velquin_host_allowed(string $host, array $config): bool
{
    [$name, $port] = velquin_split_host($host);
    foreach ((array)($config['allowed_hosts'] ?? VELQUIN_DEFAULT_HOSTS) as $entry) {
        $entry = (string)$entry;
        if ($entry === '*') return true;
        $anyPort = substr($entry, -2) === ':*';
        [$allowedName, $allowedPort] = velquin_split_host($anyPort ? substr($entry, 0, -2) : $entry);
        if (strcasecmp(trim($allowedName, '[]'), $name) !== 0) continue;
        if ($anyPort || ($allowedPort ?? VELQUIN_MYSQL_PORT) === ($port ?? VELQUIN_MYSQL_PORT)) return true;
    }
    return false;
}

// With a secret in config.php the request must carry the same text.
function velquin_secret_matches(string $given, array $config): bool
{
    $secret = (string)($config['secret'] ?? '');
    return $secret === '' || hash_equals($secret, $given);
}

// Files are never read or written through the statement, whatever the MySQL
// user may do: INTO (OUTFILE, DUMPFILE, @var) and LOAD_FILE are refused
// anywhere in the text, quoted parts and comments included, since the server
// runs a version comment such as /*!50000INTO ...*/.
function velquin_statement_allowed(string $sql): bool
{
    return !preg_match('/(?<![a-z_$])(into|load_file)(?![a-z0-9_$])/i', $sql);
}

// MySQL's error number and text for the X-Velquin-Error header: one line,
// Windows-1252, at most 300 bytes.
function velquin_error_header(int $errno, string $error): array
{
    $text = preg_replace('/[\x00-\x1F\x7F]+/', ' ', velquin_utf8_to_cp1252($error));
    return ['X-Velquin-Error' => substr(trim($errno . ' ' . $text), 0, 300)];
}

// A request parameter as UTF-8 text; the empty text when it is missing or
// not a text.
function velquin_param(array $params, string $name): string
{
    $v = $params[$name] ?? '';
    return is_string($v) ? velquin_cp1252_to_utf8($v) : '';
}

function velquin_new_result_name(): string
{
    return VELQUIN_RESULT_STEM . bin2hex(random_bytes(16)) . '.csv';
}

// Removes the result files (and temporary files) left longer than
// VELQUIN_RESULT_MAX_AGE: Velquin removes a file after its download, so
// these are downloads that failed or never came.
function velquin_remove_old_results(string $dir, int $now): void
{
    $files = array_merge([$dir . '/' . VELQUIN_RESULT_FILE, $dir . '/' . velquin_description_name(VELQUIN_RESULT_FILE)],
        glob($dir . '/' . VELQUIN_RESULT_STEM . '*') ?: [], glob($dir . '/.exportcsv*') ?: []);
    foreach ($files as $file) {
        $time = @filemtime($file);
        if ($time !== false && $time < $now - VELQUIN_RESULT_MAX_AGE) @unlink($file);
    }
}

function velquin_load_config(string $dir): array
{
    $file = $dir . '/config.php';
    if (!is_file($file)) return [];
    $config = include $file;
    return is_array($config) ? $config : [];
}

// Writes a file through a temporary file beside the target, renamed over the
// target when complete, so a download never sees half a file. Only the owner
// (the web server's user, and the FTP user where the host maps both to one)
// may read it. $write gets the open file and returns false when it failed.
function velquin_write_file(string $dir, string $name, callable $write): bool
{
    $tmp = @tempnam($dir, '.exportcsv');
    if ($tmp === false) return false;
    $out = @fopen($tmp, 'wb');
    $ok = $out !== false && $write($out);
    if ($out !== false) {
        $flushed = fflush($out);
        $ok = fclose($out) && $flushed && $ok;
    }
    $ok = $ok && chmod($tmp, 0600) && rename($tmp, $dir . '/' . $name);
    if (!$ok) @unlink($tmp);
    return $ok;
}

// The limits of a request that starts now (hrtime in nanoseconds).
function velquin_limits(array $config, int $now): array
{
    $seconds = (int)($config['max_seconds'] ?? VELQUIN_MAX_SECONDS);
    $rows = $config['max_rows'] ?? null;
    return ['max_seconds' => $seconds, 'deadline' => $seconds > 0 ? $now + $seconds * 1000000000 : PHP_INT_MAX,
        'max_bytes' => (int)($config['max_bytes'] ?? VELQUIN_MAX_BYTES),
        'max_rows' => $rows === null ? PHP_INT_MAX : (int)$rows];
}

function velquin_time_limit_error(array $limits): string
{
    return 'Zeitlimit max_seconds der config.php (' . $limits['max_seconds'] . " s) \xFCberschritten";
}

// Converts a block and writes it whole; returns the reason when it cannot.
// A write that falls short (a full disk) would leave a cut file.
function velquin_write_block($out, string $block, int &$bytes, int $maxBytes): ?string
{
    $data = velquin_block_to_cp1252($block);
    if ($bytes + strlen($data) > $maxBytes) {
        return "Das Ergebnis ist gr\xF6\xDFer als max_bytes der config.php (" . $maxBytes . ' Bytes)';
    }
    if (fwrite($out, $data) !== strlen($data)) {
        return "Die Ergebnisdatei wurde nicht vollst\xE4ndig geschrieben (Speicherplatz des Servers voll?)";
    }
    $bytes += strlen($data);
    return null;
}

// Writes the rows that $result->fetch_row() gives to $out, in blocks;
// returns [rows, bytes, null], or [rows, bytes, reason] when it stopped
// early at a limit or a failed write.
function velquin_write_rows(object $result, $out, array $limits): array
{
    $rows = 0;
    $bytes = 0;
    $block = '';
    do {
        $row = $result->fetch_row();
        if ($row) {
            if ($rows === $limits['max_rows']) {
                return [$rows, $bytes, 'Das Ergebnis hat mehr als max_rows der config.php (' . $rows . ' Zeilen)'];
            }
            $rows++;
            $block .= velquin_record($row);
            if (hrtime(true) > $limits['deadline']) return [$rows, $bytes, velquin_time_limit_error($limits)];
            if (strlen($block) < VELQUIN_BLOCK_BYTES) continue;
        }
        $error = velquin_write_block($out, $block, $bytes, $limits['max_bytes']);
        if ($error !== null) return [$rows, $bytes, $error];
        $block = '';
    } while ($row);
    return [$rows, $bytes, null];
}

// Writes the result's rows; returns [rows, bytes, headers], rows null when
// the file cannot be written, a limit is reached or the fetch fails; then
// the headers tell why. $stop ends the statement on the server when the
// gateway stops reading it first.
function velquin_write_result(mysqli $db, object $result, string $dir, string $name, array $limits,
    callable $stop): array
{
    $written = [0, 0, null];
    $ok = velquin_write_file($dir, $name, function ($out) use ($db, $result, $limits, &$written): bool {
        $written = velquin_write_rows($result, $out, $limits);
        return $written[2] === null && $db->errno === 0;
    });
    [$rows, $bytes, $error] = $written;
    if ($ok) return [$rows, $bytes, []];
    if ($error !== null) {
        $stop();
        return [null, 0, ['X-Velquin-Error' => $error]];
    }
    if (in_array($db->errno, VELQUIN_STATEMENT_TIMEOUTS, true)) {
        return [null, 0, ['X-Velquin-Error' => velquin_time_limit_error($limits)]];
    }
    return [null, 0, $db->errno !== 0 ? velquin_error_header($db->errno, $db->error) : []];
}

// mysqli's type numbers (fetch_fields) and their MySQL names; a text type
// stands for its binary partner when the column's character set is binary.
const VELQUIN_BINARY_CHARSET = 63;
const VELQUIN_COLUMN_TYPES = [
    MYSQLI_TYPE_TINY => 'tinyint', MYSQLI_TYPE_SHORT => 'smallint', MYSQLI_TYPE_INT24 => 'mediumint',
    MYSQLI_TYPE_LONG => 'int', MYSQLI_TYPE_LONGLONG => 'bigint',
    MYSQLI_TYPE_DECIMAL => 'decimal', MYSQLI_TYPE_NEWDECIMAL => 'decimal',
    MYSQLI_TYPE_FLOAT => 'float', MYSQLI_TYPE_DOUBLE => 'double', MYSQLI_TYPE_BIT => 'bit',
    MYSQLI_TYPE_YEAR => 'year', MYSQLI_TYPE_DATE => 'date', MYSQLI_TYPE_NEWDATE => 'date',
    MYSQLI_TYPE_DATETIME => 'datetime', MYSQLI_TYPE_TIMESTAMP => 'timestamp', MYSQLI_TYPE_TIME => 'time',
    MYSQLI_TYPE_STRING => 'char', MYSQLI_TYPE_VAR_STRING => 'varchar',
    MYSQLI_TYPE_TINY_BLOB => 'text', MYSQLI_TYPE_MEDIUM_BLOB => 'text', MYSQLI_TYPE_LONG_BLOB => 'text',
    MYSQLI_TYPE_BLOB => 'text', MYSQLI_TYPE_GEOMETRY => 'blob',
    MYSQLI_TYPE_ENUM => 'enum', MYSQLI_TYPE_SET => 'set', MYSQLI_TYPE_JSON => 'json',
];
const VELQUIN_BINARY_TYPES = ['char' => 'binary', 'varchar' => 'varbinary', 'text' => 'blob'];
// The text types, whose length the server gives in bytes of the connection's
// character set (utf8mb4: up to 4 bytes a character).
const VELQUIN_TEXT_TYPES = ['char', 'varchar', 'text', 'enum', 'set', 'json'];
const VELQUIN_UTF8MB4_BYTES = 4;
// The types that may be UNSIGNED; the server flags others (YEAR, TIMESTAMP) too.
const VELQUIN_NUMBER_TYPES = ['tinyint', 'smallint', 'mediumint', 'int', 'bigint', 'decimal', 'float', 'double'];

// The server's decimals from this on mean "not fixed" (a computed double, a text).
const VELQUIN_DECIMALS_NOT_FIXED = 31;

// One result column as the server describes it (an object of fetch_fields):
// [name, type, length, decimals, nullable, unsigned] as texts. ENUM and SET columns
// arrive as char with a flag; a column of NULLs only (binary by the server's
// account) is text. The length of a text column is in characters, of any
// other in bytes or digits; decimals that are not fixed are 0.
function velquin_describe_column(object $field): array
{
    $type = VELQUIN_COLUMN_TYPES[$field->type] ?? 'varchar';
    if ($field->flags & MYSQLI_ENUM_FLAG) $type = 'enum';
    if ($field->flags & MYSQLI_SET_FLAG) $type = 'set';
    $binary = $field->charsetnr === VELQUIN_BINARY_CHARSET && $field->type !== MYSQLI_TYPE_NULL;
    if ($binary && isset(VELQUIN_BINARY_TYPES[$type])) $type = VELQUIN_BINARY_TYPES[$type];
    $length = (int)$field->length;
    if (!$binary && in_array($type, VELQUIN_TEXT_TYPES, true)) $length = intdiv($length, VELQUIN_UTF8MB4_BYTES);
    $decimals = $field->decimals < VELQUIN_DECIMALS_NOT_FIXED ? $field->decimals : 0;
    $unsigned = ($field->flags & MYSQLI_UNSIGNED_FLAG) && in_array($type, VELQUIN_NUMBER_TYPES, true);
    return [$field->name, $type, (string)$length, (string)$decimals,
        $field->flags & MYSQLI_NOT_NULL_FLAG ? '0' : '1', $unsigned ? '1' : '0'];
}

// The description file of a result file: one line per result column, in the
// result file's own form.
function velquin_description_name(string $resultName): string
{
    return preg_replace('/\.csv$/', '.columns', $resultName);
}

// Writes the description; returns its bytes, or null when it cannot.
function velquin_write_description(object $result, string $dir, string $name): ?int
{
    $bytes = 0;
    $ok = velquin_write_file($dir, $name, function ($out) use ($result, &$bytes): bool {
        $lines = implode('', array_map(fn($field) => velquin_record(velquin_describe_column($field)),
            $result->fetch_fields()));
        return velquin_write_block($out, $lines, $bytes, PHP_INT_MAX) === null;
    });
    return $ok ? $bytes : null;
}

// --- parameters ---------------------------------------------------------------

// How each kind of value is bound: whole numbers as integers, everything
// else as text, which the server converts as it would a literal (a decimal
// keeps every digit).
const VELQUIN_PARAM_BIND_TYPES = ['text' => 's', 'ganzzahl' => 'i', 'dezimal' => 's', 'datum' => 's',
    'zeitpunkt' => 's'];

// The characters of a parameter's name.
const VELQUIN_NAME_CHARS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_';

// The end of the quoted text or name starting at $i (at its quote).
function velquin_quoted_end(string $sql, int $i): int
{
    $quote = $sql[$i];
    $n = strlen($sql);
    for ($i++; $i < $n; $i++) {
        if ($sql[$i] === '\\' && $quote !== '`') {
            $i++;
        } elseif ($sql[$i] === $quote) {
            if ($i + 1 < $n && $sql[$i + 1] === $quote) $i++;
            else return $i + 1;
        }
    }
    return $n;
}

// The parameter marks of a statement as [offset, length, name], in order: a
// colon followed by letters, digits and "_", outside quoted texts ('...',
// "..." with doubled or backslashed quotes), backquoted names and comments
// (-- and # to the line's end, /* ... */); "::" starts none. Velquin finds
// the marks by the same rules.
function velquin_param_marks(string $sql): array
{
    $marks = [];
    $n = strlen($sql);
    $i = 0;
    while ($i < $n) {
        $c = $sql[$i];
        if ($c === "'" || $c === '"' || $c === '`') {
            $i = velquin_quoted_end($sql, $i);
        } elseif ($c === '#' || (substr($sql, $i, 2) === '--' && ($i + 2 === $n || ord($sql[$i + 2]) <= 32))) {
            $end = strcspn($sql, "\r\n", $i);
            $i += $end;
        } elseif (substr($sql, $i, 2) === '/*') {
            $end = strpos($sql, '*/', $i + 2);
            $i = $end === false ? $n : $end + 2;
        } elseif ($c === ':') {
            if ($i + 1 < $n && $sql[$i + 1] === ':') {
                $i += strspn($sql, ':', $i);
                $i += strspn($sql, VELQUIN_NAME_CHARS, $i);
            } else {
                $length = strspn($sql, VELQUIN_NAME_CHARS, $i + 1);
                if ($length > 0) $marks[] = [$i, $length + 1, substr($sql, $i + 1, $length)];
                $i += $length + 1;
            }
        } else {
            $i++;
        }
    }
    return $marks;
}

// The request's values as name => [bind type, value], null when it sent
// none, or the reason they cannot be used.
function velquin_request_values(array $params)
{
    if (!isset($params['pn'])) return null;
    [$names, $kinds, $values] = [$params['pn'], $params['pk'] ?? null, $params['pv'] ?? null];
    if (!is_array($names) || !is_array($kinds) || !is_array($values)
        || count($names) !== count($kinds) || count($names) !== count($values)) {
        return 'Parameter unvollständig (pn[], pk[] und pv[])';
    }
    $bound = [];
    foreach (array_values($names) as $i => $name) {
        $kind = array_values($kinds)[$i];
        $value = array_values($values)[$i];
        if (!is_string($name) || !is_string($kind) || !is_string($value) || !isset(VELQUIN_PARAM_BIND_TYPES[$kind])) {
            return 'Parameter ' . (is_string($name) ? $name : $i) . ': unbekannte Art';
        }
        $type = VELQUIN_PARAM_BIND_TYPES[$kind];
        if ($type === 'i') {
            if (!preg_match('/^-?\d{1,19}$/', $value) || (string)(int)$value !== $value) {
                return "Parameter $name: keine ganze Zahl";
            }
            $value = (int)$value;
        } else {
            $value = velquin_cp1252_to_utf8($value);
        }
        $bound[$name] = [$type, $value];
    }
    return $bound;
}

// Each mark replaced by "?", with the bind types and values in the marks'
// order: [statement, types, values], or the reason when a mark has no value.
function velquin_bind_values(string $sql, array $values)
{
    $out = '';
    $types = '';
    $list = [];
    $at = 0;
    foreach (velquin_param_marks($sql) as [$offset, $length, $name]) {
        if (!isset($values[$name])) return "Kein Wert für den Parameter :$name";
        $out .= substr($sql, $at, $offset - $at) . '?';
        $types .= $values[$name][0];
        $list[] = $values[$name][1];
        $at = $offset + $length;
    }
    return [$out . substr($sql, $at), $types, $list];
}

// Runs the statement inside the open transaction; returns [the rows (a mysqli_result,
// or VelquinPreparedRows),
// headers of the answer] or [null, headers of the failure]. Without values
// the text is run as it stands, its rows read as they come; with values the
// marks are bound through a prepared statement, and the server's time is
// taken first, before the statement reads anything, so that rows written
// while it runs are later than that time.
function velquin_run_statement(mysqli $db, string $sql, array $params): array
{
    $values = velquin_request_values($params);
    if ($values === null) {
        $result = $db->query($sql, MYSQLI_USE_RESULT);
        return $result instanceof mysqli_result ? [$result, []] : [null, velquin_error_header($db->errno, $db->error)];
    }
    if (is_string($values)) return [null, ['X-Velquin-Error' => $values]];
    $bound = velquin_bind_values($sql, $values);
    if (is_string($bound)) return [null, ['X-Velquin-Error' => velquin_utf8_to_cp1252($bound)]];
    $now = $db->query('SELECT NOW()');
    if (!$now instanceof mysqli_result) return [null, velquin_error_header($db->errno, $db->error)];
    $start = (string)$now->fetch_row()[0];
    $now->free();
    [$prepared, $types, $list] = $bound;
    $statement = $db->prepare($prepared);
    if ($statement === false) return [null, velquin_error_header($db->errno, $db->error)];
    if (($types !== '' && !$statement->bind_param($types, ...$list)) || !$statement->execute()
        || !($result = $statement->get_result()) instanceof mysqli_result) {
        return [null, velquin_error_header($statement->errno, $statement->error)];
    }
    return [new VelquinPreparedRows($result), ['X-Velquin-Start' => $start]];
}

// A prepared statement's result read as a query's: it hands doubles over as
// numbers, which are written as the server's text answer would give them.
final class VelquinPreparedRows
{
    public int $field_count;

    public function __construct(private mysqli_result $result)
    {
        $this->field_count = $result->field_count;
    }

    public function fetch_row(): array|false|null
    {
        $row = $this->result->fetch_row();
        if ($row) {
            foreach ($row as $i => $v) {
                if (is_float($v)) $row[$i] = velquin_double_text($v);
            }
        }
        return $row;
    }

    public function fetch_fields(): array
    {
        return $this->result->fetch_fields();
    }

    public function free(): void
    {
        $this->result->free();
    }
}

// The statement bounded on the server to the seconds the request has left
// at $now: MariaDB's SET STATEMENT (10.1.2 on), MySQL's optimizer hint (5.7.8
// on). Other servers are bounded by the gateway's own deadline alone.
function velquin_time_bounded(string $sql, string $serverInfo, array $limits, int $now): string
{
    if ($limits['max_seconds'] <= 0) return $sql;
    $seconds = max(($limits['deadline'] - $now) / 1e9, 0.001);
    if (preg_match('/(\d+)\.(\d+)\.(\d+)-MariaDB/i', $serverInfo, $m)) {
        if (sprintf('%03d%03d%03d', $m[1], $m[2], $m[3]) < '010001002') return $sql;
        return sprintf('SET STATEMENT max_statement_time=%.3F FOR %s', $seconds, $sql);
    }
    if (!preg_match('/^(\d+)\.(\d+)\.(\d+)/', $serverInfo, $m)
        || sprintf('%03d%03d%03d', $m[1], $m[2], $m[3]) < '005007008') return $sql;
    return sprintf('SELECT /*+ MAX_EXECUTION_TIME(%d) */ %s', (int)ceil($seconds * 1000), substr($sql, strlen('SELECT ')));
}

// A connection with bounded waits: a host that accepts but never answers
// must not hold the web server. The connect error is in connect_errno.
function velquin_connect(array $login, array $config, int $readTimeout): ?mysqli
{
    $db = mysqli_init();
    if (!$db) return null;
    $db->options(MYSQLI_OPT_CONNECT_TIMEOUT, (int)($config['connect_timeout'] ?? VELQUIN_CONNECT_TIMEOUT));
    $db->options(MYSQLI_OPT_READ_TIMEOUT, $readTimeout);
    @$db->real_connect(velquin_mysqli_host($login['host']), $login['user'], $login['pass'], null, $login['port']);
    return $db;
}

// Ends the statement of connection $threadId from a second connection of
// the same login: closing the first would leave a statement that sends
// nothing for long (BENCHMARK, SLEEP) running on the server.
function velquin_kill_query(array $login, int $threadId, array $config): void
{
    $db = velquin_connect($login, $config, (int)($config['connect_timeout'] ?? VELQUIN_CONNECT_TIMEOUT));
    if ($db === null || $db->connect_errno !== 0) return;
    @$db->query('KILL QUERY ' . $threadId);
    $db->close();
}

// Failed logins by client address, in a file beside the results (mode 0600):
// {"address": [times within the window], ...}.
function velquin_login_failures(string $text, int $now): array
{
    $kept = [];
    $all = json_decode($text, true);
    foreach (is_array($all) ? $all : [] as $address => $times) {
        $times = array_values(array_filter((array)$times, fn($t) => is_int($t) && $t > $now - VELQUIN_LOGIN_WINDOW));
        if ($times) $kept[(string)$address] = $times;
    }
    return $kept;
}

// Seconds an address still has to wait before its next login, 0 when none.
function velquin_login_wait(string $dir, string $client, int $now, int $failures): int
{
    $handle = @fopen($dir . '/' . VELQUIN_LOGIN_FILE, 'rb');
    if ($handle === false) return 0;
    $text = flock($handle, LOCK_SH) ? (string)stream_get_contents($handle) : '';
    fclose($handle);
    $times = velquin_login_failures($text, $now)[$client] ?? [];
    if (count($times) < $failures) return 0;
    return $times[count($times) - $failures] + VELQUIN_LOGIN_WINDOW - $now;
}

function velquin_login_failed(string $dir, string $client, int $now): void
{
    $file = $dir . '/' . VELQUIN_LOGIN_FILE;
    $umask = umask(0077);
    $handle = @fopen($file, 'c+');
    umask($umask);
    if ($handle === false) return;
    if (flock($handle, LOCK_EX)) {
        $failures = velquin_login_failures((string)stream_get_contents($handle), $now);
        $failures[$client][] = $now;
        ftruncate($handle, 0);
        rewind($handle);
        fwrite($handle, json_encode($failures));
        fflush($handle);
    }
    fclose($handle);
}

// Runs one request; returns [HTTP status, answer body, headers]. $client is
// the caller's address, whose failed logins are counted (null: not counted).
function velquin_handle(array $params, string $dir, array $config, ?string $client = null): array
{
    $limits = velquin_limits($config, hrtime(true));
    $failures = (int)($config['max_failed_logins'] ?? VELQUIN_LOGIN_FAILURES);
    if ($failures <= 0) $client = null;
    $p = fn(string $name): string => velquin_param($params, $name);
    $wait = $client === null ? 0 : velquin_login_wait($dir, $client, time(), $failures);
    if ($wait > 0) {
        return [200, 'failed connect', ['X-Velquin-Error' => 'Zu viele fehlgeschlagene Anmeldungen von ' . $client
            . ', neuer Versuch in ' . $wait . ' s']];
    }
    if (!velquin_secret_matches($p('secret'), $config)) {
        if ($client !== null) velquin_login_failed($dir, $client, time());
        return [200, 'failed connect', ['X-Velquin-Error' => 'web_secret passt nicht zum secret der config.php']];
    }
    velquin_remove_old_results($dir, time());
    $host = $p('host');
    if (!velquin_host_allowed($host, $config)) {
        return [200, 'failed connect', ['X-Velquin-Error' => 'Host nicht in allowed_hosts der config.php']];
    }

    mysqli_report(MYSQLI_REPORT_OFF);
    [$hostName, $port] = velquin_split_host($host);
    $login = ['host' => $hostName, 'port' => $port, 'user' => $p('user'), 'pass' => $p('pass')];
    // No single wait for the server outlasts the request's time limit.
    $readTimeout = (int)($config['read_timeout'] ?? VELQUIN_READ_TIMEOUT);
    if ($limits['max_seconds'] > 0) $readTimeout = min($readTimeout, $limits['max_seconds'] + VELQUIN_SERVER_GRACE);
    $db = velquin_connect($login, $config, $readTimeout);
    if (!$db) return [200, 'failed connect', []];
    if ($db->connect_errno !== 0) {
        if ($client !== null && in_array($db->connect_errno, VELQUIN_LOGIN_REFUSED, true)) {
            velquin_login_failed($dir, $client, time());
        }
        return [200, 'failed connect', velquin_error_header($db->connect_errno, (string)$db->connect_error)];
    }
    $threadId = $db->thread_id;
    $stop = fn() => velquin_kill_query($login, $threadId, $config);
    try {
        if (!$db->set_charset('utf8mb4')) {
            return [200, 'failed connect', velquin_error_header($db->errno, $db->error)];
        }
        if (!@$db->select_db($p('db'))) return [200, 'failed select', velquin_error_header($db->errno, $db->error)];
        $sql = 'SELECT ' . $p('state') . ' FROM ' . $p('tables');
        if (!velquin_statement_allowed($sql)) {
            return [200, 'failed mysql', ['X-Velquin-Error' => 'INTO und LOAD_FILE sind im Statement nicht erlaubt']];
        }
        $sql = velquin_time_bounded($sql, $db->server_info, $limits, hrtime(true));
        // The statement may read, never change anything.
        if (!$db->query('START TRANSACTION READ ONLY')) {
            return [200, 'failed mysql', velquin_error_header($db->errno, $db->error)];
        }
        [$result, $runHeaders] = velquin_run_statement($db, $sql, $params);
        if ($result === null) return [200, 'failed mysql', $runHeaders];
        $own = ($params['result'] ?? '') === 'own';
        $name = $own ? velquin_new_result_name() : VELQUIN_RESULT_FILE;
        $fields = $result->field_count;
        $description = ($params['describe'] ?? '') === '1' ? velquin_description_name($name) : null;
        $describedBytes = $description === null ? 0 : velquin_write_description($result, $dir, $description);
        [$rows, $bytes, $error] = $describedBytes !== null
            ? velquin_write_result($db, $result, $dir, $name, $limits, $stop) : [null, 0, []];
        $result->free();
        if ($rows === null) {
            // No description without its result.
            if ($describedBytes !== null && $description !== null) @unlink($dir . '/' . $description);
            return [500, 'failed write', $error];
        }
        $answer = $fields . ',' . $rows . ($own ? ',' . $name : '');
        if ($own && ($params['transfer'] ?? '') === 'http') {
            $token = velquin_new_token($dir, $name);
            if ($token === null) {
                @unlink($dir . '/' . $name);
                if ($description !== null) @unlink($dir . '/' . $description);
                return [500, 'failed write', ['X-Velquin-Error' => 'Das Token kann nicht geschrieben werden']];
            }
            $answer .= ',' . $token;
        }
        $headers = ['X-Velquin-Result-Bytes' => (string)$bytes];
        if ($description !== null) $headers['X-Velquin-Columns-Bytes'] = (string)$describedBytes;
        return [200, $answer, $headers + $runHeaders];
    } finally {
        // A statement the client gave up on (a read timed out) still runs.
        if ($db->errno >= 2000 && $db->errno < 3000) $stop();
        @$db->rollback();
        $db->close();
    }
}

// --- the result over HTTP (transfer=http) ------------------------------------

// A download's bytes are read and sent in blocks of this size.
const VELQUIN_FETCH_BLOCK = 1 << 18;
// The files a client may fetch: a request's own result file and its description.
const VELQUIN_FETCH_NAME = '/^exportcsv-[0-9a-f]{32}\.(csv|columns)$/';

// The token of a result file lies beside it, named like it with ".token".
function velquin_token_name(string $name): string
{
    return preg_replace('/\.(csv|columns)$/', '.token', $name);
}

// A new one-time token for the result file NAME: 32 random bytes as hex,
// kept beside it (mode 0600); null when it cannot be written.
function velquin_new_token(string $dir, string $name): ?string
{
    $token = bin2hex(random_bytes(32));
    $ok = velquin_write_file($dir, velquin_token_name($name),
        fn($out): bool => fwrite($out, $token) === strlen($token));
    return $ok ? $token : null;
}

// The answer to fetch=NAME: [status, headers, plan], the plan (what
// velquin_send_file sends) null for an answer without data. $range and
// $encodings are the request's Range and Accept-Encoding headers; a Range
// other than one "bytes=FROM-[TO]" is ignored, as HTTP allows.
function velquin_fetch(array $params, string $dir, array $config, string $range, string $encodings): array
{
    $name = velquin_param($params, 'fetch');
    if (!preg_match(VELQUIN_FETCH_NAME, $name)) return [404, [], null];
    if (!velquin_secret_matches(velquin_param($params, 'secret'), $config)) {
        return [403, ['X-Velquin-Error' => 'web_secret passt nicht zum secret der config.php'], null];
    }
    $token = @file_get_contents($dir . '/' . velquin_token_name($name));
    $given = velquin_param($params, 'token');
    if (!is_string($token) || $token === '' || !hash_equals($token, $given)) {
        return [403, ['X-Velquin-Error' => 'Token falsch oder schon benutzt'], null];
    }
    $path = $dir . '/' . $name;
    $size = @filesize($path);
    if ($size === false) return [404, [], null];
    $from = 0;
    $to = $size - 1;
    $partial = $size > 0 && preg_match('/^bytes=(\d+)-(\d*)$/', trim($range), $m);
    if ($partial) {
        $from = (int)$m[1];
        if ($m[2] !== '') $to = min((int)$m[2], $size - 1);
        if ($from > $to) return [416, ['Content-Range' => "bytes */$size"], null];
    }
    $gzip = !$partial && function_exists('deflate_init') && preg_match('/\bgzip\b/i', $encodings);
    $headers = ['Content-Type' => 'application/octet-stream', 'Accept-Ranges' => 'bytes'];
    if ($gzip) $headers += ['Content-Encoding' => 'gzip', 'Vary' => 'Accept-Encoding'];
    else $headers['Content-Length'] = (string)($to - $from + 1);
    if ($partial) $headers['Content-Range'] = "bytes $from-$to/$size";
    // The result file's last byte ends the download: then it goes, with its
    // description and the token.
    $remove = $to === $size - 1 && substr($name, -4) === '.csv'
        ? [$path, $dir . '/' . velquin_description_name($name), $dir . '/' . velquin_token_name($name)] : [];
    return [$partial ? 206 : 200, $headers,
        ['path' => $path, 'from' => $from, 'length' => $to - $from + 1, 'gzip' => $gzip, 'remove' => $remove]];
}

// Sends the plan's bytes through $send, which answers false once the client
// is gone; when all went out, the plan's files are removed. True then.
function velquin_send_file(array $plan, callable $send): bool
{
    $in = @fopen($plan['path'], 'rb');
    if ($in === false) return false;
    $ok = fseek($in, $plan['from']) === 0;
    // The fastest level: most of the gain at a fraction of the time.
    $deflate = $plan['gzip'] ? deflate_init(ZLIB_ENCODING_GZIP, ['level' => 1]) : null;
    for ($left = $plan['length']; $ok && $left > 0; $left -= strlen($block)) {
        $block = fread($in, min(VELQUIN_FETCH_BLOCK, $left));
        if ($block === false || $block === '') {
            $ok = false;
            break;
        }
        $out = $deflate ? deflate_add($deflate, $block, ZLIB_NO_FLUSH) : $block;
        $ok = $out === '' || $send($out);
    }
    fclose($in);
    if ($ok && $deflate) $ok = $send(deflate_add($deflate, '', ZLIB_FINISH));
    if ($ok) {
        foreach ($plan['remove'] as $file) @unlink($file);
    }
    return $ok;
}

// Hands bytes to the web server at once; false once the client is gone.
function velquin_output(string $bytes): bool
{
    echo $bytes;
    flush();
    return connection_status() === CONNECTION_NORMAL;
}

function velquin_send_head(int $status, array $headers): void
{
    http_response_code($status);
    header('Cache-Control: no-store');
    header('X-Velquin-Params: 1'); // this gateway binds parameters
    foreach ($headers as $name => $value) header($name . ': ' . $value);
}

// Answers the web server's request: a statement or a download. $send hands
// a download's bytes on (velquin_output).
function velquin_main(string $dir, callable $send): void
{
    if (PHP_SAPI === 'cli-server'
        && !velquin_serves($_SERVER['REQUEST_URI'] ?? '', $_SERVER['DOCUMENT_ROOT'] ?? '', $dir)) {
        http_response_code(404);
        return;
    }
    $post = ($_SERVER['REQUEST_METHOD'] ?? '') === 'POST';
    $params = $post ? $_POST : $_GET;
    $config = velquin_load_config($dir);
    // A token travels in the body only, never in an address a log keeps.
    if ($post && isset($params['fetch'])) {
        [$status, $headers, $plan] = velquin_fetch($params, $dir, $config, (string)($_SERVER['HTTP_RANGE'] ?? ''),
            (string)($_SERVER['HTTP_ACCEPT_ENCODING'] ?? ''));
        // The web server must neither compress nor buffer the file again.
        ini_set('zlib.output_compression', '0');
        while (ob_get_level() > 0) ob_end_clean();
        velquin_send_head($status, $headers + ['Content-Type' => 'text/plain; charset=windows-1252']);
        if ($plan !== null) {
            ignore_user_abort(true); // a broken download keeps its files: $send tells
            velquin_send_file($plan, $send);
        }
        return;
    }
    [$status, $body, $headers] = velquin_handle($params, $dir, $config, (string)($_SERVER['REMOTE_ADDR'] ?? ''));
    velquin_send_head($status, ['Content-Type' => 'text/plain; charset=windows-1252'] + $headers);
    echo $body;
}

// The gateway's own address below the document root ("/velquin/"), or null
// when the script lies outside it.
function velquin_gateway_path(string $documentRoot, string $dir): ?string
{
    $root = realpath($documentRoot);
    $dir = realpath($dir);
    if ($root === false || $dir === false) return null;
    $root = rtrim($root, '/');
    if ($dir !== $root && strpos($dir, $root . '/') !== 0) return null;
    return substr($dir, strlen($root)) . '/';
}

// Under PHP's built-in web server index.php may be the router, which sees
// every request and would let the server hand out any file of the folder
// (the result files among them): only the gateway's own address is answered.
function velquin_serves(string $requestUri, string $documentRoot, string $dir): bool
{
    $path = rawurldecode((string)parse_url($requestUri, PHP_URL_PATH));
    $own = velquin_gateway_path($documentRoot, $dir);
    return $own !== null && ($path === $own || $path === $own . 'index.php');
}
