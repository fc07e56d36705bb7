// velquin-cli run --statement NAME|KEY --format F

#include "app/core/ExportFormats.h"
#include "app/core/FtpFetch.h"
#include "app/core/Statements.h"
#include "cli/Commands.h"
#include "cli/TerminalRun.h"

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace velquin::cli {

namespace {

struct RunArgs {
    std::string statement;
    std::string format;
    bool quiet = false;
};

// The key of the statement given by key or by name.
std::string FindStatement(const TStatementFile& file, const std::string& wanted) {
    for (const std::string& entry : file.Entries()) {
        const std::string key = TStatementFile::EntryKey(entry);
        if (key == wanted || entry.substr(key.size() + 1) == wanted) return key;
    }
    throw UsageError("Es gibt kein Statement \"" + wanted + "\" (velquin-cli statements list)");
}

// The run downloads into import/ and exports into export/; a folder that is
// missing or closed is said before the server is asked, with the way out.
void CheckFolderOf(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty()) return;
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        throw UsageError("Ordner " + folder + " fehlt \x96 mit mkdir " + folder + " anlegen");
    if (!std::filesystem::is_directory(status))
        throw UsageError(folder + " ist kein Ordner \x96 die Datei umbenennen und mit mkdir " +
                         folder + " den Ordner anlegen");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError("In den Ordner " + folder + " kann nicht geschrieben werden \x96 mit " +
                         "chmod u+rwx " + folder + " freigeben");
}

void Run(const RunArgs& a) {
    const int index = FindExportFormat(FromTerminal(a.format));
    if (index < 0) throw UsageError("Unbekanntes Format: " + FromTerminal(a.format));
    TStatementFile statements;
    const TStatementTexts texts =
        statements.Texts(FindStatement(statements, FromTerminal(a.statement)));
    CheckFolderOf(std::string(LocalResultFile));
    CheckFolderOf(ExportFormatTable()[static_cast<size_t>(index)].FileName);

    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    wf.FirstShow();
    wf.StatementChosen = wf.FormatChosen = true;
    wf.ExportIndex = index;
    wf.Run(texts);
    if (const int code = run.Finish(); code != ExitOk) throw ExitWith(code);
    PrintErrorLine("Exportdatei: " + wf.Components[index].FileName);
}

} // namespace

void AddRunCommand(CLI::App& app, TAction& chosen) {
    auto a = std::make_shared<RunArgs>();
    CLI::App* cmd = AddSubcommand(app, "run",
                                  "Ein Lauf: Statement an das Gateway, Ergebnis per FTP laden "
                                  "und exportieren (in den Ordnern import und export)");
    cmd->add_option("--statement", a->statement, "Name oder Schl\xFCssel des Statements")
        ->required()
        ->type_name("NAME");
    cmd->add_option("--format", a->format, "Exportformat: Name oder Nummer der Formatliste")
        ->required()
        ->type_name("FORMAT");
    cmd->add_flag("--quiet", a->quiet, "Ohne Fortschrittsbalken und Erfolgsmeldung");
    cmd->callback([&chosen, a] { chosen = [a] { Run(*a); }; });
}

} // namespace velquin::cli
