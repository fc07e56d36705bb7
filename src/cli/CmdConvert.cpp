// velquin-cli convert [options] INPUT.csv

#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2PDF.h"
#include "cli/Commands.h"
#include "cli/GermanCli.h"
#include "cli/TerminalRun.h"
#include "csvimport/CsvDialect.h"
#include "csvimport/TextLineReader.h"
#include "csvimport/ValueForms.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin::cli {

namespace {

// The command line as parsed. A default that no user can choose also means "not given": -1, an
// empty text, ppScreen. Where the default is a valid choice too, as with layout, a separate flag
// records that the option was used, so Convert can leave the component's own setting alone.
struct ConvertArgs {
    std::string input;
    std::string format = "txt";
    // -1 takes the number of values in the first record; 0 is a count the user may give.
    int fields = -1;
    std::string output;
    // Two flags for three states: with neither set, the format component keeps its own title
    // setting.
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
    std::string inputForm = "auto"; // gateway, csv or auto
    std::string separator;          // of the input; empty: detected
    std::string encoding = "auto";  // of the input: utf8, ansi or auto
    bool decimalComma = false;
};

} // namespace

std::string FormatList() {
    std::string list = "Formate (Name oder Nummer):";
    const auto formats = ExportFormatTable();
    for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
        const auto& f = formats[static_cast<size_t>(i)];
        // Numbers are padded to three columns and keys to eleven, so "csv" is followed by 8
        // spaces. A key must not be longer than 11 characters: the unsigned subtraction would wrap
        // round to a huge length.
        list += "\n  " + std::to_string(i) + (i < 10 ? "  " : " ") + f.Key +
                std::string(11 - std::string(f.Key).size(), ' ') + f.EntryText;
    }
    return list;
}

