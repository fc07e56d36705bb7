// velquin-cli convert on CSV files of other programs: the dialects, types
// from the values, pipes, and inputs that are no CSV.

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using velquin::test::ReadFile;
using velquin::test::RunShell;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// For use in a shell command. The path itself must not contain a single quote, which would end the
// quoting early.
std::string Quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command in dir; its standard output and error together.
velquin::test::ShellResult In(const TempDir& dir, const std::string& command) {
    // Changing into the folder first lets the commands use bare file names, and the messages then
    // contain just "in.csv", as the tests expect. In a chain joined by && the 2>&1 at the end
    // belongs to the last command.
    return RunShell("cd " + Quote(dir.path()) + " && " + command + " 2>&1");
}

// The commands run after a cd into a temporary folder, so a path relative to the build folder
// would not be found there.
const std::string kCli = VELQUIN_CLI;

// Writes the rows with Python's csv module: make.py DIALECT ENCODING FILE
// [DELIMITER]. The rows hold what trips readers up: doubled quotes, quoted
// separators and line breaks, umlauts and the euro sign, empty values,
// leading zeros, decimals.
const std::string kMakePy = R"(import csv, sys
dialect, encoding, path = sys.argv[1:4]
rows = [["Kundennr", "Name", "Hinweis", "Betrag", "Datum"],
        ["00123", "Jürgen Müller", 'Bitte "nur" vormittags', "1904.84", "2024-01-31"],
        ["00124", "Schröder, Anna", "zwei\r\nZeilen; mit | und\ttab", "-7.10", ""],
        ["125", "", "Preis in €: „günstig“", "0.5", "2024-02-29"],
        ["126", "Ærø", "", "1234567.891", "1999-12-31"]]
if len(sys.argv) > 4:  # a decimal comma, as a German spreadsheet or pandas' decimal="," writes
    for row in rows[1:]:
        row[3] = row[3].replace(".", ",")
with open(path, "w", encoding=encoding, newline="") as f:
    if len(sys.argv) > 4:
        csv.writer(f, delimiter=sys.argv[4]).writerows(rows)
    else:
        csv.writer(f, dialect=dialect).writerows(rows)
)";

// Compares the JSON export with Python's csv reading of the same file:
// check.py CSV ENCODING DELIMITER JSON; prints the differences.
const std::string kCheckPy = R"(import csv, json, sys
path, encoding, delimiter, exported = sys.argv[1:5]
with open(path, encoding=encoding, newline="") as f:
    rows = [r for r in csv.reader(f, delimiter=delimiter) if r]
with open(exported, encoding="utf-8") as f:
    records = json.load(f)
names, rows = rows[0], rows[1:]
if len(records) != len(rows):
    print("records:", len(records), "expected", len(rows))
for number, (record, row) in enumerate(zip(records, rows), 1):
    if list(record) != names:
        print("names:", list(record), "expected", names)
    for name, value in zip(names, row):
        if record.get(name) != value:
            print(f"record {number}, {name}: {record.get(name)!r}, expected {value!r}")
)";

void RequirePrograms(std::initializer_list<const char*> programs) {
    for (const char* program : programs)
        if (RunShell(std::string("command -v ") + program + " >/dev/null").exitCode != 0)
            GTEST_SKIP() << program << " is not installed";
}

