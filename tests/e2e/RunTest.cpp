// Whole runs against the real shop stack: the gateway query, the FTP
// download, the load and the export, as the main window and velquin-cli run
// them.

#include "ShopStackEnv.h"
#include "app/core/ConfigDir.h"
#include "app/core/RunWorkflow.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "sheets/ReadBack.h"
#include "support/FakeFtp.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <unistd.h>

using namespace velquin;
using velquin::test::kCustomers;
using velquin::test::ReadFile;
using velquin::test::StackValue;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// The window side of a run, as a list of what happened.
struct RecordingView : IRunView {
    std::vector<std::string> calls;
    void ShowProgressWindow() override { calls.push_back("show"); }
    void CloseProgressWindow() override { calls.push_back("close"); }
    void RepaintProgressWindow() override { calls.push_back("export"); }
    void DisableInputs() override { calls.push_back("disable"); }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

const TStatementTexts kArticles{"artikelnr, bezeichnung, preis",
                                "artikel WHERE artikelnr <= 300 ORDER BY artikelnr"};

// The result files in the gateway's folder.
std::vector<std::filesystem::path> GatewayResultFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(StackValue("GATEWAY_DIR")))
        if (entry.path().filename().string().starts_with("exportcsv"))
            files.push_back(entry.path());
    return files;
}

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StackValue("HTTP_PORT").empty())
            << "the shop stack is not running: see the shop_stack_start test's output";
        ConfigureClients();
        workflow.StatementChosen = workflow.FormatChosen = true;
    }

    // The settings of the stack.
    void ConfigureClients() {
        auto& c = workflow.Clients;
        c.Gateway = {StackValue("SERVER_PATH"), "localhost", StackValue("SHOP_USER"),
                     StackValue("SHOP_PASS"), StackValue("SHOP_DB")};
        c.Ftp.Host = StackValue("FTP_SERVER");
        c.Ftp.Username = StackValue("FTP_USER");
        c.Ftp.Password = StackValue("FTP_PASS");
        c.FtpPath = StackValue("FTP_PATH");
    }

    // The rows as the database's own client gives them, tab-separated with CR LF.
    static std::string DatabaseRows(const TStatementTexts& s) {
        return test::DatabaseLines("SELECT " + s.Select + " FROM " + s.From).Text();
    }

    test::FakeDesktop desktop;
    test::WorkFolder work; // a run downloads to import/ and exports to export/ below it
    TLogBook log;
    TProgress progress;
    RecordingView view;
    TRunWorkflow workflow{log, progress, view};
};

TEST_F(Run, AClickRunsQueryDownloadLoadAndTheChosenExport) {
    workflow.ExportIndex = ExportFormatIndex("txt");
    workflow.Run(kCustomers);
    EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP"}));
    EXPECT_EQ(workflow.FieldCount, 6);
    EXPECT_EQ(workflow.RecordCount, 25);
    EXPECT_EQ(workflow.LoadedRecords, 25);
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
    // Shown, inputs disabled at 100 % of the load, the export started, closed by its last step.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show", "disable", "export", "close"}));
    EXPECT_TRUE(progress.State().ProgressMayClose);
    EXPECT_TRUE(workflow.Table.ClientDataSet.Active());
    EXPECT_EQ(workflow.Table.ClientDataSet.RecordCount(), 25);
}

TEST_F(Run, NothingHappensBeforeBothListsWereChanged) {
    workflow.FormatChosen = false;
    workflow.ExportIndex = ExportFormatIndex("txt");
    workflow.Run(kCustomers);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(log.Lines().Count(), 0);
}

// The export of a format as its real reader gives it back, the texts in
// UTF-8; formats without an entry (and DIF, whose reader retypes the dates)
// are read back by their own tests.
const std::map<std::string, std::function<test::ReadSheet(const std::string&)>>& Readers() {
    static const auto ssconvert = [](const char* importer,
                                     std::vector<std::string> tolerated = {}) {
        return [importer, tolerated](const std::string& file) {
            return test::Ssconvert(file, importer, tolerated);
        };
    };
    static const std::map<std::string, std::function<test::ReadSheet(const std::string&)>>
        readers = {
            {"csv",
             [](const std::string& file) {
                 return test::DumpedSheet("interchange_dump.py", "Python's csv", file, nullptr,
                                          {"csv", ";", "utf-8-sig"});
             }},
            {"json",
             [](const std::string& file) {
                 return test::DumpedSheet("interchange_dump.py", "Python's json", file, nullptr,
                                          {"json"});
             }},
            // gnumeric says it meets the fonts late, and keeps every value.
            {"xls", ssconvert("Gnumeric_Excel:excel", {"Invalid font index", "XL: Xf index"})},
            {"xlsx", ssconvert("Gnumeric_Excel:xlsx")},
            {"slk", ssconvert("Gnumeric_sylk:sylk")},
            {"wk1", ssconvert("Gnumeric_lotus:lotus")},
            {"dbf",
             [](const std::string& file) {
                 auto sheet = test::Ssconvert(file, "Gnumeric_xbase:xbase");
                 if (!sheet.empty()) sheet.erase(sheet.begin()); // the field names
                 return sheet;
             }},
        };
    return readers;
}

