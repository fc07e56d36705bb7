/*
 * Keeps the program's settings in settings.ini, one section per key path, and describes each known
 * setting in a constant table. The table drives the rest: which typed texts are valid, how a
 * choice is stored and which values are passwords. Typed text is meant to pass CheckedSettingText
 * first, as WriteSetting itself refuses only line breaks and NUL. Passwords are sealed on writing
 * and opened on reading with the key file beside settings.ini. Reads go through one cache shared
 * by the process, which both writing functions empty before they touch the file.
 */
#include "app/core/Settings.h"

#include "app/core/ClientSettings.h"
#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/Secrets.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace velquin {

namespace {

// True only when the file is known to be absent. If the check itself fails, for instance for lack
// of rights on the folder, the answer is false, so that an existing key is not reported as lost.
bool KeyFileMissing() {
    std::error_code ec;
    return !std::filesystem::exists(SecretKeyFile(), ec) && !ec;
}

// A folder or key made by hand or by an older release may be open to others;
// it is narrowed before anything secret is written next to it.
void Tighten(const std::filesystem::path& path, mode_t wanted) {
    struct stat st {};
    // Only surplus bits lead to a change: 0755 against a wanted 0700 leaves 055 and is narrowed,
    // while 0500 leaves nothing and stays as it is. A path that does not exist yet is passed over.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777 & ~wanted) == 0) return;
    if (::chmod(path.c_str(), wanted) != 0) return; // the write that follows reports
    std::fprintf(stderr, "%s\n",
                 Cp1252ToUtf8(fmt::format("Hinweis: Die Rechte von {} waren {:04o} und sind nun "
                                          "{:04o}",
                                          Utf8ToCp1252(path.string()), st.st_mode & 07777, wanted))
                     .c_str());
}

// A value is far shorter; a longer line is a damaged or foreign file.
constexpr size_t SettingsLineLimit = 64 * 1024;

// Built anew for each use, so the path follows the current configuration folder. Reading and
// writing both get their file here and thus share the mode and the line limit.
TIniFile SettingsIni() {
    return TIniFile(SettingsFile().string(), 0600, SettingsLineLimit);
}

// settings.ini as last read. A command reads many values; the file is read
// again only when it is another file or has changed. A file changed within
// the last second is not kept: a second change within its time stamp's
// granularity could go unseen.
class TSettingsCache {
public:
    // The file's state is taken before its content is read. If the file changes between the two,
    // the kept state is older than the content, the next comparison fails and the file is read
    // again; the other order could hold old content under a new state. The lock covers the reading
    // too, so threads wait for each other here.
    std::string Read(std::string_view section, std::string_view key) {
        const std::lock_guard lock(mutex_);
        std::string path = SettingsFile().string();
        struct stat st {};
        // The zeroed state equals that of an earlier miss, so a file that is still missing
        // matches, and one that has appeared since does not.
        if (::stat(path.c_str(), &st) != 0) st = {}; // a missing file: inode 0
        if (kept_ && kept_->path == path && Same(kept_->st, st))
            return kept_->doc.ReadString(section, key);
        kept_.reset();
        TIniDocument doc = SettingsIni().Read();
        std::string value = doc.ReadString(section, key);
        // Whole seconds are compared: a file changed at second 100 is not kept when read at 101,
        // but is from 102 on. The value was taken out above because the document is moved away
        // here.
        if (std::time(nullptr) - st.st_mtim.tv_sec > 1)
            kept_ = Kept{std::move(path), st, std::move(doc)};
        return value;
    }
    void Forget() {
        const std::lock_guard lock(mutex_);
        kept_.reset();
    }

private:
    struct Kept {
        std::string path;
        struct stat st;
        TIniDocument doc;
    };
    // A file replaced by renaming shows another inode. An edit that keeps the size and sets the
    // old modification time back still shows in the change time, which programs cannot set freely.
    static bool Same(const struct stat& a, const struct stat& b) {
        auto time = [](const timespec& t) { return std::pair(t.tv_sec, t.tv_nsec); };
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               time(a.st_mtim) == time(b.st_mtim) && time(a.st_ctim) == time(b.st_ctim);
    }

