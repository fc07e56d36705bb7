// velquin-cli convert [options] INPUT.csv

#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2PDF.h"
#include "cli/Commands.h"
#include "cli/GermanCli.h"
#include "cli/TerminalRun.h"
#include "csvimport/TextLineReader.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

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
    bool merge = false, blankIfZero = false, quiet = false, strict = false;
    std::string csvSeparator;
    TTarvexEncoding csvEncoding = enUTF8;
    bool csvEncodingGiven = false;
    bool jsonLines = false;
    TPdfPaper pdfPaper = ppScreen; // ppScreen: not given
    bool names = false;
    std::string types;
};

} // namespace

std::string FormatList() {
    std::string list = "Formate (Name oder Nummer):";
    const auto formats = ExportFormatTable();
    for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
        const auto& f = formats[static_cast<size_t>(i)];
        list += "\n  " + std::to_string(i) + (i < 10 ? "  " : " ") + f.Key +
                std::string(11 - std::string(f.Key).size(), ' ') + f.EntryText;
    }
    return list;
}

namespace {

// Between two values of the reader's lines.
constexpr std::string_view kValueSeparator = "\",\"";

// The input's first line, read before the table is made: its values give the
// table's width and, with --names, the column names.
struct FirstLine {
    int values = -1; // -1 for an empty file
    std::string text;
};

FirstLine ReadFirstLine(const std::string& path) {
    std::optional<TTextLineReader> file;
    try {
        file.emplace(path, 64 * 1024);
    } catch (const Error&) {
        throw UsageError("Die Datei " + path + " kann nicht gelesen werden (" +
                         SystemErrorText(errno) + ")");
    }
    FirstLine first;
    std::string_view line;
    if (file->ReadLine(line)) {
        first.values = static_cast<int>(TPgCSV::CountItems(line, kValueSeparator));
        first.text = line;
    }
    return first;
}

// Lines that cannot be what the user meant, noted while the reader loads them
// (so the file is read once): a line with another number of values than the
// first, NUL bytes. Strict makes the first of them the error that ends the
// run before anything is exported.
class InputCheck {
public:
    InputCheck(const std::string& input, int firstValues, bool strict)
        : input_(input), firstValues_(firstValues), strict_(strict) {}

    void Line(int number, std::string_view text, std::size_t items, std::size_t count) {
        // Beyond the reader's count of values only a count of their own tells.
        const int values = static_cast<int>(
            items <= count ? items : TPgCSV::CountItems(text, kValueSeparator));
        if (!nul_ && text.find('\0') != std::string_view::npos) {
            nul_ = true;
            Doubt(fmt::format("Zeile {} enthält NUL-Bytes; die Datei ist wohl keine "
                              "Textdatei."_cp1252,
                              number));
        }
        if (values != firstValues_ && ++ragged_ <= kShown)
            Doubt(fmt::format("Zeile {} hat {} Werte, die erste Zeile {}.", number, values,
                              firstValues_));
    }

    // The warnings, once the whole file is read.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> warnings = doubts_;
        if (ragged_ > kShown)
            warnings.push_back(fmt::format("Dazu {} weitere Zeilen mit einer anderen Zahl von "
                                           "Werten.",
                                           ragged_ - kShown));
        for (auto& warning : warnings)
            warning = "Warnung: " + input_ + ": " + warning;
        return warnings;
    }

private:
    static constexpr std::size_t kShown = 5; // ragged lines named one by one

    void Doubt(std::string doubt) {
        if (strict_) throw UsageError(input_ + ": " + doubt);
        doubts_.push_back(std::move(doubt));
    }

    std::string input_;
    int firstValues_;
    bool strict_;
    bool nul_ = false;
    std::size_t ragged_ = 0;
    std::vector<std::string> doubts_;
};

// The default export file: the input's name with the extension of the
// format's file, beside the input, so a converter run needs no folders of
// its own.
std::string OutputBesideInput(const std::string& input, const std::string& formatFile) {
    std::filesystem::path out(input);
    out.replace_extension(LowerCase(std::filesystem::path(formatFile).extension().string()));
    if (out.lexically_normal() == std::filesystem::path(input).lexically_normal())
        throw UsageError("Die Exportdatei wäre die Eingabedatei "_cp1252 + FromTerminal(input) +
                         "; geben Sie mit --output eine andere an");
    return out.string();
}