TEST_F(Run, EveryFormatOfTheListExportsTheLoadedRows) {
    const test::Rows expected =
        test::DatabaseValues("SELECT " + kCustomers.Select + " FROM " + kCustomers.From);
    const auto formats = ExportFormatTable();
    for (int index = 0; index < static_cast<int>(formats.size()); ++index) {
        const std::string key = formats[static_cast<size_t>(index)].Key;
        const std::string entry = formats[static_cast<size_t>(index)].EntryText;
        workflow.ExportIndex = index;
        const size_t boxes = desktop.Boxes().size();
        workflow.Run(kCustomers);
        const auto& component = workflow.Components[index];
        ASSERT_GT(desktop.Boxes().size(), boxes) << entry;
        const std::string report = desktop.Boxes().back().text;
        if (key == "mdb") { // the Access entry has no table name, by design
            EXPECT_EQ(report, "Fehler beim Datenexport.: Die Eigenschaft TableName wurde nicht "
                              "spezifiziert.");
            continue;
        }
        EXPECT_EQ(component.ExportState, xsDone) << entry << ": " << report;
        if (key == "clipboard")
            EXPECT_EQ(desktop.ClipboardText(), DatabaseRows(kCustomers));
        else
            EXPECT_TRUE(std::filesystem::exists(component.FileName) ||
                        std::filesystem::exists(component.FileName + ".DB"))
                << entry;
        if (const auto reader = Readers().find(key); reader != Readers().end()) {
            test::Rows rows;
            for (const auto& row : reader->second(component.FileName)) {
                rows.emplace_back();
                for (const auto& cell : row)
                    rows.back().push_back(cell.text);
            }
            EXPECT_EQ(rows, expected) << entry;
        }
        EXPECT_EQ(view.calls.back(), "close") << entry;
    }
}

// The application's SQL script loads into the shop's own database from its
// client: the script names its character set, and its table SQL (a reserved
// word) is quoted.
TEST_F(Run, TheSqlScriptLoadsIntoTheShopsDatabase) {
    workflow.ExportIndex = ExportFormatIndex("sql");
    workflow.Run(kCustomers);
    const auto& component = workflow.Components["sql"];
    ASSERT_EQ(component.ExportState, xsDone) << desktop.Boxes().back().text;
    const std::string db = "velquin_script_" + std::to_string(::getpid());
    std::string columns;
    for (int i = 1; i <= 6; ++i)
        columns += (i > 1 ? ", F" : "F") + std::to_string(i) + " VARCHAR(255)";
    ASSERT_EQ(test::DatabaseClient("-e 'CREATE DATABASE " + db + " CHARACTER SET utf8mb4; CREATE TABLE " + db +
                     ".`SQL` (" + columns + ")'"),
              "");
    const std::string load = test::DatabaseClient(db + " <'" + component.FileName + "'");
    const std::string rows = test::DatabaseClient(db + " -e 'SELECT * FROM `SQL`'");
    test::DatabaseClient("-e 'DROP DATABASE " + db + "'");
    EXPECT_EQ(load, "");
    EXPECT_EQ(StringReplaceAll(Utf8ToCp1252(rows), "\n", "\r\n"), DatabaseRows(kCustomers));
}

TEST_F(Run, FailuresLogTheirLineCloseTheWindowAndLeaveTheInputsEnabled) {
    struct Case {
        const char* name;
        std::function<void(TRunWorkflow&)> change;
        const char* line;
    } cases[] = {
        {"wrong password", [](TRunWorkflow& w) { w.Clients.Gateway.Password = "falsch"; },
         "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden."},
        {"ftp login", [](TRunWorkflow& w) { w.Clients.Ftp.Password = "falsch"; },
         "Fehler: Anmeldung abgelehnt (530 "},
        {"import folder", [](TRunWorkflow&) { std::filesystem::remove("import"); },
         "Fehler: Datei \"import/exportcsv.csv\" kann nicht erstellt werden"},
    };
    workflow.ExportIndex = ExportFormatIndex("txt");
    const std::vector<std::filesystem::path> before = GatewayResultFiles();
    for (const auto& c : cases) {
        ConfigureClients();
        c.change(workflow);
        log.Clear();
        view.calls.clear();
        workflow.Run(kCustomers);
        ASSERT_GE(log.Lines().Count(), 1) << c.name;
        EXPECT_TRUE(log.Lines()[log.Lines().Count() - 1].starts_with(c.line))
            << c.name << ": " << log.Lines().Text();
        EXPECT_EQ(view.calls, (std::vector<std::string>{"show", "close"})) << c.name;
        EXPECT_FALSE(std::filesystem::exists("export/Export.TXT")) << c.name;
    }
    // The two failed downloads left their files on the server for the
    // gateway's clean-up; none was removed before it was downloaded.
    std::vector<std::filesystem::path> left = GatewayResultFiles();
    std::erase_if(left, [&](const auto& file) { return std::ranges::count(before, file) > 0; });
    EXPECT_EQ(left.size(), 2u);
    for (const auto& file : left)
        std::filesystem::remove(file);
    // Nothing is left half-done: the next run with good settings works.
    ConfigureClients();
    std::filesystem::create_directory("import");
    view.calls.clear();
    workflow.Run(kCustomers);
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
}

TEST_F(Run, AFailedExportClosesTheProgressWindow) {
    workflow.ExportIndex = ExportFormatIndex("txt");
    std::filesystem::remove("export");
    workflow.Run(kCustomers);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show", "disable", "export", "close"}));
    EXPECT_TRUE(desktop.Boxes().back().text.starts_with("Fehler beim Datenexport.: Datei "));
    EXPECT_EQ(log.Lines().Count(), 2); // the component reported it, not the log
}

