// velquin-cli convert, run as a user would.

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// What a run of the converter leaves for a test to compare. Convert fills it from the shell's
// result, and each test follows the same path: input files go into a fresh TempDir, the program
// runs inside that folder, then the exit code, the messages and the files it left are checked.
struct Result {
    // Starts at -1 so that a Result no run has filled cannot pass for a success, which is 0.
    int exitCode = -1;
    // Standard error only; what the program writes to standard output is discarded by Convert.
    std::string err;
};

// Runs velquin-cli in `dir` with the arguments (a shell word list).
Result Convert(const TempDir& dir, const std::string& args) {
    // The order of the redirections matters: 2>&1 first sends standard error to where standard
    // output goes, and only then is standard output dropped. The other way round both would end in
    // /dev/null. The arguments stand unquoted, so the shell splits them, and a value with
    // characters special to the shell brings its own quotes.
    const std::string command = "cd '" + dir.path().string() + "' && " + VELQUIN_CLI + " convert " +
                                args + " 2>&1 >/dev/null";
    const auto shell = velquin::test::RunShell(command);
    // shell.out holds standard error here, because the command has swapped the streams.
    return {shell.exitCode, shell.out};
}

// A gateway result: every value in double quotes, joined by "," (Windows-1252).
const std::string kShopCsv = "\"1\",\"M\xFCller\",\"K\xF6ln\",\"12,50\"\r\n"
                             "\"2\",\"Schr\xF6"
                             "der\",\"\",\"a \"quoted\" word\"\r\n"
                             "\"3\",\"a value longer than fifteen\",\"x,y\",\"\"\n";

// Compares the export byte for byte: tabs replace the commas, the enclosing quotes go, and the
// Windows-1252 bytes stay as they are. The last input line ends in a bare line feed, yet its
// output line ends in CR LF like the others.
TEST(Convert, WritesTheTextExportOfTheTable) {
    TempDir dir;
    // The literals with "Schr\xF6" are broken before "der" because a hex escape takes every hex
    // digit after it, and d and e are hex digits.
    WriteFile(dir.path() / "in.csv", kShopCsv);
    const Result r = Convert(dir, "in.csv");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole of standard error is compared, so an additional warning would fail the test too.
    EXPECT_EQ(r.err, "Der Datenexport in die Datei in.txt wurde erfolgreich beendet.\n");
    EXPECT_EQ(ReadFile(dir.path() / "in.txt"), "1\tM\xFCller\tK\xF6ln\t12,50\r\n"
                                               "2\tSchr\xF6"
                                               "der\t\ta \"quoted\" word\r\n"
                                               "3\ta value longer than fifteen\tx,y\t\r\n");
    // Quiet: nothing said on success.
    EXPECT_EQ(Convert(dir, "--quiet --format 16 --title --header Kopf in.csv").err, "");
    // The second run has replaced the first export. 19 bytes are the heading "Kopf" with CR LF (6)
    // and the title line "F1" to "F4" with three tabs and CR LF (13). The columns get these
    // made-up names because the input names none.
    EXPECT_EQ(ReadFile(dir.path() / "in.txt").substr(0, 19), "Kopf\r\nF1\tF2\tF3\tF4\r\n");
}

// Without --output the export goes beside the input with the format's
// extension, and no folder is made.
TEST(Convert, TheDefaultOutputIsBesideTheInput) {
    TempDir dir;
    // The input lies in a subfolder while the program runs in its parent, so an export written to
    // the working folder would not be found under the expected path.
    std::filesystem::create_directory(dir.path() / "daten");
    WriteFile(dir.path() / "daten/kunden.csv", kShopCsv);
    // Format name and expected file, relative to the test's folder. The extension is not always
    // the format's name: html gives .htm and paradox gives .DB.
    const std::pair<const char*, const char*> cases[] = {
        {"pdf", "daten/kunden.pdf"}, {"html", "daten/kunden.htm"}, {"paradox", "daten/kunden.DB"}};
    for (const auto& [format, file] : cases) {
        const Result r =
            Convert(dir, std::string("--quiet --format ") + format + " daten/kunden.csv");
        EXPECT_EQ(r.exitCode, 0) << format << ": " << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / file)) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "export"));
    // The message names the file the Paradox engine wrote.
    EXPECT_EQ(Convert(dir, "--format paradox daten/kunden.csv").err,
              "Der Datenexport in die Datei daten/kunden.DB wurde erfolgreich beendet.\n");
    // An unknown paper size is wrong use, hence exit code 2, and the message has to list the
    // accepted sizes.
    const Result paper = Convert(dir, "--format pdf --pdf-paper a5 daten/kunden.csv");
    EXPECT_EQ(paper.exitCode, 2);
    EXPECT_NE(paper.err.find("a4, a4-quer, letter"), std::string::npos) << paper.err;
}

