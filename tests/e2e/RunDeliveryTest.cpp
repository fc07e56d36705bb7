// What a run delivers beyond one file: several formats from one load, the
// files packed (zip, gzip), nothing for an empty result, the mail's
// attachments named after the files, and a notice to a webhook. Against the
// shop stack, a real SMTP server and a small webhook, all on loopback; every
// file read back by Python's own readers.

#include "CliOnStack.h"
#include "SmtpServer.h"
#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "support/ScriptServer.h"
#include "support/TestSupport.h"
#include "support/Webhook.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

using namespace velquin;
using velquin::test::ReadFile;
using velquin::test::SmtpServer;

namespace {

namespace fs = std::filesystem;

// The names of the files in a folder, hidden ones included, sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorted by byte value, which the expected lists rely on: '+' and '-' come before '.', so
    // "Kunden+Zehn.XLSX" stands ahead of "Kunden.CSV".
    std::sort(names.begin(), names.end());
    return names;
}

// What a Python snippet prints, given the file as sys.argv[1].
std::string Python(const std::string& code, const fs::path& file) {
    // The snippet is put in single quotes for the shell, so it must use double quotes only. Error
    // output is merged into the result, so a Python traceback shows up in the failure message.
    const test::ShellResult r =
        test::RunShell("/usr/bin/python3 -c '" + code + "' '" + file.string() + "' 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// The rows of the workbook's sheets as openpyxl reads them: "name rows" each.
std::string WorkbookRows(const fs::path& file) {
    return Python("import openpyxl, sys\n"
                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                  "for ws in wb.worksheets: print(ws.title, ws.max_row)",
                  file);
}

// Prepares four statements with known outcomes: Kunden brings 25 rows, Niemand none, Falsch fails
// on a missing table and Zehn brings ten. The row counts expected in the tests depend on them.
class RunDelivery : public test::CliOnStack {
protected:
    void AddToConfig() override {
        TStatementFile statements;
        statements.Save(statements.Add("Kunden"), test::kCustomers);
        statements.Save(statements.Add("Niemand"), {"kundennr", "kunden WHERE kundennr < 0"});
        statements.Save(statements.Add("Falsch"), {"x", "gibtsnicht"});
        statements.Save(statements.Add("Zehn"),
                        {"kundennr, nachname", "kunden WHERE kundennr <= 10 ORDER BY kundennr"});
    }
    void Set(const std::string& name, const std::string& value) {
        // The config directory is a setting of the whole test process, so it is pointed at this
        // test's folder just for the write and reset afterwards.
        SetConfigDirectory(config.path());
        WriteSetting(SettingsKey, name, value);
        SetConfigDirectory({});
    }
    // Reads port and certificate from the server object, so the server must have started before
    // this is called.
    void UseSmtp(const SmtpServer& smtp) {
        Set("smtp_server", "127.0.0.1:" + std::to_string(smtp.Port));
        Set("smtp_user", test::kSmtpUser);
        Set("smtp_pass", "Geh\x80im");
        Set("smtp_from", "velquin@shop.example");
        Set("smtp_ca_file", smtp.Cert);
    }
    std::string Log() { return Cli("log").out; }

    test::TempDir certs;
};

// A piece to build patterns from. Matching any date instead of today's keeps a run across midnight
// from failing.
const std::string kDate = R"(\d{4}-\d\d-\d\d)";

TEST_F(RunDelivery, SeveralFormatsFromOneLoadArePackedAndMailed) {
    // Plain: a file per format from one gateway request, a log line per file.
    test::ShellResult r = Cli("run --statement Kunden --format csv,txt,xlsx --output "
                              "'out/{statement}-{format}.{ext}'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("Lese mySQL ergebnis.\nVerbinde mit FTP\n")) << r.out;
    // The search starts at 1 to pass over the line at position 0, so a second load for another
    // format would be found.
    EXPECT_EQ(r.out.find("Lese mySQL", 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exportdatei: out/Kunden-csv.CSV\nExportdatei: out/Kunden-txt.TXT\n"
                         "Exportdatei: out/Kunden-xlsx.XLSX\n"),
              std::string::npos)
        << r.out;
    const fs::path out = work.path() / "out";
    ASSERT_EQ(FilesIn(out),
              (std::vector<std::string>{"Kunden-csv.CSV", "Kunden-txt.TXT", "Kunden-xlsx.XLSX"}));
    const std::string csv = ReadFile(out / "Kunden-csv.CSV"),
                      txt = ReadFile(out / "Kunden-txt.TXT");
    // 25 customers give 25 line ends: there is no header line, as --names isn't given.
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 25);
    EXPECT_EQ(WorkbookRows(out / "Kunden-xlsx.XLSX"), "Sheet1 25\n");
    // The eight characters after the date are the time. The three lines must follow each other in
    // the order of the formats and, through the closing $, end the log.
    EXPECT_TRUE(std::regex_search(
        Log(), std::regex(kDate + R"( .{8}\tKunden\tcsv\t25\tout/Kunden-csv.CSV\tOK\n)" + kDate +
                          R"( .{8}\tKunden\ttxt\t25\tout/Kunden-txt.TXT\tOK\n)" + kDate +
                          R"( .{8}\tKunden\txlsx\t25\tout/Kunden-xlsx.XLSX\tOK\n$)")))
        << Log();
    // The next run uses the same pattern; only an emptied folder shows that it leaves nothing but
    // the packed files.
    fs::remove_all(out);

    // gzip: each file as .gz, the same bytes inside, nothing else left.
    r = Cli("run --quiet --statement Kunden --format csv,txt,xlsx --gzip --output "
            "'out/{statement}-{format}.{ext}'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(FilesIn(out), (std::vector<std::string>{"Kunden-csv.CSV.gz", "Kunden-txt.TXT.gz",
                                                      "Kunden-xlsx.XLSX.gz"}));
    // Writes through sys.stdout.buffer, since print would decode the bytes and add a line end.
    const char* gunzip = "import gzip, sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())";
    EXPECT_EQ(Python(gunzip, out / "Kunden-csv.CSV.gz"), csv);
    EXPECT_EQ(Python(gunzip, out / "Kunden-txt.TXT.gz"), txt);
    // openpyxl goes by the file's extension and refuses a .gz, so the unpacked bytes are first
    // stored under an .xlsx name.
    test::WriteFile(work.path() / "unpacked.xlsx", Python(gunzip, out / "Kunden-xlsx.XLSX.gz"));
    EXPECT_EQ(WorkbookRows(work.path() / "unpacked.xlsx"), "Sheet1 25\n");
    EXPECT_NE(Log().find("\tKunden\tcsv\t25\tout/Kunden-csv.CSV.gz\tOK\n"), std::string::npos);
    fs::remove_all(out);

    // zip, mailed: one archive named after statement and date, the mail's
    // one attachment, its body listing each file with its records.
    SmtpServer smtp(certs.path(), "starttls");
    ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
    UseSmtp(smtp);
    r = Cli("run --quiet --statement Kunden --format csv,txt --zip --mail-to a@example.org "
            "--output 'out/{statement}-{format}.{ext}'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> zipped = FilesIn(out);
    // A fatal check, because zipped[0] is read from here on.
    ASSERT_EQ(zipped.size(), 1u);
    EXPECT_TRUE(std::regex_match(zipped[0], std::regex("Kunden-" + kDate + R"(\.zip)")))
        << zipped[0];
    // testzip returns None when every entry's checksum is right. Otherwise the assert ends Python
    // with an error, which the helper reports through the exit code.
    EXPECT_EQ(Python("import zipfile, sys\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "assert z.testzip() is None\n"
                     "print(z.namelist())",
                     out / zipped[0]),
              "['Kunden-csv.CSV', 'Kunden-txt.TXT']\n");
    EXPECT_EQ(
        Python("import zipfile, sys; "
               "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(\"Kunden-csv.CSV\"))",
               out / zipped[0]),
        csv);
    // The attachment is stored under the mail's number and its own name, so this compares both the
    // name and the bytes with the archive on disk.
    EXPECT_EQ(ReadFile(smtp.Mails / ("1.att." + zipped[0])), ReadFile(out / zipped[0]));
    // The full listing rules out a second mail and a second attachment, such as the unpacked files
    // sent along.
    EXPECT_EQ(FilesIn(smtp.Mails),
              (std::vector<std::string>{"1.att." + zipped[0], "1.eml", "1.txt"}));
    const std::string mail = ReadFile(smtp.Mails / "1.txt");
    for (const std::string& line :
         {"- Kunden-csv.CSV in " + zipped[0] + " (CSV (.csv)): 25 Datensätze",
          "- Kunden-txt.TXT in " + zipped[0] + " (Text (.txt)): 25 Datensätze"})
        EXPECT_NE(mail.find(line), std::string::npos) << line << " in\n" << mail;
}

TEST_F(RunDelivery, AnEmptyResultIsSkippedAndTheMailNamesTheFileAfterTheStatement) {
    SmtpServer smtp(certs.path(), "starttls");
    ASSERT_NE(smtp.Port, 0) << "the SMTP server did not start";
    UseSmtp(smtp);
    // Without a pattern the file is the format's fixed one; the mail names it
    // after the statement and the run's date.
    test::ShellResult r =
        Cli("run --quiet --statement Kunden --format xlsx --mail-to a@example.org");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> mailed = FilesIn(smtp.Mails);
    // Three files make up one mail with one attachment; sorted, the attachment comes first, as
    // "1.att" stands before "1.eml".
    ASSERT_EQ(mailed.size(), 3u);
    EXPECT_TRUE(std::regex_match(mailed[0], std::regex(R"(1\.att\.Kunden-)" + kDate + R"(\.xlsx)")))
        << mailed[0];
    // The dated name exists only in the mail: on disk the file keeps its fixed name, with the same
    // bytes.
    EXPECT_EQ(ReadFile(smtp.Mails / mailed[0]), ReadFile(work.path() / "export/Export.XLSX"));
    // Removed because the cases below expect the export folder to be empty.
    fs::remove(work.path() / "export/Export.XLSX");

    struct Case {
        const char* how;
        const char* option;
        const char* setting;
    } cases[] = {{"option", " --skip-empty", ""}, {"setting", "", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Set("skip_empty", c.setting);
        r = Cli(std::string("run --statement Niemand --format xlsx --mail-to a@example.org") +
                c.option);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(r.out.ends_with("Das Ergebnis ist leer (0 Datensätze).\n"
                                    "Keine Exportdatei und keine Mail (skip_empty)\n"))
            << r.out;
        EXPECT_TRUE(fs::is_empty(work.path() / "export"));
        // The run above sent mail number 1, so any mail for the empty result would appear as
        // number 2.
        EXPECT_FALSE(fs::exists(smtp.Mails / "2.eml"));
        // The two tabs in a row are the empty column for the file: the run is logged with 0
        // records and no path.
        EXPECT_TRUE(Log().ends_with("\tNiemand\txlsx\t0\t\tleer: keine Datei\n")) << Log();
    }
}

TEST_F(RunDelivery, TheWebhookHearsOfFailuresOrOfEveryRunAndNeverFailsOne) {
    {
        test::Webhook hook(200);
        ASSERT_NE(hook.port, 0);
        // By default only a failure is told.
        EXPECT_EQ(
            Cli("run --quiet --statement Falsch --format csv --notify " + hook.Url()).exitCode, 1);
        // A successful run that must leave no notice. Of the four runs here only three are
        // expected below.
        EXPECT_EQ(
            Cli("run --quiet --statement Kunden --format csv --notify " + hook.Url()).exitCode, 0);
        // From the settings, every run.
        Set("notify_url", hook.Url());
        // Both settings stay in force for the rest of the test, also after this first webhook is
        // gone.
        Set("notify_on", "immer");
        EXPECT_EQ(Cli("run --quiet --statement Kunden --format csv,txt").exitCode, 0);
        EXPECT_EQ(Cli("run --quiet --statement Niemand --format csv --skip-empty").exitCode, 0);
        const std::string notices = hook.Notices();
        // Has to match everything received, so one notice too many or in another order fails. The
        // count of rows is 25 for csv and txt together, not 50, because both files come from the
        // same load. The dot doesn't match a line end, so the loose part of the error text can't
        // swallow the next notice.
        const std::regex want(
            "application/json \\{\"duration\": [0-9.]+, \"files\": \\[\\], \"format\": \"csv\", "
            "\"message\": \"Fehler: Falsches Statement\\. \\(MySQL-Fehler 1146: Table "
            "'shop\\.gibtsnicht' doesn't exist\\)\", \"result\": \"fehler\", \"rows\": 0, "
            "\"statement\": \"Falsch\", \"text\": \"Velquin: Falsch \\(csv\\) fehlgeschlagen: "
            "Fehler: Falsches Statement\\. .*\"\\}\n"
            "application/json \\{\"duration\": [0-9.]+, \"files\": \\[\"export/Export.CSV\", "
            "\"export/Export.TXT\"\\], \"format\": \"csv,txt\", \"message\": \"\", \"result\": "
            "\"ok\", \"rows\": 25, \"statement\": \"Kunden\", \"text\": \"Velquin: Kunden "
            "\\(csv,txt\\): 25 Datensätze in Export.CSV, Export.TXT \\([0-9.]+ s\\)\"\\}\n"
            "application/json \\{\"duration\": [0-9.]+, \"files\": \\[\\], \"format\": \"csv\", "
            "\"message\": \"\", \"result\": \"leer\", \"rows\": 0, \"statement\": \"Niemand\", "
            "\"text\": \"Velquin: Niemand \\(csv\\) ohne Datensätze, keine Datei \\([0-9.]+ "
            "s\\)\"\\}\n");
        EXPECT_TRUE(std::regex_match(notices, want)) << notices;
    }
    // A webhook that refuses or is not there is a note; the run's outcome stands.
    test::Webhook refusing(500);
    ASSERT_NE(refusing.port, 0);
    const std::string gone = "http://127.0.0.1:1/hook";
    struct Case {
        std::string url, statement;
        int exitCode;
        std::string note;
    } cases[] = {
        {refusing.Url(), "Kunden", 0, "kam nicht an: HTTP 500\n"},
        {refusing.Url(), "Falsch", 1, "kam nicht an: HTTP 500\n"},
        {gone, "Kunden", 0, "kam nicht an: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + c.statement);
        // The address on the command line takes precedence over notify_url, which still names the
        // first webhook.
        const test::ShellResult r =
            Cli("run --quiet --statement " + c.statement + " --format csv --notify " + c.url);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find("Hinweis: Die Benachrichtigung an " + c.url + " " + c.note),
                  std::string::npos)
            << r.out;
        // The log has to end with the run's own outcome; a failed notice adds nothing to it.
        EXPECT_TRUE(Log().ends_with(c.exitCode == 0 ? "\tOK\n" : "doesn't exist)\n")) << Log();
    }
    const std::string refused = refusing.Notices();
    // Only the first two cases address this webhook, so two lines mean one attempt each, without a
    // repeat after the refusal.
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 2) << refused;
}

// For xlsx the statements share one workbook, whose name joins theirs with '+', while csv gives
// each a file of its own.
TEST_F(RunDelivery, SeveralStatementsFillOneWorkbookOrAFileEachAllOrNone) {
    const test::ShellResult r = Cli("run --quiet --statement Kunden --statement Zehn --format "
                                    "xlsx,csv --output 'out/{statement}.{ext}'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const fs::path out = work.path() / "out";
    ASSERT_EQ(FilesIn(out),
              (std::vector<std::string>{"Kunden+Zehn.XLSX", "Kunden.CSV", "Zehn.CSV"}));
    // One sheet per statement, named after it and in the order of the command line.
    EXPECT_EQ(WorkbookRows(out / "Kunden+Zehn.XLSX"), "Kunden 25\nZehn 10\n");
    const std::string zehn = ReadFile(out / "Zehn.CSV");
    EXPECT_EQ(std::count(zehn.begin(), zehn.end(), '\n'), 10) << zehn;
    // The workbook's line counts the records of both sheets, 25 + 10 = 35. Each .* stays within
    // one line and covers just the date and time, so the three log lines must stand directly below
    // each other.
    EXPECT_TRUE(std::regex_search(
        Log(),
        std::regex(
            R"(\tKunden\+Zehn\txlsx\t35\tout/Kunden\+Zehn.XLSX\tOK\n.*)"
            R"(\tKunden\tcsv\t25\tout/Kunden.CSV\tOK\n.*\tZehn\tcsv\t10\tout/Zehn.CSV\tOK\n$)")))
        << Log();

    // One statement fails: none of the files is put in place, none is left half.
    const test::ShellResult failed = Cli("run --quiet --statement Kunden --statement Falsch "
                                         "--format xlsx,csv --output 'neu/{statement}.{ext}'");
    // Exit code 1 stands for a run that failed on the way; arguments refused beforehand give 2, as
    // the next test expects.
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_TRUE(failed.out.starts_with("Fehler: Falsches Statement. (MySQL-Fehler 1146"))
        << failed.out;
    // The output folder itself is expected to remain: is_empty throws for a path that doesn't
    // exist.
    EXPECT_TRUE(fs::is_empty(work.path() / "neu"));
}

TEST_F(RunDelivery, ClashingFormatsAreRefusedBeforeAnyRequest) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--format xls,excel",
         "Die Formate xls und excel schreiben beide export/Export.XLS – im Exportpfad (--output) "
         "{format} oder {ext} verwenden"},
        {"--format csv,txt --output 'out/{statement}.dat'",
         "Die Formate csv und txt schreiben beide out/Kunden.dat"},
        {"--format csv,CSV", "Das Format CSV ist mehrfach angegeben"},
        {"--format csv --zip --gzip", "--zip und --gzip schließen sich aus"},
        {"--statement Zehn --format xlsx,csv",
         "Mehrere Statements schreiben im Format csv je eine Datei: der Exportpfad (--output oder "
         "export_path) braucht dafür {statement}"},
        {"--statement kunden --format csv --output '{statement}'",
         "Das Statement Kunden ist mehrfach angegeben"},
    };
    // The arguments are appended to "--statement Kunden", so a case with a further --statement
    // names two. The cases "CSV" and "kunden" show that formats and statement names are compared
    // without regard to case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const test::ShellResult r = Cli(std::string("run --statement Kunden ") + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // An empty import folder shows that no result was fetched, and the empty export folder
        // that nothing was written.
        EXPECT_TRUE(fs::is_empty(work.path() / "import"));
        EXPECT_TRUE(fs::is_empty(work.path() / "export"));
    }
    // Refused calls don't count as runs and leave no line in the log.
    EXPECT_EQ(Log(), "");
}