// Runs velquin-cli in the working folder: exit code and all it said.
std::pair<int, std::string> RunCli(const std::string& args) {
    auto r = test::RunShell(std::string(VELQUIN_CLI) + " " + args + " 2>&1");
    return {r.exitCode, r.out};
}

// A configuration folder with the stack's settings and the statements.
struct StackConfig {
    TempDir dir;
    explicit StackConfig(const TStatementTexts& texts = kCustomers)
        : StackConfig(
              std::vector<std::pair<std::string, TStatementTexts>>{{"Kunden bis 25", texts}}) {}
    explicit StackConfig(const std::vector<std::pair<std::string, TStatementTexts>>& statements) {
        SetConfigDirectory(dir.path());
        test::WriteStackSettings();
        TStatementFile file;
        for (const auto& [name, texts] : statements)
            file.Save(file.Add(name), texts);
        SetConfigDirectory({});
    }
    std::string Option() const { return "--config '" + dir.path().string() + "'"; }
};

// velquin-cli run in the folder work, started without waiting for it.
std::unique_ptr<test::ShellProcess> StartCliRun(const StackConfig& config,
                                                const std::filesystem::path& work,
                                                const std::string& statement,
                                                const std::string& options = {}) {
    return std::make_unique<test::ShellProcess>(
        "cd '" + work.string() + "' && " + VELQUIN_CLI + " run " + config.Option() +
        " --statement '" + statement + "' --format txt " + options + " 2>&1");
}

TEST_F(Run, TheCommandLineRunsAConfiguredStatement) {
    StackConfig config(std::vector<std::pair<std::string, TStatementTexts>>{
        {"Kunden bis 25", kCustomers},
        {"Falsch", {"x", "gibtsnicht"}},
        {"Leer", {"kundennr", "kunden WHERE kundennr < 0"}}});
    const auto [code, out] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "Lese mySQL ergebnis.\nVerbinde mit FTP\n"
                   "Der Datenexport in die Datei export/Export.TXT wurde erfolgreich beendet.\n"
                   "Exportdatei: export/Export.TXT\n");
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
    // No password is written in the clear.
    EXPECT_EQ(ReadFile(config.dir.path() / "settings.ini").find(StackValue("SHOP_PASS")),
              std::string::npos);

    // An empty result is written, and said to be empty.
    const auto [emptyCode, emptyOut] =
        RunCli("run " + config.Option() + " --statement Leer --format txt");
    EXPECT_EQ(emptyCode, 0) << emptyOut;
    EXPECT_EQ(emptyOut, "Lese mySQL ergebnis.\nVerbinde mit FTP\n"
                        "Der Datenexport in die Datei export/Export.TXT wurde erfolgreich beendet.\n"
                        "Das Ergebnis ist leer (0 Datens\xC3\xA4tze).\n"
                        "Exportdatei: export/Export.TXT\n");

    // The database's own error reaches the message.
    const auto [failedCode, failedOut] =
        RunCli("run " + config.Option() + " --statement Falsch --format txt");
    EXPECT_EQ(failedCode, 1);
    EXPECT_EQ(failedOut, "Fehler: Falsches Statement. (MySQL-Fehler 1146: Table 'shop.gibtsnicht' "
                         "doesn't exist)\n");

    // Quiet, a run that succeeds says nothing; one that fails still says why.
    std::filesystem::remove("export/Export.TXT");
    const auto [quietCode, quietOut] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt --quiet");
    EXPECT_EQ(quietCode, 0);
    EXPECT_EQ(quietOut, "");
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
    EXPECT_EQ(RunCli("run " + config.Option() + " --statement Falsch --format txt --quiet"),
              std::pair(failedCode, failedOut));
}

// Two runs at the same time against one gateway: each export holds its own
// statement's rows, and no result file stays on the server.
TEST_F(Run, TwoRunsAtTheSameTimeEachExportTheirOwnRows) {
    StackConfig config(std::vector<std::pair<std::string, TStatementTexts>>{
        {"Kunden", kCustomers}, {"Artikel", kArticles}});
    const struct {
        const char* statement;
        std::string rows;
    } runs[] = {{"Kunden", DatabaseRows(kCustomers)}, {"Artikel", DatabaseRows(kArticles)}};
    const size_t filesBefore = GatewayResultFiles().size();
    TempDir folders[2];
    for (const TempDir& folder : folders) {
        std::filesystem::create_directory(folder.path() / "import");
        std::filesystem::create_directory(folder.path() / "export");
    }
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<test::ShellProcess> started[2];
        for (int i = 0; i < 2; ++i)
            started[i] = StartCliRun(config, folders[i].path(), runs[i].statement);
        for (int i = 0; i < 2; ++i) {
            const auto [code, out] = started[i]->Wait();
            ASSERT_EQ(code, 0) << runs[i].statement << " in round " << round << ": " << out;
            ASSERT_EQ(ReadFile(folders[i].path() / "export/Export.TXT"), runs[i].rows)
                << runs[i].statement << " in round " << round;
        }
    }
    EXPECT_EQ(GatewayResultFiles().size(), filesBefore);
}

