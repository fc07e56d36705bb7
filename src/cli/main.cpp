/*
 * Takes the program from its arguments to its exit code. The application is set up first, then the
 * commands are added, each with the shared action "chosen". After the parse the folder of --config
 * is checked and set, and only then does the action run. The exceptions caught on the way become
 * an exit code, mostly with a message.
 */
#include "app/core/ConfigDir.h"
#include "app/core/Secrets.h"
#include "app/core/Version.h"
#include "cli/Commands.h"
#include "cli/GermanCli.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace velquin;
using namespace velquin::cli;

namespace {

// Checks the folder named by --config before the command uses it: one that
// writes makes a missing folder, one that only reads needs it to be there.
void PrepareConfigDirectory(const std::string& option, const CLI::App& app) {
    const std::filesystem::path dir = option;
    const std::string shown = FromTerminal(option);
    std::error_code error;
    // With the error_code a failed lookup does not throw a filesystem exception, a type that none
    // of main's handlers names.
    const auto status = std::filesystem::status(dir, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        throw UsageError("--config " + shown + " ist eine Datei, kein Ordner");
    if (std::filesystem::exists(status)) return;
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty())
        command = command->get_subcommands().back();
    if (!WritesConfiguration(*command))
        throw UsageError("Der Konfigurationsordner " + shown +
                         " fehlt (--config); ein Befehl, der etwas speichert, legt ihn an");
    // The file name only gives the path a last component, so that the parent to be made is dir
    // itself.
    EnsureParentDirectory(dir / "settings.ini");
}

} // namespace

int main(int argc, char** argv) {
    KeepSecretsOutOfCoreDumps();
    CLI::App app{"Velquin: Abfragen des Web-Shops exportieren", "velquin-cli"};
    // CLI11 copies the formatter, failure text, option defaults, help flag and fallthrough into a
    // subcommand when it is created, so they are set before the commands are added.
    app.formatter(std::make_shared<TGermanFormatter>());
    app.failure_message(GermanFailureMessage);
    app.option_defaults()->group("Optionen");
    app.set_help_flag("-h,--help", "Zeigt diese Hilfe");
    app.set_version_flag("--version", kVersionText, "Zeigt die Version");
    std::string configDir;
    app.add_option("--config", configDir, "Konfigurationsverzeichnis (vor oder nach dem Befehl)")
        ->type_name("VERZ");
    // Options of the main command may also follow a subcommand.
    app.fallthrough();
    // Zero commands are allowed so that a bare call is no parse error but reaches the help below.
    app.require_subcommand(0, 1);

    TAction chosen;
    AddSettingsCommand(app, chosen);
    AddStatementsCommand(app, chosen);
    AddConvertCommand(app, chosen);
    AddRunCommand(app, chosen);
    AddScheduleCommand(app, chosen);
    AddLogCommand(app, chosen);

    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before the general one.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        PrintLine(app.help());
        return ExitOk;
    } catch (const CLI::CallForVersion& e) {
        PrintLine(e.what());
        return ExitOk;
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        app.exit(e, out, err);
        std::fputs(err.str().c_str(), stderr); // UTF-8 already
        return ExitUsage;
    }
    // Without a command the help is the answer and the run succeeds; a command that left no action
    // behind counts as wrong usage.
    if (!chosen) {
        PrintLine(app.help());
        return app.get_subcommands().empty() ? ExitOk : ExitUsage;
    }
    try {
        if (!configDir.empty()) {
            PrepareConfigDirectory(configDir, app);
            SetConfigDirectory(configDir);
        }
        chosen();
    } catch (const ExitWith& e) {
        return e.Code();
    } catch (const UsageError& e) {
        PrintErrorLine(std::string("velquin-cli: ") + e.what());
        return ExitUsage;
    } catch (const Error& e) {
        PrintErrorLine(std::string("Fehler: ") + e.what());
        return ExitFailure;
    }
    return ExitOk;
}
