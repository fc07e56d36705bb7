// velquin-cli settings show | set NAME [VALUE] | reset-passwords

#include "app/core/ClientSettings.h"
#include "app/core/ExportFormats.h"
#include "app/core/Secrets.h"
#include "app/core/Settings.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace velquin::cli {

namespace {

bool IsTimeLimit(std::string_view name) {
    return std::find(TimeLimitSettings.begin(), TimeLimitSettings.end(), name) !=
           TimeLimitSettings.end();
}

bool IsKnownSetting(std::string_view name) {
    return IsTimeLimit(name) ||
           std::find(ExportSettings.begin(), ExportSettings.end(), name) != ExportSettings.end() ||
           std::find(GatewayRequestSettings.begin(), GatewayRequestSettings.end(), name) !=
               GatewayRequestSettings.end() ||
           std::find(SettingNames.begin(), SettingNames.end(), name) != SettingNames.end() ||
           std::find(DeliverySettingNames.begin(), DeliverySettingNames.end(), name) !=
               DeliverySettingNames.end();
}

// One line of standard input; typed without echo when it is a password.
std::string ReadValue(const std::string& name) {
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    const bool hide = terminal && IsPasswordSetting(name) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) std::cerr << Cp1252ToUtf8("Wert für "_cp1252 + name + ": ") << std::flush;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const TWipeAtScopeEnd wipeLine(line);
    std::getline(std::cin, line);
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (std::cin.bad()) throw UsageError("Der Wert kann nicht gelesen werden");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return FromTerminal(line);
}

// Values the clients convert to numbers are checked here already.
void CheckValue(const std::string& name, const std::string& value) {
    int n = 0;
    const bool numeric = name == "web_proxy_port" || name == "ftp_proxy_port" || IsTimeLimit(name);
    if (numeric && !value.empty() && !TryStrToInt(value, n))
        throw UsageError("'" + value + "' ist kein gültiger Integerwert"_cp1252);
    if (name == SettingWebMethod && !value.empty() && LowerCase(value) != "get" &&
        LowerCase(value) != "post")
        throw UsageError("web_method ist POST (Vorgabe) oder GET");
    if (name == "ftp_proxy_type" && !value.empty() && value != "-1" &&
        !FtpProxyTypeOfSetting(value)) {
        std::string list;
        for (size_t i = 0; i < FtpProxyTypeEntries.size(); ++i)
            list += (i ? ", " : "") + IntToStr(static_cast<int>(i)) + " " +
                    FtpProxyTypeEntries[i].Entry;
        throw UsageError("ftp_proxy_type ist -1 (keiner) oder einer von: " + list);
    }
    if (value.empty()) return;
    if (name == SettingCsvSeparator && !CsvSeparatorOfText(value))
        throw UsageError(
            "csv_separator ist ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252);
    if (name == SettingCsvEncoding && !EncodingOfText(value))
        throw UsageError("csv_encoding ist utf8 oder ansi");
    if (name == SettingJsonLines && !JsonLinesOfText(value))
        throw UsageError("json_lines ist 0 oder 1");
}

void Show() {
    auto show = [](std::string_view name) {
        std::string value = ReadSetting(SettingsKey, name);
        if (IsPasswordSetting(name) && !value.empty()) value = "********";
        PrintLine(std::string(name) + "=" + value);
    };
    for (std::string_view name : SettingNames)
        show(name);
    for (std::string_view name : TimeLimitSettings)
        show(name);
    for (std::string_view name : ExportSettings)
        show(name);
    for (std::string_view name : GatewayRequestSettings)
        show(name);
    for (std::string_view name : DeliverySettingNames)
        show(name);
}

} // namespace

void AddSettingsCommand(CLI::App& app, TAction& chosen) {
    CLI::App* settings = AddSubcommand(app, "settings", "Einstellungen zeigen und ändern"_cp1252);
    settings->require_subcommand(1);

    CLI::App* show =
        AddSubcommand(*settings, "show", "Zeigt alle Einstellungen (Kennwörter verdeckt)"_cp1252);
    show->callback([&chosen] { chosen = Show; });

    CLI::App* set = AddSubcommand(*settings, "set",
                                  "Setzt eine Einstellung; ohne WERT wird er von der "
                                  "Standardeingabe gelesen");
    struct Args {
        std::string name, value;
        CLI::Option* valueOption = nullptr;
    };
    auto args = std::make_shared<Args>();
    set->add_option("NAME", args->name, "Name der Einstellung, z. B. web_host")->required();
    args->valueOption = set->add_option("WERT", args->value, "Der neue Wert");
    set->callback([&chosen, args] {
        chosen = [args] {
            const std::string& name = args->name;
            if (!IsKnownSetting(name))
                throw UsageError("Unbekannte Einstellung: " + FromTerminal(name));
            // A password on the command line would stay in the shell's history.
            if (IsPasswordSetting(name) && args->valueOption->count())
                throw UsageError("Kennwörter werden nur von der Standardeingabe gelesen: "
                                 "velquin-cli settings set "_cp1252 +
                                 name + " ohne WERT aufrufen");
            std::string text =
                args->valueOption->count() ? FromTerminal(args->value) : ReadValue(name);
            const TWipeAtScopeEnd wipeText(text);
            CheckValue(name, text);
            WriteSetting(SettingsKey, name, text);
        };
    });

    CLI::App* reset = AddSubcommand(*settings, "reset-passwords",
                                    "Löscht die versiegelten Kennwörter, damit sie nach "
                                    "dem Verlust der Schlüsseldatei neu gesetzt werden "
                                    "können"_cp1252);
    reset->callback([&chosen] {
        chosen = [] {
            for (const std::string& name : ResetPasswords(SettingsKey))
                PrintLine(name + " gelöscht"_cp1252);
        };
    });
}

} // namespace velquin::cli