// Two runs at the same time in one folder, of two statements whose results
// have the same shape: each export holds its own statement's rows.
TEST_F(Run, TwoRunsAtTheSameTimeInOneFolderEachExportTheirOwnRows) {
    const TStatementTexts even{"p.bestellnr, p.pos, p.menge, p.einzelpreis",
                               "positionen p WHERE p.bestellnr % 2 = 0 ORDER BY 1, 2 LIMIT 1500"};
    const TStatementTexts odd{even.Select,
                              "positionen p WHERE p.bestellnr % 2 = 1 ORDER BY 1, 2 LIMIT 1500"};
    StackConfig config(
        std::vector<std::pair<std::string, TStatementTexts>>{{"Gerade", even}, {"Ungerade", odd}});
    const struct {
        const char* statement;
        const char* output;
        std::string rows;
    } runs[] = {{"Gerade", "export/gerade.txt", DatabaseRows(even)},
                {"Ungerade", "export/ungerade.txt", DatabaseRows(odd)}};
    ASSERT_NE(runs[0].rows, runs[1].rows);
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<test::ShellProcess> started[2];
        for (int i = 0; i < 2; ++i)
            started[i] = StartCliRun(config, work.path(), runs[i].statement,
                                     std::string("--quiet --output ") + runs[i].output);
        for (int i = 0; i < 2; ++i) {
            const auto [code, out] = started[i]->Wait();
            ASSERT_EQ(code, 0) << runs[i].statement << " in round " << round << ": " << out;
            // Compared as a truth: the files are too long to be shown.
            ASSERT_TRUE(ReadFile(runs[i].output) == runs[i].rows)
                << runs[i].statement << " in round " << round;
        }
    }
    // The last run's result stays in place; no run left a file of its own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("import"),
                            std::filesystem::directory_iterator()),
              1);
}

const std::string kHex = "0123456789abcdef0123456789abcdef";
const std::string kOwnFile = "exportcsv-" + kHex + ".csv";

// A forged answer cannot make the run download, or remove, any file on the
// server but a result file in the gateway's own form.
TEST_F(Run, AnAnswerNamingAnyOtherFileTouchesNothingOnTheServer) {
    test::FakeFtp server("ok");
    ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
    workflow.Clients.Ftp.Host = "127.0.0.1:" + std::to_string(server.port);
    workflow.ExportIndex = ExportFormatIndex("txt");
    const std::string hostile[] = {
        "config.php",
        "index.php",
        ".htaccess",
        "exportcsv.csv",
        "../x",
        "/etc/passwd",
        "../" + kOwnFile,
        "exportcsv-" + UpperCase(kHex) + ".csv",
        "exportcsv-" + kHex.substr(1) + ".csv",
        "exportcsv-" + kHex + "0.csv",
        "exportcsv-" + kHex.substr(1) + "g.csv",
        "exportcsv-" + kHex + ".columns",
        "exportcsv-" + kHex + ".csv.php",
        "exportcsv-" + kHex + ".CSV",
        "Exportcsv-" + kHex + ".csv",
        kOwnFile + " ",
    };
    for (const std::string& name : hostile) {
        test::FakeHttpServer gateway(test::FakeHttpServer::Ok("3,50," + name));
        workflow.Clients.Gateway.ServerPath = gateway.url();
        log.Clear();
        workflow.Run(kCustomers);
        EXPECT_EQ(log.Lines(),
                  (TStringList{"Lese mySQL ergebnis.",
                               "Fehler: Unerwartete Antwort der PHP Datei: 3,50," + name}))
            << name;
    }
    // No client but the test's own came to the FTP server.
    EXPECT_EQ(server.OutputAfterOwnQuit(), "QUIT\n");
    EXPECT_TRUE(std::filesystem::is_empty("import"));
    EXPECT_TRUE(std::filesystem::is_empty("export"));
}