    std::mutex mutex_;
    std::optional<Kept> kept_;
};

TSettingsCache& SettingsCache() {
    static TSettingsCache cache;
    return cache;
}

using enum TSettingKind;
constexpr TSettingField Always = TSettingField::Always;

// SettingIsOn tests for the "0" stored here, so a Bool row needs exactly this text for off.
constexpr TSettingChoice YesNo[] = {{"0", "Nein"}, {"1", "Ja"}};

// The stored number is the index of the dialog's entry; the entries are the
// FTP client's names, the labels say the same in German.
constexpr TSettingChoice FtpProxyTypes[] = {
    {"0", "keiner", "None", fpcmNone},
    {"1", "HTTP-Proxy mit FTP", "HttpProxyWithFtp", fpcmHttpProxyWithFtp},
    {"2", "OPEN Host", "Open", fpcmOpen},
    {"3", "SITE Host", "Site", fpcmSite},
    {"4", "transparent", "Transparent", fpcmTransparent},
    {"5", "USER mit Proxy-Kennwort", "UserPass", fpcmUserPass},
    {"6", "USER Benutzer@Host", "UserSite", fpcmUserSite},
};

constexpr TSettingChoice WebMethods[] = {{"POST", "POST"}, {"GET", "GET"}};
constexpr TSettingChoice CsvEncodings[] = {{"utf8", "utf8"}, {"ansi", "ansi"}};
constexpr TSettingChoice PdfPapers[] = {{"a4", "a4"}, {"a4-quer", "a4-quer"}, {"letter", "letter"}};
// The last column carries the enum's number, so code can work with TResultTransfer while the file
// holds the word.
constexpr TSettingChoice ResultTransfers[] = {
    {"ftp", "ftp", "ftp", static_cast<int>(TResultTransfer::Ftp)},
    {"http", "http", "http", static_cast<int>(TResultTransfer::Http)},
};
constexpr TSettingChoice Compressions[] = {{"zip", "zip"}, {"gzip", "gzip"}};
constexpr TSettingChoice NotifyOccasions[] = {{"fehler", "fehler"}, {"immer", "immer"}};

// The columns are name, kind, label, default, choices, field flags and a hint. The name is the key
// in settings.ini, so renaming a row cuts it off from values already stored. The kind Password is
// what causes sealing; a secret entered as Text would be stored in the clear. A default is not
// filled in on reading, it serves AllowedSettingText and SettingIsOn.
constexpr TSettingRow Rows[] = {
    {"web_server_path", Text, "Serverpfad:", {}, {}, Always},
    {"web_host", Text, "Host:", {}, {}, Always},
    {"web_username", Text, "Username:", {}, {}, Always},
    {"web_pass", Password, "Kennwort:", {}, {}, Always},
    {"web_database", Text, "Datenbank:", {}, {}, Always},
    {"web_proxy_pass", Password, "Kennwort:", {}, {}, Always},
    {"web_proxy_user", Text, "Username:", {}, {}, Always},
    {"web_proxy_server", Text, "Server:", {}, {}, Always},
    {"web_proxy_port", Port, "Port:", {}, {}, Always},
    {"web_proxy_auth", Bool, "BasicAuthentication:", "1", YesNo, Always},
    {"ftp_path", Text, "Absoluter Pfad zu Velquin:", {}, {}, Always},
    {"ftp_server", Text, "Host:", {}, {}, Always},
    {"ftp_user", Text, "Username:", {}, {}, Always},
    {"ftp_pass", Password, "Kennwort:", {}, {}, Always},
    {"ftp_proxy_server", Text, "Server:", {}, {}, Always},
    {"ftp_proxy_user", Text, "Username:", {}, {}, Always},
    {"ftp_proxy_pass", Password, "Kennwort:", {}, {}, Always},
    {"ftp_proxy_port", Port, "Port:", {}, {}, Always},
    {"ftp_proxy_type", Choice, "ProxyType:", {}, FtpProxyTypes, Always},
    {SettingWebTimeout, Seconds, "Zeitlimit Gateway (s):", "600"},
    {SettingFtpTimeout, Seconds, "Zeitlimit FTP (s):", "60"},
    {SettingCsvSeparator, Separator, "CSV-Trennzeichen:"},
    {SettingCsvEncoding, Choice, "CSV-Zeichensatz:", {}, CsvEncodings},
    {SettingJsonLines, Bool, "JSON Lines:", "0", YesNo},
    {SettingWebMethod, Choice, "Gateway-Methode:", "POST", WebMethods},
    {SettingWebSecret, Password, "Gateway-Geheimnis:"},
    {"export_path", Text, "Exportpfad:", {}, {}, TSettingField::None,
     "{statement} {format} {date} {time} {ext}"},
    {"smtp_server", Text, "SMTP-Server:", {}, {}, TSettingField::None, "host:port"},
    {"smtp_user", Text, "SMTP-Username:"},
    {"smtp_pass", Password, "SMTP-Kennwort:"},
    {"smtp_from", Text, "Absender:"},
    {"smtp_ca_file", Text, "CA-Datei:"},
    {SettingColumnNames, Bool, "Spaltennamen und Typen übernehmen"_cp1252, "0", YesNo,
     TSettingField::WhenChanged},
    {SettingFtpMaxBytes, Bytes, {}, "4294967296"},
    {SettingFtpTotalTimeout, Seconds, {}, "0"},
    {SettingScheduleTimeout, Seconds, {}, "21600"},
    {SettingMultipleRuns, Bool, "mehrere Läufe"_cp1252, "0", YesNo},
    {SettingPdfPaper, Choice, "PDF-Papier:", {}, PdfPapers},
    {SettingResultTransfer, Choice, "Ergebnis holen über:"_cp1252, "ftp", ResultTransfers},
    {SettingSkipEmpty, Bool, "leeres Ergebnis: keine Datei, keine Mail", "0", YesNo},
    {SettingCompress, Choice, "Komprimieren:", {}, Compressions},
    {SettingNotifyUrl, Text, "Benachrichtigung an:", {}, {}, TSettingField::None,
     "https://chat.example.org/hooks/..."},
    {SettingNotifyOn, Choice, "Benachrichtigen:", "fehler", NotifyOccasions},
    {"upload_url", Text, "Upload-Ordner:", {}, {}, TSettingField::None,
     "sftp:// ftps:// https://host/ordner/"},
    {"upload_user", Text, "Upload-Username:"},
    {"upload_pass", Password, "Upload-Kennwort:"},
    {SettingUploadKnownHosts, Text, "SSH known_hosts:", "~/.ssh/known_hosts"},
    {"upload_ca_file", Text, "Upload-CA-Datei:"},
};

std::string Allowed(const TSettingRow& row) {
    switch (row.Kind) {
    case Port:
        return "eine Portnummer von 1 bis 65535";
    case Seconds:
        return "eine ganze Zahl von Sekunden ab 0 (0: ohne Grenze)";
    case Bytes:
        return "eine ganze Zahl von Bytes ab 0 (0: ohne Grenze)";
    case Separator:
        return "ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252;
    case Choice:
    case Bool: {
        std::string list = "einer von: ";
        for (const TSettingChoice& c : row.Choices) {
            // Comparing addresses finds the first entry, which gets no comma before it.
            if (&c != row.Choices.data()) list += ", ";
            list += std::string(c.Stored);
            // The label appears only where it tells more than the stored text: YesNo gives "0
            // (Nein), 1 (Ja)", CsvEncodings just "utf8, ansi".
            if (c.Label != c.Stored) list += fmt::format(" ({})", c.Label);
        }
        return list;
    }
    case Password:
        return "ein Kennwort, nur von der Standardeingabe";
    case Text:
        break;
    }
    return "ein Text";
}

} // namespace

