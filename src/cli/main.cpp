#include "app/core/ConfigDir.h"
#include "app/core/Secrets.h"
#include "app/core/Version.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cstdio>
#include <regex>

using namespace velquin;
using namespace velquin::cli;

namespace {

void UseGermanLabels(CLI::App& app) {
    auto f = app.get_formatter();
    f->label("Usage", "Aufruf");
    f->label("OPTIONS", "OPTIONEN");
    f->label("SUBCOMMAND", "BEFEHL");
    f->label("SUBCOMMANDS", "BEFEHLE");
    f->label("Positionals", "Argumente");
    f->label("REQUIRED", "Pflicht");
    f->label("TEXT", "TEXT");
    app.option_defaults()->group("Optionen");
}

// CLI11's English parse errors in German.
std::string GermanParseError(const CLI::ParseError& e) {
    std::string what = FromTerminal(e.what());
    std::smatch m;
    if (what == "A subcommand is required") return "Es fehlt der Befehl";
    if (std::regex_match(what, m, std::regex("(.*) is required"))) return "Es fehlt " + m[1].str();
    if (std::regex_match(what, m,
                         std::regex("The following arguments? (were|was) not expected: (.*)")))
        return "Unerwartete Angabe: " + m[2].str();
    if (std::regex_match(what, m, std::regex("(.*): \\d+ required .* missing")))
        return "Es fehlt der Wert zu " + m[1].str();
    return "Ungültiger Aufruf ("_cp1252 + what + ")";
}

} // namespace

int main(int argc, char** argv) {
    KeepSecretsOutOfCoreDumps();
    CLI::App app{"Velquin: Abfragen des Web-Shops exportieren", "velquin-cli"};
    UseGermanLabels(app);
    app.set_help_flag("-h,--help", "Zeigt diese Hilfe");
    app.set_version_flag("--version", kVersionText, "Zeigt die Version");
    std::string configDir;
    app.add_option("--config", configDir, "Konfigurationsverzeichnis (vor oder nach dem Befehl)")
        ->type_name("VERZ");
    // Options of the main command may also follow a subcommand.
    app.fallthrough();
    app.require_subcommand(0, 1);

    TAction chosen;
    AddSettingsCommand(app, chosen);
    AddStatementsCommand(app, chosen);
    AddConvertCommand(app, chosen);
    AddRunCommand(app, chosen);
    AddScheduleCommand(app, chosen);
    AddLogCommand(app, chosen);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        PrintLine(app.help());
        return ExitOk;
    } catch (const CLI::CallForVersion& e) {
        PrintLine(e.what());
        return ExitOk;
    } catch (const CLI::ParseError& e) {
        PrintErrorLine("velquin-cli: " + GermanParseError(e));
        PrintErrorLine("Hilfe: velquin-cli --help");
        return ExitUsage;
    }
    if (!chosen) {
        PrintLine(app.help());
        return app.get_subcommands().empty() ? ExitOk : ExitUsage;
    }
    if (!configDir.empty()) SetConfigDirectory(configDir);
    try {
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
