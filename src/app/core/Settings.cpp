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
#include <fmt/format.h>
#include <sys/stat.h>

namespace velquin {

namespace {

bool KeyFileMissing() {
    std::error_code ec;
    return !std::filesystem::exists(SecretKeyFile(), ec) && !ec;
}

// A folder or key made by hand or by an older release may be open to others;
// it is narrowed before anything secret is written next to it.
void Tighten(const std::filesystem::path& path, mode_t wanted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777 & ~wanted) == 0) return;
    if (::chmod(path.c_str(), wanted) != 0) return; // the write that follows reports
    std::fprintf(stderr, "%s\n",
                 Cp1252ToUtf8(fmt::format("Hinweis: Die Rechte von {} waren {:04o} und sind nun "
                                          "{:04o}",
                                          Utf8ToCp1252(path.string()), st.st_mode & 07777, wanted))
                     .c_str());
}

using enum TSettingKind;
constexpr TSettingField Always = TSettingField::Always;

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
    {SettingWebTimeout, Seconds, {}, "600"},
    {SettingFtpTimeout, Seconds, {}, "60"},
    {SettingCsvSeparator, Separator},
    {SettingCsvEncoding, Choice, {}, {}, CsvEncodings},
    {SettingJsonLines, Bool, {}, "0", YesNo},
    {SettingWebMethod, Choice, {}, "POST", WebMethods},
    {SettingWebSecret, Password},
    {"export_path", Text},
    {"smtp_server", Text},
    {"smtp_user", Text},
    {"smtp_pass", Password},
    {"smtp_from", Text},
    {"smtp_ca_file", Text},
    {SettingColumnNames, Bool, "Spaltennamen und Typen übernehmen"_cp1252, "0", YesNo,
     TSettingField::WhenChanged},
    {SettingPdfPaper, Choice, {}, {}, PdfPapers},
};

std::string Allowed(const TSettingRow& row) {
    switch (row.Kind) {
    case Port:
        return "eine Portnummer von 1 bis 65535";
    case Seconds:
        return "eine ganze Zahl von Sekunden ab 0 (0: ohne Grenze)";
    case Separator:
        return "ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252;
    case Choice:
    case Bool: {
        std::string list = "einer von: ";
        for (const TSettingChoice& c : row.Choices) {
            if (&c != row.Choices.data()) list += ", ";
            list += std::string(c.Stored);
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

std::string AllowedSettingText(const TSettingRow& row) {
    return row.Default.empty() ? Allowed(row)
                               : fmt::format("{}; leer bedeutet {}", Allowed(row), row.Default);
}

std::span<const TSettingRow> SettingTable() {
    return Rows;
}

const TSettingRow* FindSetting(std::string_view name) {
    for (const TSettingRow& row : Rows)
        if (row.Name == name) return &row;
    return nullptr;
}

bool IsPasswordSetting(std::string_view name) {
    const TSettingRow* row = FindSetting(name);
    return row && row->Kind == Password;
}

bool SettingIsOn(const TSettingRow& row, std::string_view stored) {
    return (stored.empty() ? row.Default : stored) != "0";
}

std::string CheckedSettingText(const TSettingRow& row, std::string_view typed) {
    if (typed.empty()) return {};
    int n = 0;
    switch (row.Kind) {
    case Port:
        if (TryStrToInt(typed, n) && n >= 1 && n <= 65535) return std::string(typed);
        break;
    case Seconds:
        if (TryStrToInt(typed, n) && n >= 0) return std::string(typed);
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
    std::string value = TIniFile(SettingsFile().string()).ReadString(keyPath, name);
    if (!IsPasswordSetting(name) || !IsSealed(value)) return value;
    if (KeyFileMissing()) throw Error(MissingKeyMessage);
    try {
        return UnsealSecret(value, SecretKeyFile());
    } catch (const Error& e) {
        throw Error(fmt::format("{} ({})", e.what(), name));
    }
}

void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text) {
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    Tighten(SecretKeyFile(), 0600);
    TIniFile file(SettingsFile().string(), 0600);
    const bool seal = IsPasswordSetting(name) && !text.empty();
    // A new key would leave the values sealed with the lost one unreadable for good.
    if (seal && KeyFileMissing()) {
        const TIniDocument doc = file.Read();
        for (const TSettingRow& row : Rows)
            if (row.Kind == Password && IsSealed(doc.ReadString(keyPath, row.Name)))
                throw Error(MissingKeyMessage);
    }
    std::string stored = seal ? SealSecret(text, SecretKeyFile()) : std::string(text);
    file.WriteString(keyPath, name, stored);
}

std::vector<std::string> ResetPasswords(std::string_view keyPath) {
    std::vector<std::string> cleared;
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    TIniFile(SettingsFile().string(), 0600).Modify([&](TIniDocument& doc) {
        for (const TSettingRow& row : Rows)
            if (row.Kind == Password && IsSealed(doc.ReadString(keyPath, row.Name))) {
                doc.WriteString(keyPath, row.Name, "");
                cleared.emplace_back(row.Name);
            }
        return !cleared.empty();
    });
    return cleared;
}

} // namespace velquin
