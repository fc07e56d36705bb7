#pragma once

#include "platform/Cp1252Literal.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The key under which the settings live; in settings.ini it is the section.
inline constexpr std::string_view SettingsKey = "SOFTWARE\\Velquin";

// What a setting's text may be.
enum class TSettingKind {
    Text,
    Password,  // stored sealed
    Port,      // 1 to 65535
    Seconds,   // a whole number from 0; 0 is no limit
    Choice,    // the stored text of one of the row's choices
    Bool,      // "0" (Nein) or "1" (Ja)
    Separator, // one character except " and line breaks, or "tab"
    Bytes,     // a whole number from 0; 0 is no limit
};

struct TSettingChoice {
    std::string_view Stored;
    std::string_view Label;         // German, as the command line shows it
    std::string_view Entry = Label; // the dialog's list entry
    int Value = 0;                  // what the text means to its client
};

// Where the settings dialog shows a setting. The nineteen fields (Always) are
// written on every save, every other setting only when its value changed, so
// that files saved before it existed stay as they are. WhenChanged has a
// field of its own on the first two pages; None is on the page the dialog
// makes from this table for the added settings.
enum class TSettingField { None, Always, WhenChanged };

struct TSettingRow {
    std::string_view Name;
    TSettingKind Kind;
    std::string_view Label = {};   // the dialog's label
    std::string_view Default = {}; // what the empty text means, when it means a value
    std::span<const TSettingChoice> Choices = {};
    TSettingField Field = TSettingField::None;
    std::string_view Hint = {}; // shown in the dialog's empty field (else the default)
};

inline constexpr std::string_view SettingWebTimeout = "web_timeout"; // empty: 600, 0: none
inline constexpr std::string_view SettingFtpTimeout = "ftp_timeout"; // without progress; empty: 60
// How the gateway request is sent: POST (empty) or GET, for gateways that
// read the parameters from the address only.
inline constexpr std::string_view SettingWebMethod = "web_method";
// The gateway's shared secret (its config.php "secret").
inline constexpr std::string_view SettingWebSecret = "web_secret";
inline constexpr std::string_view SettingCsvSeparator = "csv_separator";
inline constexpr std::string_view SettingCsvEncoding = "csv_encoding";
inline constexpr std::string_view SettingJsonLines = "json_lines";
// Take the result's column names and types from the database.
inline constexpr std::string_view SettingColumnNames = "column_names";
// The most bytes a result file may have when the gateway does not announce
// its size; empty: 4 GiB, 0: none.
inline constexpr std::string_view SettingFtpMaxBytes = "ftp_max_bytes";
// The whole FTP download's time limit in seconds; empty or 0: none.
inline constexpr std::string_view SettingFtpTotalTimeout = "ftp_total_timeout";
// How long a scheduled run may take before systemd ends it; empty: 6 hours.
inline constexpr std::string_view SettingScheduleTimeout = "schedule_timeout";
// The desktop application takes another run after a finished one (off: the
// lists and the run picture stay disabled until it starts again).
inline constexpr std::string_view SettingMultipleRuns = "multiple_runs";
// The PDF's page: empty for the screen's, else a4, a4-quer or letter.
inline constexpr std::string_view SettingPdfPaper = "pdf_paper";
// How the result file is fetched: ftp (empty) or http, from the gateway's own
// address; then the FTP settings are not used.
inline constexpr std::string_view SettingResultTransfer = "result_transfer";
// Unattended runs: no file and no mail for a result without records.
inline constexpr std::string_view SettingSkipEmpty = "skip_empty";
// The run's files packed: empty for none, zip (one archive) or gzip (each).
inline constexpr std::string_view SettingCompress = "compress";
// A webhook told of a run's outcome, and when: fehler (empty) or immer.
inline constexpr std::string_view SettingNotifyUrl = "notify_url";
inline constexpr std::string_view SettingNotifyOn = "notify_on";
// SFTP uploads trust the host keys of this file; empty: ~/.ssh/known_hosts.
inline constexpr std::string_view SettingUploadKnownHosts = "upload_known_hosts";

// Every setting, in the order the dialog reads and saves its fields, the main
// window applies them and "settings show" lists them: the dialog's nineteen,
// the time limits, the CSV and JSON exports', the gateway request's, the
// unattended runs' (export path, SMTP), then the added ones.
std::span<const TSettingRow> SettingTable();
const TSettingRow* FindSetting(std::string_view name); // null for an unknown name
bool IsPasswordSetting(std::string_view name);
// A yes/no setting's meaning: "0" is no, any other text yes, the empty text
// the row's default.
bool SettingIsOn(const TSettingRow& row, std::string_view stored);
// The text to store for a value typed by a user (a choice also by its label,
// any case); a value the row does not allow raises Error naming the allowed
// ones. The empty text is always allowed: it clears the setting.
std::string CheckedSettingText(const TSettingRow& row, std::string_view typed);
// A value is one line of settings.ini: CR, LF and NUL raise Error naming the
// setting (never showing the value, which may be a password).
void CheckSettingValue(std::string_view name, std::string_view text);
std::string AllowedSettingText(const TSettingRow& row); // "eine Portnummer von 1 bis 65535"

// Sealed passwords are there but the key that opens them is gone.
inline constexpr const char* MissingKeyMessage =
    "Die Schlüsseldatei fehlt; gespeicherte Kennwörter können nicht mehr gelesen "
    "werden. \"velquin-cli settings reset-passwords\" löscht sie; danach alle Kennwörter "
    "neu setzen."_cp1252;

std::filesystem::path SettingsFile();  // settings.ini in the configuration directory
std::filesystem::path SecretKeyFile(); // the sealing key beside it

// The value's text; the empty text when the file or value is missing. A
// sealed password comes back in clear; a password stored in clear comes back
// unchanged. A sealed value the key does not open raises Error, and so does
// a line of settings.ini longer than 64 KiB (naming it). The file is read
// once and read again only when it has changed since.
std::string ReadSetting(std::string_view keyPath, std::string_view name);
// Stores the text (a password sealed) in settings.ini, mode 0600, replacing
// the file atomically. A refused write raises Error, and so do a value
// CheckSettingValue refuses and a password
// while the key is missing but other sealed values are stored. A folder or
// key open to others is narrowed to 0700/0600 first, with a note on standard
// error.
void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text);
// Empties every sealed password so that all can be set again under a new
// key; returns the names emptied.
std::vector<std::string> ResetPasswords(std::string_view keyPath);

} // namespace velquin