// The columns --types gives: the gateway's description file when the text
// names a file, else a comma list of types.
std::vector<TResultColumn> TypedColumns(const std::string& types) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(types, ec)) return ParseTypeList(FromTerminal(types));
    return ReadColumnDescription(types);
}

// The result columns of --names and --types; none without them. Names come
// from the first line (which then holds no record), types from --types;
// without --types every column is text.
std::vector<TResultColumn> ResultColumnsOf(const ConvertArgs& a, const FirstLine& first,
                                           int fields, const TPgCSV& reader) {
    std::vector<TResultColumn> columns;
    if (!a.types.empty()) {
        try {
            columns = TypedColumns(a.types);
        } catch (const Error& e) {
            throw UsageError(std::string("--types: ") + e.what());
        }
    }
    if (!a.names) return columns;
    if (columns.empty()) columns.assign(static_cast<std::size_t>(fields), {"", "text"});
    std::vector<std::string_view> names;
    reader.SplitLine(first.text, columns.size(), names);
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].Name = names[i];
    return columns;
}

void Convert(const ConvertArgs& a) {
    const int index = FormatFromCommandLine(a.format);
    const std::string input = a.input;
    const FirstLine first = ReadFirstLine(input);
    if (a.fields < 0 && first.values < 0)
        throw UsageError("Die Datei " + input +
                         " ist leer; geben Sie die Zahl der Felder mit --fields an");
    const int fields = a.fields >= 0 ? a.fields : first.values;

    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    InputCheck check(input, first.values, a.strict);
    const auto count = static_cast<std::size_t>(std::max(fields, 0));
    wf.PgCSV.OnReadLine = [&check, count](TPgCSV&, int line, std::string_view text,
                                          std::size_t items) {
        check.Line(line, text, items, count);
    };
    // Before the table closes, which starts the export.
    wf.PgCSV.AfterExport = [&check, &a](TPgCSV&) {
        if (a.quiet) return;
        for (const auto& warning : check.Warnings())
            PrintErrorLine(warning);
    };
    wf.Columns = ResultColumnsOf(a, first, fields, wf.PgCSV);
    wf.ResultName = std::filesystem::path(input).stem().string();
    wf.DocumentTitle = FromTerminal(std::filesystem::path(input).filename().string());
    if (a.names) wf.PgCSV.SkipLines = 1;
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
    if (!a.csvSeparator.empty()) {
        const auto separator = CsvSeparatorOfText(FromTerminal(a.csvSeparator));
        if (!separator)
            throw UsageError(
                "--csv-separator ist ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252);
        wf.Components["csv"].Separator = *separator;
    }
    if (a.csvEncodingGiven) wf.Components["csv"].Encoding = a.csvEncoding;
    if (a.jsonLines) wf.Components["json"].JSONLines = true;
    if (a.pdfPaper != ppScreen) dynamic_cast<TTarvexToPDF&>(wf.Components["pdf"]).Paper = a.pdfPaper;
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
    CLI::App* cmd = AddSubcommand(
        app, "convert",
        "Lädt eine CSV-Datei in der Form des Gateways und exportiert sie wie ein Lauf"_cp1252);
    cmd->footer(FormatList());
    cmd->add_option("EINGABE", a->input, "Die CSV-Datei")->required()->type_name("DATEI");
    cmd->add_option("--format", a->format, "Exportformat (Vorgabe: txt)")->type_name("FORMAT");
    cmd->add_option("--fields", a->fields,
                    "Zahl der Felder (Vorgabe: die Werte der ersten Zeile; nötig für eine "
                    "leere Datei)"_cp1252)
        ->type_name("N")
        ->check(NonNegativeNumber());
    cmd->add_option("--output", a->output,
                    "Exportdatei (Vorgabe: neben der Eingabedatei, mit der Endung des "
                    "Formats, z. B. daten.pdf)")
        ->type_name("PFAD");
    auto* title = cmd->add_flag("--title", a->title, "Mit Titelzeile der Spaltennamen");
    auto* noTitle = cmd->add_flag("--no-title", a->noTitle, "Ohne Titelzeile")->excludes(title);
    auto* names = cmd->add_flag("--names", a->names,
                                "Die erste Zeile enthält die Spaltennamen: sie werden "_cp1252
                                "Feldnamen und Titelzeile");
    auto* types =
        cmd->add_option("--types", a->types,
                        "Spaltentypen: die Spaltenbeschreibung des Gateways (eine Datei) oder "
                        "eine Liste wie int,text,decimal(10,2),date; Werte in MySQLs Form "
                        "(1904.84, 2024-01-31), leere Werte sind NULL")
            ->type_name("DATEI|LISTE");
    noTitle->excludes(names)->excludes(types);
    cmd->add_option("--header", a->header, "Kopfzeile (mehrfach möglich)"_cp1252)
        ->type_name("TEXT");
    cmd->add_option("--footer", a->footer, "Fußzeile (mehrfach möglich)"_cp1252)->type_name("TEXT");
    const std::map<std::string, TTarvexLayout> layouts = {
        {"columnar", elColumnar}, {"reversed", elReversedColumnar}, {"tabular", elTabularForm}};
    cmd->add_option("--layout", a->layout, "Anordnung: columnar, reversed oder tabular")
        ->transform(OneOf(layouts))
        ->type_name("LAYOUT")
        ->each([a](const std::string&) { a->layoutGiven = true; });
    cmd->add_option("--rows-per-file", a->rowsPerFile, "Neue Datei alle N Datensätze"_cp1252)
        ->type_name("N")
        ->check(NonNegativeNumber());
    const std::map<std::string, TCharacterSet> charsets = {{"ansi", csANSI_WINDOWS},
                                                           {"oem", csASCII_MSDOS}};
    cmd->add_option("--charset", a->charset, "Zeichensatz: ansi oder oem")
        ->transform(OneOf(charsets))
        ->type_name("SATZ")
        ->each([a](const std::string&) { a->charsetGiven = true; });
    cmd->add_option("--generator", a->generator, "Generatortext der Exportdatei")
        ->type_name("TEXT");
    cmd->add_flag("--merge", a->merge,
                  "An eine vorhandene Datei anhängen, wo das Format es erlaubt"_cp1252);
    cmd->add_flag("--blank-if-zero", a->blankIfZero, "Null-Werte leer schreiben");
    cmd->add_option("--csv-separator", a->csvSeparator,
                    "Trennzeichen des CSV-Exports (Vorgabe: ;), z. B. , oder tab")
        ->type_name("ZEICHEN");
    const std::map<std::string, TTarvexEncoding> encodings = {{"utf8", enUTF8}, {"ansi", enANSI}};
    cmd->add_option("--csv-encoding", a->csvEncoding,
                    "Kodierung des CSV-Exports: utf8 (mit BOM, Vorgabe) oder ansi (Windows-1252)")
        ->transform(OneOf(encodings))
        ->type_name("KODIERUNG")
        ->each([a](const std::string&) { a->csvEncodingGiven = true; });
    cmd->add_flag("--json-lines", a->jsonLines,
                  "JSON-Export als JSON Lines: ein Objekt je Zeile statt eines Arrays");
    const std::map<std::string, TPdfPaper> papers = {
        {"a4", ppA4}, {"a4-quer", ppA4Landscape}, {"letter", ppLetter}};
    cmd->add_option("--pdf-paper", a->pdfPaper,
                    "PDF für Papier: a4 (hoch, quer wenn die Spalten es brauchen), a4-quer oder "_cp1252
                    "letter; mit Titel, Datum, Seitenzahlen und der Titelzeile auf jeder Seite "
                    "(Vorgabe: eine Seite für den Bildschirm)"_cp1252)
        ->transform(OneOf(papers))
        ->type_name("PAPIER");
    cmd->add_flag("--strict", a->strict,
                  "Zeilen mit einer anderen Zahl von Werten als die erste und Nicht-Text "
                  "(NUL-Bytes) sind Fehler statt Warnungen");
    cmd->add_flag(
        "--quiet", a->quiet,
        "Ohne Fortschrittsbalken, Warnungen und Erfolgsmeldung (Fehler werden immer gemeldet)");
    cmd->callback([&chosen, a] { chosen = [a] { Convert(*a); }; });
}

} // namespace velquin::cli