// For the gateway timeout this ends in "; leer bedeutet 600"; a row without a default gets no such
// ending.
std::string AllowedSettingText(const TSettingRow& row) {
    return row.Default.empty() ? Allowed(row)
                               : fmt::format("{}; leer bedeutet {}", Allowed(row), row.Default);
}

std::span<const TSettingRow> SettingTable() {
    return Rows;
}

// The name must match exactly, including case. The pointer leads into the constant table, so it
// stays valid and must not be freed; nullptr means the name is unknown.
const TSettingRow* FindSetting(std::string_view name) {
    for (const TSettingRow& row : Rows)
        if (row.Name == name) return &row;
    return nullptr;
}

// An unknown name counts as no password, so ReadSetting and WriteSetting pass its value through
// unsealed.
bool IsPasswordSetting(std::string_view name) {
    const TSettingRow* row = FindSetting(name);
    return row && row->Kind == Password;
}

// Meant for Bool rows. An empty value takes the row's default, so an unset web_proxy_auth is on
// ("1") and an unset JSON Lines is off ("0"). Any text other than "0" is on.
bool SettingIsOn(const TSettingRow& row, std::string_view stored) {
    return (stored.empty() ? row.Default : stored) != "0";
}

void CheckSettingValue(std::string_view name, std::string_view text) {
    // The length 3 is given because the literal would otherwise end at its NUL. A line break
    // inside a value would start a new line in the ini file.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw Error(fmt::format("Ungültiger Wert für {}: ein Wert darf keinen Zeilenumbruch und "
                                "kein NUL-Zeichen enthalten"_cp1252,
                                name));
}