// The downloaded file is checked against the answer (the size the gateway
// announces, the records, the last line end) before anything is exported
// and before it leaves the server; a file that grows beyond the announced
// size or ftp_max_bytes, or takes longer than ftp_total_timeout, is stopped.
// A file that fails leaves the earlier local result as it was.
TEST_F(Run, TheResultFileIsCheckedBeforeItLeavesTheServer) {
    // The fake server's file: 50 records of 3 values, 1000 bytes with CR LF.
    const std::string unended = (work.path() / "unended.csv").string();
    WriteFile(unended, "\"1\",\"2\"\r\n\"3\",\"4\"");
    const std::string bytes = "X-Velquin-Result-Bytes: ";
    const struct {
        const char* mode;
        std::string file; // served instead of the fake server's own
        std::string answer;
        std::string headers;
        std::int64_t maxBytes;
        int totalTimeout;
        std::string error; // empty: the run succeeds
    } cases[] = {
        {"ok", "", "3,50," + kOwnFile, bytes + "1000\r\n", 0, 0, ""},
        {"ok", "", "3,50," + kOwnFile, "", 0, 0, ""},
        {"ok", "", "3,50," + kOwnFile, bytes + "1001\r\n", 0, 0,
         "Die Ergebnisdatei passt nicht zur Abfrage: 1000 statt 1001 Bytes"},
        {"ok", "", "3,50," + kOwnFile, bytes + "999\r\n", 0, 0,
         "Die Ergebnisdatei passt nicht zur Abfrage: mehr als die angekündigten 999 Bytes"_cp1252},
        {"ok", "", "3,49," + kOwnFile, "", 0, 0,
         "Die Ergebnisdatei passt nicht zur Abfrage: 50 statt 49 Datensätze"_cp1252},
        {"ok", unended, "2,2," + kOwnFile, "", 0, 0,
         "Die Ergebnisdatei passt nicht zur Abfrage: der letzte Datensatz endet ohne Zeilenende"},
        {"endless", "", "3,50," + kOwnFile, bytes + "1000\r\n", 0, 0,
         "Die Ergebnisdatei passt nicht zur Abfrage: mehr als die angekündigten 1000 Bytes"_cp1252},
        {"endless", "", "3,50," + kOwnFile, "", 100000, 0,
         "Die Datei " + kOwnFile +
             " ist größer als 100000 Bytes, der Download wurde abgebrochen – ftp_max_bytes"_cp1252},
        {"drip", "", "3,50," + kOwnFile, "", 0, 2,
         "Zeitüberschreitung der FTP-Verbindung: der Download dauert länger als 2 s – "
         "ftp_total_timeout"_cp1252},
    };
    workflow.ExportIndex = ExportFormatIndex("txt");
    for (const auto& c : cases) {
        const std::string what = std::string(c.mode) + " " + c.answer + " " + c.headers;
        test::FakeFtp server(c.mode, c.file);
        ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
        test::FakeHttpServer gateway(test::FakeHttpServer::Ok(c.answer, c.headers));
        workflow.Clients.Gateway.ServerPath = gateway.url();
        workflow.Clients.Ftp.Host = "127.0.0.1:" + std::to_string(server.port);
        workflow.Clients.Ftp.MaxBytes = c.maxBytes;
        workflow.Clients.Ftp.TotalTimeout = c.totalTimeout;
        WriteFile("import/exportcsv.csv", "\"alt\"\r\n");
        std::filesystem::remove_all("export");
        std::filesystem::create_directory("export");
        log.Clear();
        workflow.Run(kCustomers);
        const std::string commands = server.Output();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("import"),
                                std::filesystem::directory_iterator()),
                  1)
            << what;
        if (c.error.empty()) {
            EXPECT_EQ(log.Lines().Count(), 3) << log.Lines().Text(); // the refused DELE's note
            EXPECT_GT(commands.find("DELE " + kOwnFile), commands.find("RETR " + kOwnFile))
                << commands;
            std::string rows;
            for (int i = 0; i < 50; ++i)
                rows += "1\tK\xE4the\tK\xF6ln\r\n";
            EXPECT_EQ(ReadFile("export/Export.TXT"), rows) << what;
            EXPECT_EQ(ReadFile("import/exportcsv.csv").size(), 50u * 19) << what;
            EXPECT_EQ(std::filesystem::status("import/exportcsv.csv").permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        } else {
            EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP",
                                                "Fehler: " + c.error +
                                                    (c.error.starts_with("Die Ergebnisdatei")
                                                         ? "; es wurde nichts exportiert"
                                                         : "")}))
                << what << "\n"
                << log.Lines().Text();
            EXPECT_NE(commands.find("RETR " + kOwnFile), std::string::npos) << commands;
            EXPECT_EQ(commands.find("DELE"), std::string::npos) << what << "\n" << commands;
            EXPECT_TRUE(std::filesystem::is_empty("export")) << what;
            EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"alt\"\r\n") << what;
        }
    }
}

// A gateway of the earlier form answers "F,R" and leaves the shared
// exportcsv.csv, which another run may have replaced: a file that does not
// hold what the answer announced is never exported.
TEST_F(Run, AnOldFormAnswerWithAFileThatDoesNotMatchIsNotExported) {
    auto lines = [](int count, int values) {
        std::string line = "\"x\"";
        for (int v = 1; v < values; ++v)
            line += ",\"" + std::to_string(v) + "\"";
        std::string file;
        for (int i = 0; i < count; ++i)
            file += line + "\r\n";
        return file;
    };
    const struct {
        const char* answer;
        std::string file;
        const char* mismatch; // empty: the file matches
    } cases[] = {
        {"6,1500", lines(300, 6), "300 statt 1500 Datensätze"_cp1252},
        {"6,300", lines(301, 6), "301 statt 300 Datensätze"_cp1252},
        {"6,300", lines(300, 7), "7 statt 6 Felder in Datensatz 1"},
        {"2,3", lines(2, 2) + "\"a\",\"b\",\"c\"\r\n", "3 statt 2 Felder in Datensatz 3"},
        {"1,0", "\r\n", "1 statt 0 Datensätze"_cp1252},
        {"2,3", lines(3, 2), ""},
    };
    const std::string shared = StackValue("GATEWAY_DIR") + "/exportcsv.csv";
    workflow.ExportIndex = ExportFormatIndex("txt");
    for (const auto& c : cases) {
        test::FakeHttpServer gateway(test::FakeHttpServer::Ok(c.answer));
        workflow.Clients.Gateway.ServerPath = gateway.url();
        WriteFile(shared, c.file);
        WriteFile("export/Export.TXT", "earlier export\r\n");
        log.Clear();
        workflow.Run(kCustomers);
        if (*c.mismatch) {
            EXPECT_EQ(
                log.Lines(),
                (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP",
                             std::string("Fehler: Die Ergebnisdatei passt nicht zur Abfrage: ") +
                                 c.mismatch + "; es wurde nichts exportiert"}))
                << c.answer;
            // The earlier export stays as it was, and nothing else is written.
            EXPECT_EQ(ReadFile("export/Export.TXT"), "earlier export\r\n") << c.answer;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator("export"),
                                    std::filesystem::directory_iterator()),
                      1)
                << c.answer;
            EXPECT_EQ(workflow.LoadedRecords, 0) << c.answer;
        } else {
            EXPECT_EQ(ReadFile("export/Export.TXT"), "x\t1\r\nx\t1\r\nx\t1\r\n");
        }
        // The shared file is left where it is.
        EXPECT_TRUE(std::filesystem::exists(shared)) << c.answer;
    }
    std::filesystem::remove(shared);
}

