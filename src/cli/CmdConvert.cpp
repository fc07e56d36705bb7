// velquin-cli convert [options] INPUT.csv

#include "app/core/ExportFormats.h"
#include "cli/Commands.h"
#include "cli/TerminalRun.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace velquin::cli {

namespace {

struct ConvertArgs {
    std::string input;
    std::string format = "txt";
    int fields = -1;
    std::string output;
    bool title = false, noTitle = false;
    std::vector<std::string> header, footer;
    TTarvexLayout layout = elColumnar;
    bool layoutGiven = false;
    int rowsPerFile = -1;
    TCharacterSet charset = csANSI_WINDOWS;
    bool charsetGiven = false;
    std::string generator;
    bool merge = false, blankIfZero = false, quiet = false;
};

std::string FormatList() {
    std::string list = "Formate (Name oder Nummer):";
    for (int i = 0; i < kExportFormatCount; ++i) {
        const auto& f = ExportFormatTable()[static_cast<size_t>(i)];
        list += "\n  " + std::to_string(i) + (i < 10 ? "  " : " ") + f.Key +
                std::string(11 - std::string(f.Key).size(), ' ') + f.EntryText;
    }
    return list;
}

// The number of values in the file's first line, read as the CSV reader does.
int ValuesInFirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("Die Datei " + path + " kann nicht gelesen werden (" +
                         SystemErrorText(errno) + ")");
    std::string line;
    std::getline(in, line);
    if (const auto eof = line.find('\x1A'); eof != std::string::npos) line.erase(eof);
    std::erase(line, '\r');
    if (line.empty() && in.eof())
        throw UsageError("Die Datei " + path +
                         " ist leer; geben Sie die Zahl der Felder mit --fields an");
    return static_cast<int>(TPgCSV::CountItems(line, "\",\""));
}

// The default export file: the input's name with the extension of the
// format's file, beside the input, so a converter run needs no folders of
// its own.
std::string OutputBesideInput(const std::string& input, const std::string& formatFile) {
    std::filesystem::path out(input);
    out.replace_extension(LowerCase(std::filesystem::path(formatFile).extension().string()));
    if (out.lexically_normal() == std::filesystem::path(input).lexically_normal())
        throw UsageError("Die Exportdatei w\xE4re die Eingabedatei " + FromTerminal(input) +
                         "; geben Sie mit --output eine andere an");
    return out.string();
}

void Convert(const ConvertArgs& a) {
    const int index = FindExportFormat(FromTerminal(a.format));
    if (index < 0) throw UsageError("Unbekanntes Format: " + FromTerminal(a.format));
    const std::string input = a.input;
    const int fields = a.fields >= 0 ? a.fields : ValuesInFirstLine(input);

    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    wf.ExportIndex = index;
    TTarvexBaseComponent& c = wf.Components[index];
    c.FileName = a.output.empty() ? OutputBesideInput(input, c.FileName) : a.output;
    if (a.title) c.AddTitle = true;
    if (a.noTitle) c.AddTitle = false;
    for (const auto& line : a.header)
        c.Header.Add(FromTerminal(line));
    for (const auto& line : a.footer)
        c.Footer.Add(FromTerminal(line));
    if (a.layoutGiven) c.Layout = a.layout;
    if (a.rowsPerFile >= 0) c.RowsPerFile = a.rowsPerFile;
    if (a.charsetGiven) c.CharacterSet = a.charset;
    if (!a.generator.empty()) wf.Components.GeneratorOverride = FromTerminal(a.generator);
    if (a.merge) c.Options.Include(soMergeData);
    if (a.blankIfZero) c.BlankIfZero = true;
    try {
        wf.Load(fields, input);
    } catch (const Error& e) {
        // The file could not be read into the table; nothing was exported.
        throw UsageError(e.what());
    }
    if (const int code = run.Finish(); code != ExitOk) throw ExitWith(code);
}

} // namespace

void AddConvertCommand(CLI::App& app, TAction& chosen) {
    auto a = std::make_shared<ConvertArgs>();
    CLI::App* cmd =
        AddSubcommand(app, "convert",
                      "L\xE4"
                      "dt eine CSV-Datei in der Form des Gateways und exportiert sie wie ein Lauf");
    cmd->footer(FormatList());
    cmd->add_option("INPUT", a->input, "Die CSV-Datei")->required()->type_name("DATEI");
    cmd->add_option("--format", a->format, "Exportformat (Vorgabe: txt)")->type_name("FORMAT");
    cmd->add_option("--fields", a->fields,
                    "Zahl der Felder (Vorgabe: die Werte der ersten Zeile; n\xF6tig f\xFCr eine "
                    "leere Datei)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--output", a->output,
                    "Exportdatei (Vorgabe: neben der Eingabedatei, mit der Endung des "
                    "Formats, z. B. daten.pdf)")
        ->type_name("PFAD");
    auto* title = cmd->add_flag("--title", a->title, "Mit Titelzeile der Spaltennamen");
    cmd->add_flag("--no-title", a->noTitle, "Ohne Titelzeile")->excludes(title);
    cmd->add_option("--header", a->header, "Kopfzeile (mehrfach m\xF6glich)")->type_name("TEXT");
    cmd->add_option("--footer", a->footer, "Fu\xDFzeile (mehrfach m\xF6glich)")->type_name("TEXT");
    const std::map<std::string, TTarvexLayout> layouts = {
        {"columnar", elColumnar}, {"reversed", elReversedColumnar}, {"tabular", elTabularForm}};
    cmd->add_option("--layout", a->layout, "Anordnung: columnar, reversed oder tabular")
        ->transform(CLI::CheckedTransformer(layouts))
        ->type_name("LAYOUT")
        ->each([a](const std::string&) { a->layoutGiven = true; });
    cmd->add_option("--rows-per-file", a->rowsPerFile, "Neue Datei alle N Datens\xE4tze")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    const std::map<std::string, TCharacterSet> charsets = {{"ansi", csANSI_WINDOWS},
                                                           {"oem", csASCII_MSDOS}};
    cmd->add_option("--charset", a->charset, "Zeichensatz: ansi oder oem")
        ->transform(CLI::CheckedTransformer(charsets))
        ->type_name("SATZ")
        ->each([a](const std::string&) { a->charsetGiven = true; });
    cmd->add_option("--generator", a->generator, "Generatortext der Exportdatei")
        ->type_name("TEXT");
    cmd->add_flag("--merge", a->merge,
                  "An eine vorhandene Datei anh\xE4ngen, wo das Format es erlaubt");
    cmd->add_flag("--blank-if-zero", a->blankIfZero, "Null-Werte leer schreiben");
    cmd->add_flag("--quiet", a->quiet,
                  "Ohne Fortschrittsbalken und Erfolgsmeldung (Fehler werden immer gemeldet)");
    cmd->callback([&chosen, a] { chosen = [a] { Convert(*a); }; });
}

} // namespace velquin::cli