// Files of the writers users have, read back value by value. LibreOffice and
// gnumeric save a spreadsheet that Python wrote as a CSV file first.
TEST(ConvertDialect, FilesOfOtherProgramsReadAsPythonReadsThem) {
    RequirePrograms({"soffice", "ssconvert"});
    TempDir dir;
    WriteFile(dir.path() / "make.py", kMakePy);
    WriteFile(dir.path() / "check.py", kCheckPy);
    const std::string py = "/usr/bin/python3 make.py ";
    // The two spreadsheet programs do not create the data themselves: Python writes source.csv,
    // and they turn it into in.csv in their own manner.
    const std::string source = py + "excel utf-8 source.csv && ";
    // Encoding and delimiter are meant for the Python check alone. The converter is given nothing
    // but the options, so it has to find out both for itself. LibreOffice gets a profile inside
    // the test's folder, apart from the one the user may have open.
    const struct {
        const char* name;
        std::string make;     // writes in.csv
        const char* encoding; // Python's reading of in.csv
        const char* delimiter;
        const char* options = "";
    } cases[] = {
        {"Python, default dialect", py + "excel utf-8 in.csv", "utf-8", ","},
        {"Python, excel dialect with a byte order mark", py + "excel utf-8-sig in.csv", "utf-8-sig",
         ","},
        {"Python, excel-tab dialect, Windows-1252", py + "excel-tab cp1252 in.csv", "cp1252", "\t"},
        {"Python, unix dialect: every value quoted, LF", py + "unix utf-8 in.csv", "utf-8", ","},
        {"decimal commas and ;", py + "excel utf-8 in.csv ';'", "utf-8", ";", "--german"},
        {"LibreOffice, ; and Windows-1252",
         source + "soffice --headless --norestore -env:UserInstallation=file://$PWD/profile "
                  "--infilter='Text - txt - csv (StarCalc):44,34,76,1' --convert-to 'csv:Text - "
                  "txt - csv (StarCalc):59,34,1' "
                  "--outdir lo source.csv >/dev/null && mv lo/source.csv in.csv",
         "cp1252", ";"},
        {"gnumeric", source + "ssconvert --export-type=Gnumeric_stf:stf_csv source.csv in.csv",
         "utf-8", ","},
    };
    for (const auto& c : cases) {
        // Otherwise a writer that fails without an error code would leave the file of the case
        // before, and that would be checked again under the wrong name.
        std::filesystem::remove(dir.path() / "in.csv");
        auto r = In(dir, c.make);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.out;
        // Without --types the values are exported as text, which the check relies on: it compares
        // them with the strings Python reads, so 00123 and 1904,84 must arrive unchanged.
        r = In(dir, kCli + " convert --quiet --names --format json --output out.json " + c.options +
                        " in.csv");
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out;
        // The delimiter is in quotes because a bare ; would end the shell command and a bare tab
        // would vanish between the words.
        r = In(dir, std::string("/usr/bin/python3 check.py in.csv ") + c.encoding + " '" +
                        c.delimiter + "' out.json");
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out;
        // This is the real comparison: the script prints differences but still ends with 0. A
        // different exit code means that it could not read one of the files.
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// A German spreadsheet's file, typed from its values: ids with leading zeros
// and of 16 digits stay text, German decimals and dates are numbers and dates.
TEST(ConvertDialect, TypesFromTheValues) {
    TempDir dir;
    // Each column tests one decision. Umsatz needs four digits before the comma for 1.234,56 and
    // two after it, hence decimal(6,2). Anzahl has a gap and still becomes int. Notiz holds x and
    // 7, so a single value that is no number keeps the column text.
    WriteFile(dir.path() / "kunden.csv", "Kundennr;Karte;Umsatz;Seit;Anzahl;Notiz\r\n"
                                         "00123;1234567890123456;1.234,56;31.01.2024;3;x\r\n"
                                         "00124;1234567890123457;-7,5;01.02.2024;;7\r\n");
    auto r = In(dir, kCli + " convert --quiet --names --types auto --german --format sql "
                            "kunden.csv");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // No --output was given, so the export takes the name of the input with the ending of its
    // format.
    const std::string sql = ReadFile(dir.path() / "kunden.sql");
    for (const char* column :
         {"`Kundennr` longtext NULL", "`Karte` longtext NULL", "`Umsatz` decimal(6,2) NULL",
          "`Seit` date NULL", "`Anzahl` int NULL", "`Notiz` longtext NULL"})
        EXPECT_NE(sql.find(column), std::string::npos) << column << "\n" << sql;
    r = In(dir, kCli + " convert --quiet --names --types auto --german --format json kunden.csv");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The same types decide the notation: numbers stand without quotes and with a decimal point,
    // dates are turned to year, month, day, and the empty Anzahl becomes null. The 7 in the text
    // column stays in quotes.
    EXPECT_EQ(ReadFile(dir.path() / "kunden.json"),
              "[\n{\"Kundennr\":\"00123\",\"Karte\":\"1234567890123456\",\"Umsatz\":1234.56,"
              "\"Seit\":\"2024-01-31\",\"Anzahl\":3,\"Notiz\":\"x\"},\n"
              "{\"Kundennr\":\"00124\",\"Karte\":\"1234567890123457\",\"Umsatz\":-7.5,"
              "\"Seit\":\"2024-02-01\",\"Anzahl\":null,\"Notiz\":\"7\"}\n]\n");
    // A German number in a typed column without --german names its value.
    r = In(dir, kCli + " convert --names --types 'text,text,decimal(10,2),date,int,text' "
                       "--format json --output x.json kunden.csv");
    // The types are now given instead of derived, and without --german the value 1.234,56 does not
    // fit decimal(10,2). The message names the column and the value.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Spalte 'Umsatz': '1.234,56' ist keine Dezimalzahl"), std::string::npos)
        << r.out;
}

TEST(ConvertDialect, PipesInAndOut) {
    TempDir dir;
    const std::string csv = "a;b\r\n\"x\"\"y\";2\r\n";
    WriteFile(dir.path() / "in.csv", csv);
    ASSERT_EQ(In(dir, kCli + " convert --quiet --format json in.csv").exitCode, 0);
    // The export from file to file serves as the model for the piped one, which must give the same
    // bytes.
    const std::string json = ReadFile(dir.path() / "in.json");
    std::filesystem::create_directory(dir.path() / "tmp");
    const std::string env = "TMPDIR=" + (dir.path() / "tmp").string() + " ";
    // Standard input to standard output, and a file of a format that seeks.
    auto r = RunShell("cd " + Quote(dir.path()) + " && " + env + "cat in.csv | " + kCli +
                      " convert --format json --output - - 2>err.txt");
    EXPECT_EQ(r.exitCode, 0) << ReadFile(dir.path() / "err.txt");
    EXPECT_EQ(r.out, json);
    // The closing message goes to standard error, so that standard output holds the export and
    // nothing else. For the same reason this run keeps the two streams apart instead of using In.
    EXPECT_EQ(ReadFile(dir.path() / "err.txt"),
              "Der Datenexport in die Standardausgabe wurde erfolgreich beendet.\n");
    // Python runs only if the conversion succeeds. testzip reads every member of the archive and
    // returns None if it finds no damaged one, so the printed word stands for a complete file.
    r = In(dir, env + kCli +
                    " convert --quiet --format xlsx --output - in.csv >out.xlsx && "
                    "/usr/bin/python3 -c \"import zipfile; "
                    "print(zipfile.ZipFile('out.xlsx').testzip())\"");
    EXPECT_EQ(r.out, "None\n");
    // The temporary files are gone.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
    // Standard input has no file name from which the name of the export could be formed. With
    // --output - there is one stream, into which several files cannot be divided.
    const std::pair<const char*, const char*> wrong[] = {
        {"convert - <in.csv", "geben Sie die Exportdatei mit --output an"},
        {"convert --output - --rows-per-file 1 in.csv", "--rows-per-file und --merge"},
    };
    for (const auto& [args, text] : wrong) {
        r = In(dir, kCli + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.out.find(text), std::string::npos) << args << ": " << r.out;
    }
}

TEST(ConvertDialect, NoFalseSuccess) {
    TempDir dir;
    const std::string german = "Kundennr;Name\r\n1;M\xFCller\r\n2;Schmidt\r\n";
    const struct {
        const char* name;
        std::string csv;
        const char* options;
        const char* warning; // UTF-8
    } cases[] = {
        {"a German spreadsheet read as the gateway's", german, "--input gateway",
         "Warnung: in.csv: Jede Zeile ergibt nur einen Wert; die Datei ist wohl mit --input csv "
         "--separator ';' zu lesen, gelesen wurde sie mit --input gateway.\n"},
        {"the wrong separator", german, "--separator ,",
         "die Datei ist wohl mit --input csv --separator ';' zu lesen, gelesen wurde sie mit "
         "--input csv --separator ','.\n"},
        {"an RFC 4180 file read as the gateway's", "\"a\",\"b\"\n\"zwei\nZeilen\",\"x\"\n",
         "--input gateway",
         "Warnung: in.csv: Zeile 2 hat 1 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Die Datei ist wohl mit --input csv --separator ',' zu lesen, gelesen "
         "wurde sie mit --input gateway.\n"},
        {"varying counts", "a;b\n1;2;3\n", "",
         "Warnung: in.csv: Zeile 2 hat 3 Werte, die erste Zeile 2.\n"
         "Warnung: in.csv: Gelesen mit --input csv --separator ';'.\n"},
        {"a quote not closed", "a,b\n1,\"offen\n2,3\n", "",
         "Warnung: in.csv: Ein Wert in Anf\xC3\xBChrungszeichen endet erst mit der Datei"},
    };
    for (const auto& c : cases) {
        WriteFile(dir.path() / "in.csv", c.csv);
        std::filesystem::remove(dir.path() / "in.txt");
        // Without --strict a doubtful file is still converted and the exit code is 0; the warning
        // alone tells the user.
        auto r = In(dir, kCli + " convert " + c.options + " in.csv");
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_NE(r.out.find(c.warning), std::string::npos) << c.name << ": " << r.out;
        // The first run has written in.txt. It must go, or the check after the strict run would
        // find the old file.
        std::filesystem::remove(dir.path() / "in.txt");
        // With --strict the same doubt becomes an error: the message begins with the program's
        // name in place of "Warnung", the exit code is 2, and no export is left behind.
        r = In(dir, kCli + " convert --strict " + c.options + " in.csv");
        EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.out;
        EXPECT_TRUE(r.out.starts_with("velquin-cli: in.csv: ")) << c.name << ": " << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "in.txt")) << c.name;
    }
    // Characters beyond Windows-1252 are counted.
    WriteFile(dir.path() / "in.csv", "a,b\n\xE2\x98\x83,\xF0\x9F\x98\x80\xC3\xA4\n");
    const auto r = In(dir, kCli + " convert --strict in.csv");
    // Replaced characters are reported but do not count as a misread file, so even --strict lets
    // them pass.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Warnung: in.csv: 2 Zeichen gibt es in Windows-1252 nicht; sie wurden "
                         "zu '?'.\n"),
              std::string::npos)
        << r.out;
    // Characters are counted, not bytes: the snowman has three bytes in UTF-8 and the smiley four,
    // and each becomes one question mark. The umlaut exists in Windows-1252 and is kept as E4.
    EXPECT_EQ(ReadFile(dir.path() / "in.txt"), "a\tb\r\n?\t?\xE4\r\n");
}