// With names a description that does not fit the result is never exported:
// here from a gateway of the earlier form, whose shared files stay.
TEST_F(Run, ADescriptionThatDoesNotFitTheResultIsNotExported) {
    const struct {
        std::string description;
        const char* line;
    } cases[] = {
        {"\"a\",\"int\",\"11\",\"0\",\"1\",\"0\"\r\n",
         "Fehler: Die Spaltenbeschreibung nennt 1 Spalten, das Ergebnis hat 2"},
        {"\"a\",\"int\",\"11\",\"0\",\"1\",\"0\"\r\n\"b\",\"int\"\r\n",
         "Fehler: Die Spaltenbeschreibung ist ung\xFCltig: Zeile 2 hat nicht die Form"},
    };
    const std::string dir = StackValue("GATEWAY_DIR") + "/";
    workflow.ExportIndex = ExportFormatIndex("txt");
    workflow.ColumnNames = true;
    WriteFile(dir + "exportcsv.csv", "\"1\",\"2\"\r\n");
    for (const auto& c : cases) {
        test::FakeHttpServer gateway(test::FakeHttpServer::Ok("2,1"));
        workflow.Clients.Gateway.ServerPath = gateway.url();
        WriteFile(dir + "exportcsv.columns", c.description);
        log.Clear();
        workflow.Run(kCustomers);
        EXPECT_NE(gateway.request().find("&result=own&describe=1"), std::string::npos);
        ASSERT_EQ(log.Lines().Count(), 3) << log.Lines().Text();
        EXPECT_TRUE(log.Lines()[2].starts_with(c.line)) << log.Lines()[2];
        EXPECT_TRUE(std::filesystem::is_empty("export")) << c.line;
        EXPECT_EQ(workflow.LoadedRecords, 0);
        EXPECT_TRUE(std::filesystem::exists(dir + "exportcsv.columns"));
    }
    std::filesystem::remove(dir + "exportcsv.csv");
    std::filesystem::remove(dir + "exportcsv.columns");
}

// A FROM part on several lines, as the editor saves it, and longer than a
// profile line is read: the whole of it reaches the database. Its line
// comment ends at its line, so the conditions and ORDER BY on the lines after
// it still count.
TEST_F(Run, AStatementOnSeveralLinesAndLongerThanAProfileLineRunsWhole) {
    StackConfig config({kCustomers.Select, "kunden -- alle Kunden\r\nWHERE kundennr <= 25\r\n"
                                           "  AND nachname <> '" +
                                               std::string(2100, 'x') + "'\r\nORDER BY kundennr"});
    const auto [code, out] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
}

// The note on passwords sent in the clear reaches the command line, before
// the request (here one that fails).
TEST_F(Run, TheCommandLineNotesPasswordsSentOverPlainHttp) {
    StackConfig config;
    SetConfigDirectory(config.dir.path());
    WriteSetting(SettingsKey, "web_server_path", "http://shop.invalid/velquin/");
    SetConfigDirectory({});
    const auto [code, out] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt");
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(out.starts_with(Cp1252ToUtf8(
        "Hinweis: Die Kennwörter gehen unverschlüsselt über http:// an shop.invalid – im "
        "Serverpfad https:// verwenden\nFehler: Es konnte keine Verbindung zur PHP Datei "
        "aufgebaut werden. (Host shop.invalid nicht gefunden"_cp1252)))
        << out;
}

// ftp_timeout reaches the download: a stalled server ends the run with the
// message and leaves import/ as it was.
TEST_F(Run, TheCommandLineEndsAStalledDownloadAfterFtpTimeout) {
    StackConfig config;
    test::FakeFtp server("stall");
    ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
    SetConfigDirectory(config.dir.path());
    WriteSetting(SettingsKey, "ftp_server", "127.0.0.1:" + std::to_string(server.port));
    WriteSetting(SettingsKey, SettingFtpTimeout, "2");
    SetConfigDirectory({});
    const auto [code, out] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt");
    server.Output();
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("Fehler: Zeitüberschreitung der FTP-Verbindung: 2 s ohne Fortschritt"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("– ftp_timeout\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty("import"));
    EXPECT_TRUE(std::filesystem::is_empty("export"));
}

// Before the server is asked, the run checks its folders and says how to
// make them.
TEST_F(Run, TheCommandLineChecksItsFoldersBeforeAskingTheServer) {
    StackConfig config;
    const std::string args = "run " + config.Option() + " --statement 'Kunden bis 25' --format txt";
    std::filesystem::remove("export");
    auto [code, out] = RunCli(args);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "velquin-cli: Ordner export fehlt – mit mkdir export anlegen\n");
    EXPECT_TRUE(std::filesystem::is_empty("import")); // nothing was downloaded
    std::filesystem::remove("import");
    test::WriteFile("export", "");
    std::tie(code, out) = RunCli(args);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "velquin-cli: Ordner import fehlt – mit mkdir import anlegen\n");
    std::filesystem::create_directory("import");
    std::tie(code, out) = RunCli(args);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "velquin-cli: export ist kein Ordner – die Datei umbenennen und "
                   "mit mkdir export den Ordner anlegen\n");
}