TEST(Convert, CsvAndJsonOptionsAndTheFormatListInTheHelp) {
    TempDir dir;
    WriteFile(dir.path() / "in.csv", kShopCsv);
    // One run and the file it must produce. The arguments leave out --quiet and the input, which
    // the loop appends.
    struct Case {
        const char* args;
        const char* file;
        // The complete file. By default CSV is UTF-8 with a byte order mark and semicolons, so
        // 12,50 needs no quotes; with a comma as separator the same value is quoted. Quotes inside
        // a value are doubled in CSV and get a backslash in JSON.
        std::string bytes;
    } cases[] = {
        {"--format csv --output out.csv", "out.csv",
         "\xEF\xBB\xBF"
         "1;M\xC3\xBCller;K\xC3\xB6ln;12,50\r\n"
         "2;Schr\xC3\xB6"
         "der;;\"a \"\"quoted\"\" word\"\r\n3;a value longer than fifteen;x,y;\r\n"},
        {"--format csv --csv-separator , --csv-encoding ansi --title --output out.csv", "out.csv",
         "F1,F2,F3,F4\r\n1,M\xFCller,K\xF6ln,\"12,50\"\r\n"
         "2,Schr\xF6"
         "der,,\"a \"\"quoted\"\" word\"\r\n3,a value longer than fifteen,\"x,y\",\r\n"},
        {"--format json --json-lines", "in.json",
         "{\"F1\":\"1\",\"F2\":\"M\xC3\xBCller\",\"F3\":\"K\xC3\xB6ln\",\"F4\":\"12,50\"}\n"
         "{\"F1\":\"2\",\"F2\":\"Schr\xC3\xB6"
         "der\",\"F3\":\"\",\"F4\":\"a \\\"quoted\\\" word\"}\n"
         "{\"F1\":\"3\",\"F2\":\"a value longer than fifteen\",\"F3\":\"x,y\",\"F4\":\"\"}\n"},
    };
    // The first two cases share out.csv, so the second also needs the earlier export to be
    // replaced completely.
    for (const auto& c : cases) {
        const Result r = Convert(dir, std::string(c.args) + " --quiet in.csv");
        EXPECT_EQ(r.exitCode, 0) << c.args << ": " << r.err;
        EXPECT_EQ(ReadFile(dir.path() / c.file), c.bytes) << c.args;
    }
    EXPECT_EQ(Convert(dir, "--format xlsx --quiet in.csv").exitCode, 0);
    // An xlsx workbook is a ZIP archive, which begins with "PK"; the rest of its content is not
    // compared.
    EXPECT_EQ(ReadFile(dir.path() / "in.xlsx").substr(0, 2), "PK");
    // Here the arguments are complete, input included. In the second pair the default output for
    // csv would be in.csv, the input itself, so the run must be refused.
    const std::pair<const char*, const char*> wrong[] = {
        {"--format csv --csv-separator ab --output out.csv in.csv",
         "--csv-separator ist ein Zeichen"},
        {"--format csv in.csv", "Die Exportdatei w\xC3\xA4re die Eingabedatei in.csv"},
    };
    for (const auto& [args, text] : wrong) {
        const Result bad = Convert(dir, args);
        EXPECT_EQ(bad.exitCode, 2) << args;
        EXPECT_NE(bad.err.find(text), std::string::npos) << args << ": " << bad.err;
    }

    // Runs the program directly, since the help is read from standard output and Convert throws
    // that away.
    const std::string help =
        velquin::test::RunShell(std::string(VELQUIN_CLI) + " convert --help").out;
    // Number, padded name and description must match with their spacing. The first three end in a
    // line feed, so nothing may follow the description; the json entry leaves its line end open.
    for (const char* line :
         {"  18 clipboard  Zwischenablage\n", "  19 xlsx       MS Excel 2007+ (.xlsx)\n",
          "  20 csv        CSV (.csv)\n", "  21 json       JSON (.json)"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
}

// Separates the two kinds of failure: exit code 1 for an export that was started properly but
// failed, 2 for arguments or input that cannot be used.
TEST(Convert, FailuresAndWrongUse) {
    TempDir dir;
    WriteFile(dir.path() / "in.csv", kShopCsv);
    WriteFile(dir.path() / "empty.csv", "");
    WriteFile(dir.path() / "same.txt", "\"1\"\r\n");
    // The folder export is not created beforehand, and the program is expected to report that
    // rather than make it.
    Result r = Convert(dir, "--output export/Export.TXT in.csv");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Fehler beim Datenexport.: Datei export/Export.TXT kann nicht erstellt werden "
                     "(Datei oder Verzeichnis nicht gefunden)\n");
    r = Convert(dir, "--quiet --output export/Export.TXT in.csv");
    EXPECT_EQ(r.exitCode, 1); // errors are always shown
    EXPECT_NE(r.err.find("Fehler beim Datenexport."), std::string::npos);
    // Each fragment is searched for anywhere in standard error, so it may span several lines, as
    // with the format list, or begin in the middle of a message, as with "ist leer".
    const std::pair<const char*, const char*> usage[] = {
        {"missing.csv", "velquin-cli: Die Datei missing.csv kann nicht gelesen werden"},
        {"empty.csv", "ist leer; geben Sie die Zahl der Felder mit --fields an"},
        {"--format nope in.csv", "velquin-cli: Unbekanntes Format: nope\nFormate (Name oder Nummer):"},
        {"--format EXEL in.csv",
         "velquin-cli: Unbekanntes Format: EXEL \xE2\x80\x93 meinten Sie excel?\n"
         "Formate (Name oder Nummer):\n  0  pdf"},
        {"--layout diagonal in.csv", "velquin-cli:"},
        // The default output would overwrite the input.
        {"--format txt --fields 1 ./same.txt",
         "velquin-cli: Die Exportdatei w\xC3\xA4re die Eingabedatei ./same.txt; geben Sie mit "
         "--output eine andere an"},
    };
    for (const auto& [args, text] : usage) {
        r = Convert(dir, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(text), std::string::npos) << args << ": " << r.err;
    }
}

// Without --fields the same empty file is refused in FailuresAndWrongUse, as there is no first
// line to count values in. With two fields given, the title line is the entire export.
TEST(Convert, AnEmptyFileWithGivenFieldsExportsNoRows) {
    TempDir dir;
    WriteFile(dir.path() / "empty.csv", "");
    const Result r = Convert(dir, "--fields 2 --title --quiet empty.csv");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.path() / "empty.txt"), "F1\tF2\r\n");
}