// Returns the text to store, or raises Error with the allowed values. Empty text is accepted for
// every kind and means unset. Numbers are returned as typed, a choice in its stored form: "Nein"
// becomes "0". A case that finds its value invalid breaks out of the switch to the throw at the
// end.
std::string CheckedSettingText(const TSettingRow& row, std::string_view typed) {
    if (typed.empty()) return {};
    CheckSettingValue(row.Name, typed);
    int n = 0;
    std::int64_t bytes = 0;
    switch (row.Kind) {
    case Port:
        if (TryStrToInt(typed, n) && n >= 1 && n <= 65535) return std::string(typed);
        break;
    case Seconds:
        if (TryStrToInt(typed, n) && n >= 0) return std::string(typed);
        break;
    case Bytes:
        if (TryStrToInt64(typed, bytes) && bytes >= 0) return std::string(typed);
        break;
    case Separator:
        if (CsvSeparatorOfText(typed)) return std::string(typed);
        break;
    case Choice:
    case Bool:
        for (const TSettingChoice& c : row.Choices)
            if (SameText(typed, c.Stored) || SameText(typed, c.Label)) return std::string(c.Stored);
        break;
    case Text:
    case Password:
        // Passwords return here and so never reach the message below, which quotes the typed text.
        return std::string(typed);
    }
    throw Error(fmt::format("Ungültiger Wert für {}: '{}' – erlaubt ist {}"_cp1252, row.Name, typed,
                            AllowedSettingText(row)));
}

std::filesystem::path SettingsFile() {
    return ConfigDirectory() / "settings.ini";
}
std::filesystem::path SecretKeyFile() {
    return ConfigDirectory() / "secret.key";
}

std::string ReadSetting(std::string_view keyPath, std::string_view name) {
    std::string value = SettingsCache().Read(keyPath, name);
    // A password without the prefix, such as one entered in the file by hand, is returned as it
    // stands.
    if (!IsPasswordSetting(name) || !IsSealed(value)) return value;
    // Asked before unsealing, because UnsealSecret reports an absent key with the same words as a
    // damaged value.
    if (KeyFileMissing()) throw Error(MissingKeyMessage);
    try {
        return UnsealSecret(value, SecretKeyFile());
    } catch (const Error& e) {
        // The name is added because the message from UnsealSecret does not say which password it
        // concerns.
        throw Error(fmt::format("{} ({})", e.what(), name));
    }
}

// The value is checked before anything on disk is touched, and the rights are narrowed before the
// key or the file is written.
void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text) {
    CheckSettingValue(name, text);
    SettingsCache().Forget();
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    Tighten(SecretKeyFile(), 0600);
    TIniFile file = SettingsIni();
    // An empty password is stored as empty text rather than sealed, so clearing one needs no key
    // and creates none.
    const bool seal = IsPasswordSetting(name) && !text.empty();
    // A new key would leave the values sealed with the lost one unreadable for good.
    if (seal && KeyFileMissing()) {
        const TIniDocument doc = file.Read();
        // One sealed password left in this section is enough to refuse. ResetPasswords is the way
        // out: once it has emptied them, the next write may make a new key.
        for (const TSettingRow& row : Rows)
            if (row.Kind == Password && IsSealed(doc.ReadString(keyPath, row.Name)))
                throw Error(MissingKeyMessage);
    }
    std::string stored = seal ? SealSecret(text, SecretKeyFile()) : std::string(text);
    file.WriteString(keyPath, name, stored);
}

// Empties the sealed passwords of one section and returns their names, so the caller can tell
// which must be entered again. It never opens a value and therefore works without the key file.
// Passwords stored in the clear are kept, as they do not depend on the key.
std::vector<std::string> ResetPasswords(std::string_view keyPath) {
    std::vector<std::string> cleared;
    SettingsCache().Forget();
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    SettingsIni().Modify([&](TIniDocument& doc) {
        for (const TSettingRow& row : Rows)
            if (row.Kind == Password && IsSealed(doc.ReadString(keyPath, row.Name))) {
                doc.WriteString(keyPath, row.Name, "");
                cleared.emplace_back(row.Name);
            }
        // True only if at least one value was emptied, so the result tells whether the document
        // differs from what was read.
        return !cleared.empty();
    });
    return cleared;
}

} // namespace velquin