// The application's statement "Umsatz je Kunde" with the customer's date and
// the date of the latest order: numbers, texts, a date and a date-time.
const TStatementTexts kSales{
    "k.kundennr, k.nachname, k.ort, COUNT(DISTINCT b.bestellnr), SUM(p.menge * p.einzelpreis), "
    "k.angelegt, MAX(b.datum)",
    "kunden k JOIN bestellungen b USING (kundennr) JOIN positionen p USING (bestellnr) "
    "GROUP BY k.kundennr, k.nachname, k.ort, k.angelegt ORDER BY 5 DESC, 1"};
const std::vector<std::string> kSalesNames{"kundennr",
                                           "nachname",
                                           "ort",
                                           "COUNT(DISTINCT b.bestellnr)",
                                           "SUM(p.menge * p.einzelpreis)",
                                           "angelegt",
                                           "MAX(b.datum)"};
enum class Kind { Number, Text, Date };
const Kind kSalesKinds[] = {Kind::Number, Kind::Text, Kind::Text, Kind::Number,
                            Kind::Number, Kind::Date,   Kind::Date};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// A spreadsheet's day number (day 0: 1899-12-30) of "YYYY-MM-DD[ hh:mm:ss]".
double SheetDay(const std::string& text) {
    using namespace std::chrono;
    const year_month_day day{year(std::stoi(text.substr(0, 4))),
                             month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                             std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
    double serial = (sys_days(day) - sys_days(1899y / 12 / 30)).count();
    if (text.size() >= 19)
        serial += (std::stoi(text.substr(11, 2)) * 3600 + std::stoi(text.substr(14, 2)) * 60 +
                   std::stoi(text.substr(17, 2))) /
                  86400.0;
    return serial;
}

std::string Hex(const std::string& text) {
    std::string hex;
    for (unsigned char c : text)
        hex += fmt::format("{:02x}", c);
    return hex;
}

// Runs with the column names: the export files of velquin-cli run --names,
// each read back by its own reader and held against the database.
class RunWithNames : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        rows = test::DatabaseValues("SELECT " + kSales.Select + " FROM " + kSales.From);
        ASSERT_GT(rows.size(), 100u);
    }
    // The export file of a run in FORMAT with the extra options.
    std::string Export(const std::string& format, const std::string& options) {
        const auto [code, out] = RunCli("run " + config.Option() +
                                        " --statement 'Umsatz je Kunde' --quiet --format " +
                                        format + " " + options);
        EXPECT_EQ(code, 0) << out;
        return ReadFile("export/Export." + UpperCase(format));
    }
    StackConfig config{std::vector<std::pair<std::string, TStatementTexts>>{
        {"Umsatz je Kunde", kSales}}};
    test::Rows rows;
};

TEST_F(RunWithNames, TheNativeExcelFileHasTheNamesNumbersAndDates) {
    Export("xls", "--names");
    const auto r = test::RunShell("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                                  "/tests/readback/sheets_xls_dump.py export/Export.XLS cp1252");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::map<std::pair<size_t, size_t>, std::pair<std::string, std::string>> cells;
    for (const std::string& line : Split(r.out, '\n')) {
        const auto v = Split(line, '\t');
        if (v.size() == 4) cells[{std::stoul(v[0]), std::stoul(v[1])}] = {v[2], v[3]};
    }
    for (size_t c = 0; c < kSalesNames.size(); ++c)
        EXPECT_EQ(cells[std::make_pair(size_t{0}, c)],
                  std::make_pair(std::string("text"), Hex(kSalesNames[c])))
            << c;
    ASSERT_EQ(cells.size(), (rows.size() + 1) * kSalesNames.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t c = 0; c < kSalesNames.size(); ++c) {
            const auto& [kind, value] = cells[std::make_pair(row + 1, c)];
            const std::string& expected = rows[row][c];
            const std::string where = fmt::format("row {}, column {}: {}", row + 1, c, expected);
            switch (kSalesKinds[c]) {
            case Kind::Number:
                ASSERT_EQ(kind, "number") << where;
                ASSERT_DOUBLE_EQ(std::stod(value), std::stod(expected)) << where;
                break;
            case Kind::Text:
                ASSERT_EQ(kind, "text") << where;
                ASSERT_EQ(value, Hex(expected)) << where;
                break;
            case Kind::Date:
                ASSERT_EQ(kind, "date") << where;
                ASSERT_NEAR(std::stod(value), SheetDay(expected), 1e-6) << where;
                break;
            }
        }
    }
}

