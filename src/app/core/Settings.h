#pragma once

#include "platform/Cp1252Literal.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The key under which the settings live; in settings.ini it is the section.
inline constexpr std::string_view SettingsKey = "SOFTWARE\\Velquin";

// The nineteen settings in the order the dialog reads and saves them and the
// main window applies them.
inline constexpr std::array<std::string_view, 19> SettingNames = {
    "web_server_path", "web_host",       "web_username",     "web_pass",       "web_database",
    "web_proxy_pass",  "web_proxy_user", "web_proxy_server", "web_proxy_port", "web_proxy_auth",
    "ftp_path",        "ftp_server",     "ftp_user",         "ftp_pass",       "ftp_proxy_server",
    "ftp_proxy_user",  "ftp_proxy_pass", "ftp_proxy_port",   "ftp_proxy_type",
};

// The time limit of a gateway request in seconds; empty means 600, 0 none.
inline constexpr std::string_view SettingWebTimeout = "web_timeout";
// How long the FTP download may go without progress, in seconds; empty means
// 60, 0 none.
inline constexpr std::string_view SettingFtpTimeout = "ftp_timeout";
// The settings beyond the dialog's, both whole numbers of seconds, read after
// the dialog's in this order.
inline constexpr std::array<std::string_view, 2> TimeLimitSettings = {SettingWebTimeout,
                                                                      SettingFtpTimeout};
// How the gateway request is sent: POST (empty) or GET, for gateways that
// read the parameters from the address only.
inline constexpr std::string_view SettingWebMethod = "web_method";
// The gateway's shared secret (its config.php "secret"); stored sealed.
inline constexpr std::string_view SettingWebSecret = "web_secret";
// The gateway request's settings beyond the dialog's, read after the time
// limits in this order.
inline constexpr std::array<std::string_view, 2> GatewayRequestSettings = {SettingWebMethod,
                                                                           SettingWebSecret};

// Settings of the CSV and JSON exports of a run (empty: the default).
inline constexpr std::string_view SettingCsvSeparator = "csv_separator"; // one character or "tab"
inline constexpr std::string_view SettingCsvEncoding = "csv_encoding";   // "utf8" or "ansi"
inline constexpr std::string_view SettingJsonLines = "json_lines";       // "1": JSON Lines
inline constexpr std::array<std::string_view, 3> ExportSettings = {
    SettingCsvSeparator, SettingCsvEncoding, SettingJsonLines};

// Settings of unattended runs, set on the command line: where exports go
// (a pattern, see ExportPath.h) and the SMTP delivery (see SmtpMail.h).
inline constexpr std::array<std::string_view, 6> DeliverySettingNames = {
    "export_path", "smtp_server", "smtp_user", "smtp_pass", "smtp_from", "smtp_ca_file",
};

// The settings stored sealed: the four passwords, the gateway's secret and
// the mail login's password.
inline constexpr std::array<std::string_view, 6> PasswordSettingNames = {
    "web_pass", "web_proxy_pass", "ftp_pass", "ftp_proxy_pass", SettingWebSecret, "smtp_pass"};
bool IsPasswordSetting(std::string_view name);

// Sealed passwords are there but the key that opens them is gone.
inline constexpr const char* MissingKeyMessage =
    "Die Schlüsseldatei fehlt; gespeicherte Kennwörter können nicht mehr gelesen "
    "werden. \"velquin-cli settings reset-passwords\" löscht sie; danach alle Kennwörter "
    "neu setzen."_cp1252;

std::filesystem::path SettingsFile();  // settings.ini in the configuration directory
std::filesystem::path SecretKeyFile(); // the sealing key beside it

// The value's text; the empty text when the file or value is missing. A
// sealed password comes back in clear; a password stored in clear comes back
// unchanged. A sealed value the key does not open raises Error.
std::string ReadSetting(std::string_view keyPath, std::string_view name);
// Stores the text (a password sealed) in settings.ini, mode 0600, replacing
// the file atomically. A refused write raises Error, and so does a password
// while the key is missing but other sealed values are stored. A folder or
// key open to others is narrowed to 0700/0600 first, with a note on standard
// error.
void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text);
// Empties every sealed password so that all can be set again under a new
// key; returns the names emptied.
std::vector<std::string> ResetPasswords(std::string_view keyPath);

} // namespace velquin