namespace {

// Between two values of the gateway's lines.
constexpr std::string_view kValueSeparator = "\",\"";

// A pipe may take fewer bytes than offered: if 60 of 100 are taken, the next round offers the
// remaining 40. On a failed write, errno still holds the reason for the caller's message.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // Interrupted by a signal before anything was written; the same bytes are offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The input, open: a regular file as it is; standard input ("-") and other
// streams (a pipe, a FIFO) are copied to a temporary file first, as the file
// is read more than once (its dialect, the types, the load) and mapped.
class InputFile {
public:
    // Leaves fd_ on something that can be read repeatedly and is owned by this object. If the
    // constructor throws, the destructor does not run, so each failing path closes what it has
    // opened.
    explicit InputFile(const std::string& argument) {
        if (argument == "-") {
            // Set before Spool, whose error messages use the name.
            name_ = "Standardeingabe";
            fd_ = Spool(STDIN_FILENO);
            return;
        }
        name_ = FromTerminal(argument);
        const int fd = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw UsageError("Die Datei " + name_ + " kann nicht gelesen werden (" +
                             SystemErrorText(errno) + ")");
        // Zeroed, so that after a failed fstat the folder test below is false and the message
        // gives the system error instead.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            // Saved at once, because close may change errno.
            const int error = errno;
            ::close(fd);
            if (S_ISDIR(st.st_mode))
                throw UsageError(name_ + " ist ein Ordner, keine Datei; geben Sie eine "
                                         "CSV-Datei an");
            throw UsageError("Die Datei " + name_ + " kann nicht gelesen werden (" +
                             SystemErrorText(error) + ")");
        }
        if (S_ISREG(st.st_mode)) {
            fd_ = fd;
            return;
        }
        // For a pipe or FIFO only the copy is kept; the original descriptor is closed whether
        // copying succeeds or throws.
        try {
            fd_ = Spool(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { ::close(fd_); }

    // The input in messages (Windows-1252).
    const std::string& Name() const { return name_; }
    int Fd() const { return fd_; }

private:
    // A copy of the stream in a temporary file that is gone once closed.
    int Spool(int from) const {
        // mkostemp writes the final name over the X characters, so it needs a string of its own
        // that can be changed. The name is removed straight after opening; the data lives on until
        // the descriptor is closed, even if the program ends abruptly.
        std::string path =
            (std::filesystem::temp_directory_path() / "velquin-eingabe-XXXXXX").string();
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            throw UsageError("Die Eingabe " + name_ + " kann nicht zwischengespeichert werden (" +
                             SystemErrorText(errno) + ")");
        ::unlink(path.c_str());
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(from, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // The end of the stream. The descriptor stands at the end of the copy now, so a reader
            // must not count on starting at offset 0.
            if (n == 0) return fd;
            // Reading and storing share one exit: n below 0 means the source failed, else it was
            // the write to the copy, and the message says which.
            if (n < 0 || !WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                const int error = errno;
                ::close(fd);
                throw UsageError("Die Eingabe " + name_ + " kann nicht " +
                                 (n < 0 ? "gelesen" : "zwischengespeichert") + " werden (" +
                                 SystemErrorText(error) + ")");
            }
        }
    }

    std::string name_;
    int fd_ = -1;
};

// The dialects to read the input in: the one the options and the file give,
// and the one the file alone suggests, which warnings name.
struct Dialects {
    TCsvDialect used, likely;
    // The encoding is left out: two dialects that differ in that alone split the records alike.
    bool Differ() const { return used.Form != likely.Form || used.Separator != likely.Separator; }
};

// Works in two passes over the same bytes. The first sees just the decimal-comma option and yields
// what the file suggests; the second adds form, separator and encoding from the command line, each
// narrowing the choice. Without these options both come to the same form and separator, and the
// later hints stay silent.
Dialects ChooseDialects(const ConvertArgs& a, const InputFile& in) {
    TTextLineReader file(in.Name(), 64 * 1024, in.Fd());
    const TStableBytes all = file.ReadAll();
    TCsvDialectChoice choice;
    choice.DecimalComma = a.decimalComma;
    Dialects d;
    d.likely = ChooseDialect(all.bytes, choice);
    if (a.inputForm != "auto")
        choice.Form = a.inputForm == "gateway" ? TCsvForm::Gateway : TCsvForm::Rfc4180;
    if (!a.separator.empty()) {
        // The separator arrives as text, so a word such as tab has to be resolved first; an empty
        // result means the text names no usable character.
        choice.Separator = CsvSeparatorOfText(FromTerminal(a.separator));
        if (!choice.Separator)
            throw UsageError(
                "--separator ist ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252);
        // Only a file separated by "," can be the gateway's.
        if (*choice.Separator != ',' && !choice.Form) choice.Form = TCsvForm::Rfc4180;
    }
    // A given encoding wins. Otherwise the first pass's finding is reused, but only if it took the
    // file for RFC 4180; for the gateway's form the choice stays open.
    if (a.encoding != "auto") choice.Utf8 = a.encoding == "utf8";
    // The encoding is looked at once.
    else if (d.likely.Form == TCsvForm::Rfc4180)
        choice.Utf8 = d.likely.Utf8;
    d.used = ChooseDialect(all.bytes, choice);
    // Only an RFC 4180 reading is refused here. NUL bytes in the gateway's form are left to
    // InputCheck, which warns, or fails when strict.
    if (d.used.Form == TCsvForm::Rfc4180 && LooksBinary(all.bytes))
        throw UsageError("Die Datei " + in.Name() +
                         " ist keine Textdatei (sie enthält NUL-Bytes: ein Bild, ein Archiv, "
                         "eine Tabelle im Format des Programms oder Text in UTF-16); geben Sie "
                         "eine CSV-Datei an"_cp1252);
    return d;
}

// The input's first record, read before the table is made: its values give
// the table's width and, with --names, the column names.
struct FirstRecord {
    int values = -1; // -1 for an empty file
    std::vector<std::string> texts;
};

// The callback returns false after its first call to stop the reading, so a large file costs no
// more than one record. An empty file never calls it, and values stays at -1.
FirstRecord ReadFirstRecord(const InputFile& in, const TCsvDialect& dialect) {
    FirstRecord first;
    ForEachCsvRecord(in.Name(), in.Fd(), dialect, [&first](const auto& values) {
        first.values = static_cast<int>(values.size());
        first.texts.assign(values.begin(), values.end());
        return false;
    });
    return first;
}

// Records that cannot be what the user meant, noted while the reader loads
// them (so the file is read once): a record with another number of values
// than the first, NUL bytes, a quote never closed, one value in every record
// that another dialect splits. Strict makes the first of them the error that
// ends the run before anything is exported.
class InputCheck {
public:
    // Used in a fixed order: Line for each record while loading, End once afterwards, then
    // Warnings. The value count of the likely dialect tells whether suggesting that dialect would
    // help.
    InputCheck(const std::string& input, int firstValues, bool strict, const Dialects& dialects,
               int likelyValues)
        : input_(input), firstValues_(firstValues), strict_(strict), dialects_(dialects),
          likelyValues_(likelyValues) {}

    void Line(int number, std::string_view text, std::size_t items, std::size_t count) {
        // Beyond the reader's count of values only a count of their own
        // tells; a record of an RFC 4180 file comes with all of them.
        const bool whole = items <= count || dialects_.used.Form == TCsvForm::Rfc4180;
        // With a count of 3, a gateway line reported with 3 items is taken at its word, while one
        // with 4 is counted again from its text.
        const int values =
            static_cast<int>(whole ? items : TPgCSV::CountItems(text, kValueSeparator));
        // Reported for the first such line only; a binary file would otherwise give a warning for
        // nearly every line.
        if (!nul_ && text.find('\0') != std::string_view::npos) {
            nul_ = true;
            Doubt(fmt::format("Zeile {} enthält NUL-Bytes; die Datei ist wohl keine "
                              "Textdatei."_cp1252,
                              number));
        }
        // The count goes up for each differing record, but only the first five are named: with 8
        // of them, Warnings adds one line for the other 3. The hint is appended here only when
        // strict, because the run then ends before Warnings could give it.
        if (values != firstValues_ && ++ragged_ <= kShown)
            Doubt(fmt::format("Zeile {} hat {} Werte, die erste Zeile {}.", number, values,
                              firstValues_) +
                  (strict_ ? Hint() : ""));
    }

    // What only the whole file tells, once it is read.
    void End(const TPgCSV& reader) {
        if (reader.UnclosedQuote)
            Doubt("Ein Wert in Anführungszeichen endet erst mit der Datei; ein "
                  "Anführungszeichen fehlt oder die Datei ist abgeschnitten."_cp1252);
        // A wrong separator leaves no uneven records, just one value everywhere. For lines like
        // "a;b" read with "," the first record has 1 value and the likely dialect finds 2, which
        // gives it away.
        if (firstValues_ == 1 && ragged_ == 0 && likelyValues_ > 1 && dialects_.Differ())
            Doubt(fmt::format("Jede Zeile ergibt nur einen Wert; die Datei ist wohl mit {} "
                              "zu lesen, gelesen wurde sie mit {}.",
                              DialectOptions(dialects_.likely), DialectOptions(dialects_.used)));
        // Taken over without a Doubt, so characters that could not be converted remain a warning
        // even when strict.
        lost_ = reader.LostCharacters;
    }

    // The warnings, once the whole file is read.
    std::vector<std::string> Warnings() const {
        // Works on a copy, so the prefix added at the end does not pile up in doubts_ if this is
        // called again.
        std::vector<std::string> warnings = doubts_;
        if (ragged_ > kShown)
            warnings.push_back(fmt::format("Dazu {} weitere Zeilen mit einer anderen Zahl von "
                                           "Werten.",
                                           ragged_ - kShown));
        // One closing line for all uneven records together: the better dialect if there is one,
        // else the dialect used, so the user can judge the separator.
        if (ragged_ > 0)
            warnings.push_back(dialects_.Differ() && likelyValues_ > 1
                                   ? fmt::format("Die Datei ist wohl mit {} zu lesen, gelesen "
                                                 "wurde sie mit {}.",
                                                 DialectOptions(dialects_.likely),
                                                 DialectOptions(dialects_.used))
                                   : "Gelesen mit " + DialectOptions(dialects_.used) + ".");
        if (lost_ > 0)
            warnings.push_back(fmt::format("{} Zeichen gibt es in Windows-1252 nicht; sie "
                                           "wurden zu '?'.",
                                           lost_));
        for (auto& warning : warnings)
            warning = "Warnung: " + input_ + ": " + warning;
        return warnings;
    }

private:
    static constexpr std::size_t kShown = 5; // ragged lines named one by one

    // The dialect the file suggests, when it is another one.
    std::string Hint() const {
        // A dialect that finds fewer than two values would split nothing, so it is not worth
        // suggesting.
        if (!dialects_.Differ() || likelyValues_ < 2) return "";
        return " Die Datei ist wohl mit " + DialectOptions(dialects_.likely) + " zu lesen.";
    }

    void Doubt(std::string doubt) {
        // Thrown from inside the reader's callbacks, so the load stops at the first doubt and no
        // later one is collected.
        if (strict_) throw UsageError(input_ + ": " + doubt);
        doubts_.push_back(std::move(doubt));
    }

    std::string input_;
    int firstValues_;
    bool strict_;
    Dialects dialects_;
    int likelyValues_;
    bool nul_ = false;
    std::size_t ragged_ = 0;
    std::size_t lost_ = 0;
    std::vector<std::string> doubts_;
};

// An export to standard output: the file is written in a temporary folder,
// which signals and the end of the run remove, and copied out when complete.
class StdoutExport {
public:
    StdoutExport() {
        std::string path =
            (std::filesystem::temp_directory_path() / "velquin-ausgabe-XXXXXX").string();
        // mkdtemp fills in the X characters in place and creates the folder, so two runs at once
        // get different ones.
        if (!::mkdtemp(path.data()))
            throw UsageError("Für --output - kann kein temporärer Ordner angelegt werden ("_cp1252 +
                             SystemErrorText(errno) + ")");
        folder_ = path;
        // Registered as soon as the folder exists, so that a signal during the export can still
        // clean it up.
        held_ = HoldTemporaryFolder(folder_);
    }
    StdoutExport(const StdoutExport&) = delete;
    StdoutExport& operator=(const StdoutExport&) = delete;
    ~StdoutExport() {
        // The error-code form does not throw for a file that cannot be removed, which a destructor
        // must not do. The folder is released only after its removal, so a signal in between still
        // finds it registered.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        ReleaseHeld(held_);
    }
    const std::string& Folder() const { return folder_; }

    // Copies the written file to standard output.
    void Copy() const {
        // Whatever the format has written is looked up in the folder instead of relying on the
        // expected name. Anything but exactly one file is an error, and it is raised before the
        // first byte goes out.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            files.push_back(entry.path());
        if (files.size() != 1)
            throw Error("Das Format schreibt mehrere Dateien; --output - nimmt nur eine");
        const int fd = ::open(files.front().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) FileError("geöffnet"_cp1252, files.front().string(), errno);
        std::vector<char> buffer(1 << 16);
        // The copy bypasses the stdio buffer; text still waiting there would otherwise appear
        // after or within the exported data.
        std::fflush(stdout);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // End of file, a failed read and a failed write all come here to close the descriptor;
            // n then tells them apart, 0 being the normal end.
            if (n <= 0 || !WriteAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) {
                const int error = errno;
                ::close(fd);
                if (n == 0) return;
                if (n < 0) FileError("gelesen", files.front().string(), error);
                throw Error("Die Standardausgabe kann nicht geschrieben werden (" +
                            SystemErrorText(error) + ")");
            }
        }
    }

private:
    std::string folder_;
    int held_ = -1;
};

// The default export file: the input's name with the extension of the
// format's file, beside the input, so a converter run needs no folders of
// its own.
std::string OutputBesideInput(const std::string& input, const std::string& formatFile) {
    // For the input "daten.csv" and a format file ending in ".PDF" the result is "daten.pdf" in
    // the same folder.
    std::filesystem::path out(input);
    out.replace_extension(LowerCase(std::filesystem::path(formatFile).extension().string()));
    // Compared by normalized text, so "./x.csv" and "x.csv" count as the same file; links are not
    // followed. The usual case is a CSV export of a .csv input, which would overwrite its own
    // source.
    if (out.lexically_normal() == std::filesystem::path(input).lexically_normal())
        throw UsageError("Die Exportdatei wäre die Eingabedatei "_cp1252 + FromTerminal(input) +
                         "; geben Sie mit --output eine andere an");
    return out.string();
}

// The columns --types gives: the gateway's description file when the text
// names a file, else a comma list of types.
std::vector<TResultColumn> TypedColumns(const std::string& types) {
    // The text is often a type list and no path at all; with the error code a failing lookup just
    // means "not a file". If a file of that name exists, it wins over the list.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(types, ec)) return ParseTypeList(FromTerminal(types));
    return ReadColumnDescription(types);
}

// The result columns of --names and --types; none without them. Names come
// from the first record (which then holds no record), types from --types
// (with auto from the values); without --types every column is text.
std::vector<TResultColumn> ResultColumnsOf(const ConvertArgs& a, const FirstRecord& first,
                                           int fields, const InputFile& in,
                                           const TCsvDialect& dialect) {
    std::vector<TResultColumn> columns;
    // Tested before TypedColumns, so "auto" is never looked up as a file. With --names the first
    // record is left out, or the column names would count as values and turn number columns into
    // text.
    if (a.types == "auto") {
        columns = InferColumnTypes(in.Name(), in.Fd(), dialect,
                                   static_cast<std::size_t>(std::max(fields, 0)), a.names ? 1 : 0);
    } else if (!a.types.empty()) {
        // Adds the option's name, since the parsing error alone does not tell the user where the
        // faulty text came from.
        try {
            columns = TypedColumns(a.types);
        } catch (const Error& e) {
            throw UsageError(std::string("--types: ") + e.what());
        }
    }
    if (!a.names) return columns;
    // Names without types still need columns to sit on. fields is not negative here, because
    // Convert has already refused an empty file without --fields.
    if (columns.empty()) columns.assign(static_cast<std::size_t>(fields), {"", "text"});
    // The columns set the length: with 3 columns and 2 names the third name is empty, and surplus
    // names are dropped.
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].Name = i < first.texts.size() ? first.texts[i] : std::string();
    return columns;
}

// Runs the whole conversion: check the options, open the input, settle the dialect and the width,
// configure the workflow, load, export. Load fills the table, and its closing starts the export,
// so each setting and callback has to be in place before that call.
void Convert(const ConvertArgs& a) {
    // Resolved first, so a mistyped format fails before standard input is consumed.
    const int index = FormatFromCommandLine(a.format);
    const bool toStdout = a.output == "-";
    // Without a file name for the input there is nothing to derive the export's name from.
    if (a.input == "-" && a.output.empty())
        throw UsageError("Beim Lesen der Standardeingabe (-) geben Sie die Exportdatei mit "
                         "--output an (--output - für die Standardausgabe)"_cp1252);
    // Both options need real files: one makes several, the other appends to an existing one. A
    // --rows-per-file of 0 is let through.
    if (toStdout && (a.rowsPerFile > 0 || a.merge))
        throw UsageError("--output - schreibt eine Datei in die Standardausgabe; "
                         "--rows-per-file und --merge gehen damit nicht");
    const InputFile in(a.input);
    const std::string& input = in.Name();
    const Dialects dialects = ChooseDialects(a, in);
    const FirstRecord first = ReadFirstRecord(in, dialects.used);
    // Only a file without any record and without --fields leaves the width unknown; with the
    // option an empty file is converted too.
    if (a.fields < 0 && first.values < 0)
        throw UsageError("Die Datei " + input +
                         " ist leer; geben Sie die Zahl der Felder mit --fields an");
    const int fields = a.fields >= 0 ? a.fields : first.values;
    // The second look at the file is taken only if the two dialects would split it differently.
    const int likelyValues =
        dialects.Differ() ? ReadFirstRecord(in, dialects.likely).values : first.values;

    // Declared before the run and so destroyed after it: the temporary folder outlives everything
    // that might still write into it.
    std::optional<StdoutExport> out;
    if (toStdout) out.emplace();
    TTerminalRun run(a.quiet);
    TRunWorkflow& wf = run.Workflow;
    InputCheck check(input, first.values, a.strict, dialects, likelyValues);
    const auto count = static_cast<std::size_t>(std::max(fields, 0));
    wf.PgCSV.Dialect = dialects.used;
    // Both callbacks refer to local objects of this call, so they must not be invoked once Convert
    // has returned. The count is captured by value.
    wf.PgCSV.OnReadLine = [&check, count](TPgCSV&, int line, std::string_view text,
                                          std::size_t items) {
        check.Line(line, text, items, count);
    };
    // Before the table closes, which starts the export.
    wf.PgCSV.AfterExport = [&check, &a](TPgCSV& reader) {
        check.End(reader);
        // Comes after End on purpose: --quiet silences the warnings, while a strict error is still
        // thrown.
        if (a.quiet) return;
        for (const auto& warning : check.Warnings())
            PrintErrorLine(warning);
    };
    wf.Columns = ResultColumnsOf(a, first, fields, in, dialects.used);
    const bool fromStdin = a.input == "-";
    // Standard input has no file name to take a result name from, so a fixed one stands in.
    wf.ResultName = fromStdin ? "daten" : std::filesystem::path(a.input).stem().string();
    wf.DocumentTitle =
        fromStdin ? input : FromTerminal(std::filesystem::path(a.input).filename().string());
    // The name record has already been read for the columns; skipping it keeps it out of the data
    // rows.
    if (a.names) wf.PgCSV.SkipLines = 1;
    wf.ExportIndex = index;
    // A reference to the chosen format's component, so the settings below act directly on the
    // export of this run. Options not given leave the component's values alone.
    TTarvexBaseComponent& c = wf.Components[index];
    if (out) {
        // Only the folder is replaced; the component's file name and its extension stay.
        c.FileName =
            (std::filesystem::path(out->Folder()) / std::filesystem::path(c.FileName).filename())
                .string();
        run.ShowFolderAs(out->Folder(), "die Standardausgabe");
    } else {
        c.FileName = a.output.empty() ? OutputBesideInput(a.input, c.FileName) : a.output;
    }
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
    // Set on the csv component itself, not on c, so with another --format the option is checked
    // but has no effect on the export. The JSON and PDF options below work the same way.
    if (!a.csvSeparator.empty()) {
        const auto separator = CsvSeparatorOfText(FromTerminal(a.csvSeparator));
        if (!separator)
            throw UsageError(
                "--csv-separator ist ein Zeichen außer \" und Zeilenumbruch, oder tab"_cp1252);
        wf.Components["csv"].Separator = *separator;
    }
    if (a.csvEncodingGiven) wf.Components["csv"].Encoding = a.csvEncoding;
    if (a.jsonLines) wf.Components["json"].JSONLines = true;
    // Paper belongs to the PDF component's own class, hence the cast. On a reference a wrong type
    // throws instead of giving a null pointer.
    if (a.pdfPaper != ppScreen) dynamic_cast<TTarvexToPDF&>(wf.Components["pdf"]).Paper = a.pdfPaper;
    try {
        // Reads from the descriptor that in owns, so for standard input this is the stored copy;
        // the name serves the messages.
        wf.Load(fields, input, in.Fd());
    } catch (const Error& e) {
        // The file could not be read into the table; nothing was exported.
        throw UsageError(e.what());
    }
    // A failed export leaves here, before Copy, so a program reading the pipe does not receive a
    // partial file.
    if (const int code = run.Finish(); code != ExitOk) throw ExitWith(code);
    if (out) out->Copy();
}

} // namespace

// Only describes the options and stores what to do. The parser writes into *a after this function
// has returned, so the arguments live in a shared pointer that the callbacks keep alive.
void AddConvertCommand(CLI::App& app, TAction& chosen) {
    auto a = std::make_shared<ConvertArgs>();
    CLI::App* cmd = AddSubcommand(
        app, "convert",
        "Lädt eine CSV-Datei (in der Form des Gateways oder nach RFC 4180, wie Tabellen "_cp1252
        "und Programme sie schreiben) und exportiert sie wie ein Lauf");
    cmd->footer(FormatList());
    cmd->add_option("EINGABE", a->input, "Die CSV-Datei; - liest die Standardeingabe")
        ->required()
        ->type_name("DATEI");
    // ChooseDialects compares these words literally and takes anything other than "auto" and
    // "gateway" as csv, so a new form needs a branch there too.
    const std::map<std::string, std::string> forms = {
        {"auto", "auto"}, {"csv", "csv"}, {"gateway", "gateway"}};
    cmd->add_option("--input", a->inputForm,
                    "Form der Eingabe: gateway (jeder Wert in \", durch \",\" getrennt), csv "
                    "(RFC 4180) oder auto (Vorgabe: gateway, wenn die ersten Zeilen so aussehen, "
                    "sonst csv)")
        ->check(CLI::IsMember(forms))
        ->type_name("FORM");
    cmd->add_option("--separator", a->separator,
                    "Trennzeichen der Eingabe (csv), z. B. ; oder tab (Vorgabe: aus den ersten "
                    "Zeilen erkannt, eines von , ; tab |)")
        ->type_name("ZEICHEN");
    cmd->add_option("--encoding", a->encoding,
                    "Kodierung der Eingabe (csv): utf8, ansi (Windows-1252) oder auto (Vorgabe: "
                    "UTF-8 bei einer BOM oder gültigem UTF-8, sonst Windows-1252)"_cp1252)
        ->check(CLI::IsMember(std::map<std::string, std::string>{
            {"auto", "auto"}, {"ansi", "ansi"}, {"utf8", "utf8"}}))
        ->type_name("KODIERUNG");
    cmd->add_flag("--decimal-comma,--german", a->decimalComma,
                  "Typisierte Zahlen in deutscher Form (1.234,56); erkennt ; vor , als "_cp1252
                  "Trennzeichen");
    cmd->add_option("--format", a->format, "Exportformat (Vorgabe: txt)")->type_name("FORMAT");
    // The check refuses negative numbers, which keeps -1 free as the mark for "not given".
    cmd->add_option("--fields", a->fields,
                    "Zahl der Felder (Vorgabe: die Werte der ersten Zeile; nötig für eine "
                    "leere Datei)"_cp1252)
        ->type_name("N")
        ->check(NonNegativeNumber());
    cmd->add_option("--output", a->output,
                    "Exportdatei (Vorgabe: neben der Eingabedatei, mit der Endung des "
                    "Formats, z. B. daten.pdf); - schreibt in die Standardausgabe")
        ->type_name("PFAD");
    // The two title flags exclude each other in the parser, so Convert can apply them one after
    // the other without either overruling a given one.
    auto* title = cmd->add_flag("--title", a->title, "Mit Titelzeile der Spaltennamen");
    auto* noTitle = cmd->add_flag("--no-title", a->noTitle, "Ohne Titelzeile")->excludes(title);
    auto* names = cmd->add_flag("--names", a->names,
                                "Die erste Zeile enthält die Spaltennamen: sie werden "_cp1252
                                "Feldnamen und Titelzeile");
    auto* types =
        cmd->add_option("--types", a->types,
                        "Spaltentypen: die Spaltenbeschreibung des Gateways (eine Datei) oder "
                        "eine Liste wie int,text,decimal(10,2),date, oder auto (aus den Werten: "
                        "ganze Zahl, Dezimalzahl, Datum, Zeitpunkt, Uhrzeit, sonst Text); Werte "
                        "in MySQLs Form (1904.84, 2024-01-31), bei csv auch 31.01.2024, leere "
                        "Werte sind NULL")
            ->type_name("DATEI|LISTE");
    // --names and --types describe the columns and are meant for a title line, so the parser
    // rejects --no-title together with either.
    noTitle->excludes(names)->excludes(types);
    cmd->add_option("--header", a->header, "Kopfzeile (mehrfach möglich)"_cp1252)
        ->type_name("TEXT");
    cmd->add_option("--footer", a->footer, "Fußzeile (mehrfach möglich)"_cp1252)->type_name("TEXT");
    const std::map<std::string, TTarvexLayout> layouts = {
        {"columnar", elColumnar}, {"reversed", elReversedColumnar}, {"tabular", elTabularForm}};
    // The transform turns the word into its enum value before it is stored. The callback is needed
    // because columnar is also the default, and the value alone would not show that the user asked
    // for it.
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
    // As with the layout, the default utf8 can also be given explicitly, so use is recorded
    // separately.
    const std::map<std::string, TTarvexEncoding> encodings = {{"utf8", enUTF8}, {"ansi", enANSI}};
    cmd->add_option("--csv-encoding", a->csvEncoding,
                    "Kodierung des CSV-Exports: utf8 (mit BOM, Vorgabe) oder ansi (Windows-1252)")
        ->transform(OneOf(encodings))
        ->type_name("KODIERUNG")
        ->each([a](const std::string&) { a->csvEncodingGiven = true; });
    cmd->add_flag("--json-lines", a->jsonLines,
                  "JSON-Export als JSON Lines: ein Objekt je Zeile statt eines Arrays");
    // ppScreen is missing here because it marks the option as not given; the screen page comes
    // from leaving the option out.
    const std::map<std::string, TPdfPaper> papers = {
        {"a4", ppA4}, {"a4-quer", ppA4Landscape}, {"letter", ppLetter}};
    cmd->add_option("--pdf-paper", a->pdfPaper,
                    "PDF für Papier: a4 (hoch, quer wenn die Spalten es brauchen), a4-quer oder "_cp1252
                    "letter; mit Titel, Datum, Seitenzahlen und der Titelzeile auf jeder Seite "
                    "(Vorgabe: eine Seite für den Bildschirm)"_cp1252)
        ->transform(OneOf(papers))
        ->type_name("PAPIER");
    cmd->add_flag(
        "--strict", a->strict,
        "Zeilen mit einer anderen Zahl von Werten als die erste, Nicht-Text "
        "(NUL-Bytes), ein nicht geschlossenes Anführungszeichen und nur ein Wert je "_cp1252
        "Zeile, wo ein anderes Trennzeichen passt, sind Fehler statt Warnungen");
    cmd->add_flag(
        "--quiet", a->quiet,
        "Ohne Fortschrittsbalken, Warnungen und Erfolgsmeldung (Fehler werden immer gemeldet)");
    // Parsing only puts the action into chosen; the conversion starts when the caller invokes it.
    // The inner lambda holds its own share of the arguments, while chosen is captured by reference
    // and must outlive the parsing.
    cmd->callback([&chosen, a] { chosen = [a] { Convert(*a); }; });
}

} // namespace velquin::cli