TEST(Convert, TheAccessEntryEndsWithTheMissingTableName) {
    TempDir dir;
    // The folder exists, so a missing folder cannot be what makes this run fail.
    std::filesystem::create_directory(dir.path() / "export");
    WriteFile(dir.path() / "in.csv", kShopCsv);
    const Result r = Convert(dir, "--format mdb in.csv");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Fehler beim Datenexport.: Die Eigenschaft TableName wurde nicht "
                     "spezifiziert.\n");
}

// Runs each file three times: plainly, where it is exported with warnings, then with --quiet,
// where it is exported silently, and last with --strict, where it is refused and nothing is
// written.
TEST(Convert, LinesThatCannotBeMeantAreWarnedOfAndRefusedWhenStrict) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one case contains NUL bytes.
        std::string csv;
        std::string warnings; // UTF-8, as the terminal gets them
    };
    std::string manyRagged = "\"a\",\"b\"\n";
    for (int i = 0; i < 8; ++i)
        manyRagged += "\"c\"\n";
    // The text with NUL bytes is built with its length, 26, since the constructor without a length
    // would stop at the first NUL. A line is added to it only together with a new length.
    const Case cases[] = {
        {"ragged",
         "\"1\",\"2\",\"3\"\n\"4\",\"5\"\n\"6\",\"7\",\"8\"\n\"9\",\"10\",\"11\",\"12\"\n",
         "Warnung: in.csv: Zeile 2 hat 2 Werte, die erste Zeile 3.\n"
         "Warnung: in.csv: Zeile 4 hat 4 Werte, die erste Zeile 3.\n"},
        {"many ragged", manyRagged,
         "Warnung: in.csv: Zeile 2 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Zeile 3 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Zeile 4 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Zeile 5 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Zeile 6 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Dazu 3 weitere Zeilen mit einer anderen Zahl von Werten.\n"},
        {"not text", std::string("\"1\",\"2\"\n\"3\",\"a\0b\"\n\"5\",\"\0\"\n", 26),
         "Warnung: in.csv: Zeile 2 enth\xC3\xA4lt NUL-Bytes; die Datei ist wohl keine "
         "Textdatei.\n"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that in.txt cannot be left over from the case before.
        TempDir dir;
        WriteFile(dir.path() / "in.csv", c.csv);
        Result r = Convert(dir, "in.csv");
        EXPECT_EQ(r.exitCode, 0) << c.name;
        // Only the beginning is compared, because the message about the finished export follows
        // the warnings.
        EXPECT_TRUE(r.err.starts_with(c.warnings)) << c.name << ": " << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "in.txt")) << c.name;
        // Quiet is quiet: a warning is no error.
        r = Convert(dir, "--quiet in.csv");
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.err, "") << c.name;

        // The two runs before have written in.txt; it has to go, or the check after the strict run
        // would find the old file.
        std::filesystem::remove(dir.path() / "in.txt");
        r = Convert(dir, "--quiet --strict in.csv");
        EXPECT_EQ(r.exitCode, 2) << c.name;
        // "Warnung: " has 9 characters, so this is the first warning without that prefix and
        // without its line feed. A strict run reports this one alone, as an error: "velquin-cli:
        // in.csv: Zeile 2 hat 2 Werte, die erste Zeile 3."
        const std::string first = c.warnings.substr(9, c.warnings.find('\n') - 9);
        EXPECT_EQ(r.err, "velquin-cli: " + first + "\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "in.txt")) << c.name;
    }
    // A clean file says nothing, also when strict.
    TempDir dir;
    WriteFile(dir.path() / "in.csv", kShopCsv);
    const Result r = Convert(dir, "--quiet --strict in.csv");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

} // namespace