TEST_F(RunDelivery, AnArchiveThatCannotBePutInPlaceLeavesTheFilesAsWritten) {
    // A folder where the archive would go: its rename fails at the end.
    const std::string today = test::RunShell("date +%F").out.substr(0, 10);
    const fs::path out = work.path() / "out", zip = out / ("Kunden-" + today + ".zip");
    // Also creates the folder out above it. A file can't be renamed onto a directory, not even by
    // root, so the failure doesn't depend on who runs the test.
    fs::create_directories(zip);
    const test::ShellResult r = Cli(
        "run --quiet --statement Kunden --format csv,txt --zip --output 'out/{statement}.{ext}'");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(r.out.starts_with("Fehler: Die Datei out/Kunden-" + today +
                                  ".zip kann nicht geschrieben werden"))
        << r.out;
    // No temporary file is left; the exports stay whole.
    EXPECT_EQ(FilesIn(out),
              (std::vector<std::string>{"Kunden-" + today + ".zip", "Kunden.CSV", "Kunden.TXT"}));
    EXPECT_TRUE(fs::is_empty(zip));
    // Counted to show that the export is complete and not cut short by the failure.
    const std::string txt = ReadFile(out / "Kunden.TXT");
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 25);
    // The log keeps the 25 records and the path of the unpacked file, with the archive's error in
    // place of OK.
    EXPECT_NE(Log().find("\tKunden\ttxt\t25\tout/Kunden.TXT\tFehler: Die Datei out/Kunden-"),
              std::string::npos)
        << Log();
}

} // namespace