TEST(ConvertDialect, InputsThatAreNoCsvFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "daten");
    // The lengths 16 and 10 are needed because both contents contain NUL, at which a string built
    // from the literal alone would end.
    WriteFile(dir.path() / "bild.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    WriteFile(dir.path() / "utf16.csv", std::string("\xFF\xFE"
                                                    "a\0,\0b\0\n\0",
                                                    10));
    // The UTF-16 file is full of NUL bytes as well, so its byte order mark has to be recognised
    // before the general refusal of such files, or the user would get the less helpful message.
    const std::pair<const char*, const char*> cases[] = {
        {"daten", "velquin-cli: daten ist ein Ordner, keine Datei; geben Sie eine CSV-Datei an\n"},
        {"bild.png", "velquin-cli: Die Datei bild.png ist keine Textdatei (sie enth\xC3\xA4lt "
                     "NUL-Bytes"},
        {"utf16.csv", "Text in UTF-16"},
        {"fehlt.csv", "velquin-cli: Die Datei fehlt.csv kann nicht gelesen werden (Datei oder "
                      "Verzeichnis nicht gefunden)\n"},
    };
    for (const auto& [input, message] : cases) {
        const auto r = In(dir, kCli + " convert --output out.txt " + input);
        EXPECT_EQ(r.exitCode, 2) << input;
        EXPECT_NE(r.out.find(message), std::string::npos) << input << ": " << r.out;
        // The input is judged before the export is opened, or at least nothing of it remains, so a
        // refused call leaves no empty out.txt.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt")) << input;
    }
}

} // namespace
