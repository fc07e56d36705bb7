// velquin-cli settings show | set NAME [VALUE] | reset-passwords

#include "app/core/Secrets.h"
#include "app/core/Settings.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace velquin::cli {

namespace {

// Shows and changes the program's settings, with the setting table as the one source of names,
// help text and allowed values. A new value comes from the command line or from standard input, is
// checked against its table row and only then written. Passwords take a narrower path: they are
// read from standard input alone, without echo on a terminal, and shown masked. An unknown name
// ends in a usage error that lists the valid ones, and set looks the name up before it asks for a
// value.
const TSettingRow& KnownSetting(const std::string& name) {
    if (const TSettingRow* row = FindSetting(name)) return *row;
    std::string names;
    for (const TSettingRow& row : SettingTable())
        names += (names.empty() ? "" : ", ") + std::string(row.Name);
    // Messages are Windows-1252, written as hex escapes. Such an escape runs on through following
    // hex digits, so a letter from a to f directly after one needs a split literal.
    throw UsageError("Unbekannte Einstellung: " + name + " \x96 g\xFCltig sind: " + names);
}

// One line of standard input; typed without echo when it is a password.
std::string ReadValue(const std::string& name) {
    // The prompt appears only on a terminal; piped input is read silently.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    // The order of the tests matters: hide is true only once saved holds the real terminal state,
    // which is what gets restored later.
    const bool hide = terminal && IsPasswordSetting(name) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) std::cerr << Cp1252ToUtf8("Wert f\xFCr " + name + ": ") << std::flush;
    if (hide) {
        // Only ECHO is cleared, so line editing such as backspace still works.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // Declared after the string and so destroyed before it, while there is still something to
    // wipe.
    const TWipeAtScopeEnd wipeLine(line);
    std::getline(std::cin, line);
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the line break is supplied here.
        std::cerr << "\n";
    }
    // Tested after echo is back on. End of input is no error here and yields an empty value, which
    // the caller's check then judges.
    if (std::cin.bad()) throw UsageError("Der Wert kann nicht gelesen werden");
    // Input with Windows line ends: "abc\r\n" arrives as "abc\r" and becomes "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return FromTerminal(line);
}

void Show() {
    for (const TSettingRow& row : SettingTable()) {
        std::string value = ReadSetting(SettingsKey, row.Name);
        // A fixed mask hides the length too; an empty password stays empty, so one can see that
        // none is set.
        if (row.Kind == TSettingKind::Password && !value.empty()) value = "********";
        PrintLine(std::string(row.Name) + "=" + value);
    }
}

} // namespace

void AddSettingsCommand(CLI::App& app, TAction& chosen) {
    CLI::App* settings = AddSubcommand(app, "settings", "Einstellungen zeigen und \xE4ndern");
    settings->require_subcommand(1);

    CLI::App* show =
        AddSubcommand(*settings, "show", "Zeigt alle Einstellungen (Kennw\xF6rter verdeckt)");
    show->callback([&chosen] { chosen = Show; });

    CLI::App* set = WritingConfiguration(AddSubcommand(*settings, "set",
                                                       "Setzt eine Einstellung; ohne WERT wird "
                                                       "er von der Standardeingabe gelesen"));
    struct Args {
        std::string name, value;
        // Its count tells a WERT given as "" from one left out, which the string alone cannot.
        CLI::Option* valueOption = nullptr;
    };
    auto args = std::make_shared<Args>();
    set->add_option("NAME", args->name, "Name der Einstellung, z. B. web_host")->required();
    std::string footer = "Einstellungen:";
    // Names are padded to 18 columns: web_host has 8 characters and gets 10 blanks.
    for (const TSettingRow& row : SettingTable())
        footer += fmt::format("\n  {:<18}{}", row.Name, AllowedSettingText(row));
    set->footer(footer);
    args->valueOption = set->add_option("WERT", args->value, "Der neue Wert");
    set->callback([&chosen, args] {
        chosen = [args] {
            const std::string name = FromTerminal(args->name);
            const TSettingRow& row = KnownSetting(name);
            // A password on the command line would stay in the shell's history.
            if (IsPasswordSetting(name) && args->valueOption->count())
                throw UsageError("Kennw\xF6rter werden nur von der Standardeingabe gelesen: "
                                 "velquin-cli settings set " +
                                 name + " ohne WERT aufrufen");
            std::string text =
                args->valueOption->count() ? FromTerminal(args->value) : ReadValue(name);
            const TWipeAtScopeEnd wipeText(text);
            // Declared outside the try block so that it can be both written and wiped after the
            // check.
            std::string stored;
            const TWipeAtScopeEnd wipeStored(stored);
            try {
                stored = CheckedSettingText(row, text);
            } catch (const Error& e) {
                throw UsageError(e.what());
            }
            // Reached only with a checked value, so a refused one leaves the old setting in place.
            WriteSetting(SettingsKey, name, stored);
        };
    });

    CLI::App* reset = WritingConfiguration(
        AddSubcommand(*settings, "reset-passwords",
                      "L\xF6scht die versiegelten Kennw\xF6rter, damit sie nach "
                      "dem Verlust der Schl\xFCsseldatei neu gesetzt werden "
                      "k\xF6nnen"));
    // Prints the name of each password setting that ResetPasswords reports back.
    reset->callback([&chosen] {
        chosen = [] {
            for (const std::string& name : ResetPasswords(SettingsKey))
                PrintLine(name + " gel\xF6scht");
        };
    });
}

} // namespace velquin::cli