namespace {

// A result with its names in the first line and MySQL's text forms.
const std::string kTypedCsv = "\"Nr\",\"Kunde\",\"Umsatz\",\"Datum\"\r\n"
                              "\"1\",\"M\xFCller\",\"1904.84\",\"2024-01-31\"\r\n"
                              "\"2\",\"\",\"-7.10\",\"\"\r\n";

} // namespace

TEST(Convert, NamesAndTypesMakeATypedExport) {
    TempDir dir;
    WriteFile(dir.path() / "in.csv", kTypedCsv);
    // The gateway's description, for a file without a names line.
    WriteFile(dir.path() / "columns.txt", "\"Nr\",\"int\",\"11\",\"0\",\"0\",\"0\"\r\n"
                                          "\"Kunde\",\"varchar\",\"40\",\"0\",\"1\",\"0\"\r\n"
                                          "\"Umsatz\",\"decimal\",\"12\",\"2\",\"1\",\"0\"\r\n"
                                          "\"Datum\",\"date\",\"10\",\"0\",\"1\",\"0\"\r\n");
    // The same rows without the names line: the search finds the line feed that ends the first
    // line, and the copy starts right after it. The names then come from columns.txt.
    WriteFile(dir.path() / "data.csv", kTypedCsv.substr(kTypedCsv.find('\n') + 1));
    // Typed values take the German form: 1904.84 becomes 1904,84 and 2024-01-31 becomes
    // 31.01.2024.
    const std::string typedText = "Nr\tKunde\tUmsatz\tDatum\r\n"
                                  "1\tM\xFCller\t1904,84\t31.01.2024\r\n"
                                  "2\t\t-7,10\t\r\n";
    // In JSON the numbers stand without quotes and keep their decimals, as in -7.10. An empty date
    // becomes null, while an empty text stays an empty string.
    const std::string typedJson = "[\n{\"Nr\":1,\"Kunde\":\"M\xC3\xBCller\",\"Umsatz\":1904.84,"
                                  "\"Datum\":\"2024-01-31\"},\n"
                                  "{\"Nr\":2,\"Kunde\":\"\",\"Umsatz\":-7.10,\"Datum\":null}\n]\n";
    // The type list with decimal(10,2) is in single quotes because its parentheses would otherwise
    // be shell syntax. The last case writes in.txt again and shows that without types 1904.84
    // stays as it was read.
    const struct {
        const char* args;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"--names --types 'int,text,decimal(10,2),date' in.csv", "in.txt", typedText},
        {"--types columns.txt --format json data.csv", "data.json", typedJson},
        // Names alone: every column text, as read.
        {"--names in.csv", "in.txt",
         "Nr\tKunde\tUmsatz\tDatum\r\n1\tM\xFCller\t1904.84\t2024-01-31\r\n2\t\t-7.10\t\r\n"},
    };
    for (const auto& c : cases) {
        const Result r = Convert(dir, std::string("--quiet ") + c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args << ": " << r.err;
        EXPECT_EQ(ReadFile(dir.path() / c.file), c.bytes) << c.args;
    }

    const std::pair<const char*, const char*> failures[] = {
        {"--types int,text,text,date in.csv",
         "velquin-cli: Zeile 1, Spalte 'F1': 'Nr' ist keine ganze Zahl"},
        {"--names --types int,text,int,date in.csv",
         "velquin-cli: Zeile 2, Spalte 'Umsatz': '1904.84' ist keine ganze Zahl"},
        {"--names --types int,text in.csv",
         "velquin-cli: Die Spaltenbeschreibung nennt 2 Spalten, das Ergebnis hat 4"},
        {"--types int,number,text,date in.csv",
         "velquin-cli: --types: Unbekannter oder ung\xC3\xBCltiger Typ in der Typenliste: 'number'"},
        {"--names --no-title in.csv", "velquin-cli:"},
    };
    for (const auto& [args, text] : failures) {
        // The output name is the same for each case, so a single file shows whether a refused run
        // has written something.
        const Result r = Convert(dir, std::string("--format xls --output out.xls ") + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(text), std::string::npos) << args << ": " << r.err;
        // Nothing was exported.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.xls")) << args;
    }
}