TEST_F(RunWithNames, TheDBaseFileHasNumberAndDateFields) {
    Export("dbf", "--names");
    const auto r = test::RunShell("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                                  "/tests/readback/dbs_dbf_dump.py export/Export.DBF");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string types;
    std::vector<std::string> records;
    for (const std::string& line : Split(r.out, '\n')) {
        if (line.starts_with("# field ")) types += Split(line, ' ')[3];
        if (line.starts_with("[")) records.push_back(line.substr(1, line.size() - 2));
    }
    // The date-time has no dBase III type of its own.
    EXPECT_EQ(types.substr(0, 6), "NCCNND") << r.out.substr(0, 400);
    ASSERT_EQ(records.size(), rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        // json.dumps: numbers as numbers, texts and dates in quotes.
        const auto values = Split(records[row], ',');
        ASSERT_GE(values.size(), 6u) << records[row];
        for (size_t c : {0, 3, 4})
            ASSERT_DOUBLE_EQ(std::stod(values[c]), std::stod(rows[row][c])) << records[row];
        ASSERT_EQ(values[1], " \"" + rows[row][1] + "\"") << records[row];
        ASSERT_EQ(values[5], " \"" + rows[row][5] + "\"") << records[row];
    }
}

TEST_F(RunWithNames, TheSpssFileHasNumericVariablesLabelledWithTheNames) {
    Export("sav", "--names");
    const auto dictionary = test::RunShell("sh " VELQUIN_SOURCE_DIR
                                           "/tests/readback/dbs_sav_dictionary.sh export/Export.SAV");
    ASSERT_EQ(dictionary.exitCode, 0) << dictionary.out;
    // Variable,Position,Label,...,Print Format,... : the labels and print formats in order.
    std::vector<std::string> labels, formats;
    for (const std::string& line : Split(dictionary.out, '\n')) {
        const auto v = Split(line, ',');
        if (v.size() > 8 && !v[1].empty() && v[1] != "Position") {
            labels.push_back(v[2]);
            formats.push_back(v[7]);
        }
    }
    ASSERT_EQ(labels.size(), kSalesNames.size()) << dictionary.out;
    for (size_t c = 0; c < kSalesNames.size(); ++c) {
        EXPECT_EQ(labels[c], kSalesNames[c]) << dictionary.out;
        // Dates and date-times are SPSS dates: DATE11, DATETIME20.
        const char* format = kSalesKinds[c] == Kind::Number ? "F"
                             : kSalesKinds[c] == Kind::Date ? "DATE"
                                                            : "A";
        EXPECT_TRUE(formats[c].starts_with(format)) << c << ": " << formats[c];
    }
    const auto cases = test::RunShell("pspp-convert export/Export.SAV export/sav.csv 2>&1");
    ASSERT_EQ(cases.exitCode, 0) << cases.out;
    const auto lines = Split(ReadFile("export/sav.csv"), '\n');
    ASSERT_GE(lines.size(), rows.size() + 1);
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto values = Split(StringReplaceAll(lines[row + 1], "\r", ""), ',');
        ASSERT_EQ(values.size(), kSalesNames.size()) << lines[row + 1];
        for (size_t c = 0; c < kSalesNames.size(); ++c) {
            if (kSalesKinds[c] != Kind::Number) continue;
            ASSERT_DOUBLE_EQ(std::stod(values[c]), std::stod(rows[row][c])) << lines[row + 1];
        }
    }
}

// The script creates its table, named after the statement, and gives back
// the database's own rows.
TEST_F(RunWithNames, TheSqlScriptCreatesItsTableAndLoadsIntoMariaDB) {
    Export("sql", "--names");
    const std::string db = "velquin_names_" + std::to_string(::getpid());
    ASSERT_EQ(test::DatabaseClient("-e 'CREATE DATABASE " + db + " CHARACTER SET utf8mb4'"), "");
    const std::string load = test::DatabaseClient(db + " <export/Export.SQL");
    const std::string back = test::DatabaseClient(db + " -e 'SELECT * FROM `Umsatz je Kunde`'");
    test::DatabaseClient("-e 'DROP DATABASE " + db + "'");
    EXPECT_EQ(load, "");
    EXPECT_EQ(back, test::DatabaseClient("shop -e \"SELECT " + kSales.Select + " FROM " + kSales.From + "\""));
}

// Without the names every file is the one of a run that never asked for
// them, whatever the setting says; with them it differs.
TEST_F(RunWithNames, WithoutNamesEveryFileStaysAsItWas) {
    // The creation stamps of the SPSS and dBase headers are left out.
    auto unstamped = [](const std::string& format, std::string file) {
        if (format == "sav" && file.size() >= 109) file.replace(92, 17, 17, ' ');
        if (format == "dbf" && file.size() >= 4) file.replace(1, 3, 3, '\0');
        return file;
    };
    for (const std::string format : {"xls", "dbf", "sav", "sql"}) {
        const std::string plain = unstamped(format, Export(format, ""));
        EXPECT_FALSE(std::filesystem::exists("import/exportcsv.columns")) << format;
        SetConfigDirectory(config.dir.path());
        WriteSetting(SettingsKey, SettingColumnNames, "1");
        SetConfigDirectory({});
        // Compared as a truth: the files are too long to be shown.
        EXPECT_TRUE(unstamped(format, Export(format, "--no-names")) == plain) << format;
        EXPECT_FALSE(std::filesystem::exists("import/exportcsv.columns")) << format;
        EXPECT_TRUE(unstamped(format, Export(format, "")) != plain) << format; // the setting's
        EXPECT_TRUE(std::filesystem::exists("import/exportcsv.columns")) << format;
        std::filesystem::remove("import/exportcsv.columns");
        SetConfigDirectory(config.dir.path());
        WriteSetting(SettingsKey, SettingColumnNames, "");
        SetConfigDirectory({});
    }
    EXPECT_EQ(RunCli("run " + config.Option() +
                     " --statement 'Umsatz je Kunde' --format txt --names --no-names")
                  .first,
              2);
}

} // namespace
