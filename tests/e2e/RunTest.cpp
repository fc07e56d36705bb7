// Whole runs against the real shop stack: the gateway query, the FTP
// download, the load and the export, as the main window and velquin-cli run
// them.

#include "ShopStackEnv.h"
#include "app/core/ConfigDir.h"
#include "app/core/RunWorkflow.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquin;
using velquin::test::kCustomers;
using velquin::test::ReadFile;
using velquin::test::StackValue;
using velquin::test::TempDir;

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

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StackValue("HTTP_PORT").empty())
            << "the shop stack is not running: see the shop_stack_start test's output";
        previous = test::EnterRunFolder(work.path());
        ConfigureClients();
        workflow.StatementChosen = workflow.FormatChosen = true;
    }
    void TearDown() override { std::filesystem::current_path(previous); }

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

    // What the database's own client (in its default character set, utf8mb4)
    // prints for `arguments`, its messages included.
    static std::string Client(const std::string& arguments) {
        const std::string command = "mariadb --no-defaults --batch --skip-column-names --socket=" +
                                    StackValue("MYSQL_SOCKET") + " -uroot " + arguments + " 2>&1";
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        std::array<char, 4096> buf;
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
            out.append(buf.data(), n);
        ::pclose(p);
        return out;
    }

    // The rows as the database's own client gives them, tab-separated with CR LF.
    static std::string DatabaseRows(const TStatementTexts& s) {
        return StringReplaceAll(
            Utf8ToCp1252(Client("shop -e \"SELECT " + s.Select + " FROM " + s.From + "\"")), "\n",
            "\r\n");
    }

    test::FakeDesktop desktop;
    TempDir work;
    std::filesystem::path previous;
    TLogBook log;
    TProgress progress;
    RecordingView view;
    TRunWorkflow workflow{log, progress, view};
};

TEST_F(Run, AClickRunsQueryDownloadLoadAndTheChosenExport) {
    workflow.ExportIndex = 16; // Text (.txt)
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
    workflow.ExportIndex = 16;
    workflow.Run(kCustomers);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(log.Lines().Count(), 0);
}

TEST_F(Run, EveryFormatOfTheListExportsTheLoadedRows) {
    for (int index = 0; index < kExportFormatCount; ++index) {
        const std::string entry = ExportFormatTable()[static_cast<size_t>(index)].EntryText;
        workflow.ExportIndex = index;
        const size_t boxes = desktop.Boxes().size();
        workflow.Run(kCustomers);
        const auto& component = workflow.Components[index];
        ASSERT_GT(desktop.Boxes().size(), boxes) << entry;
        const std::string report = desktop.Boxes().back().text;
        if (report.find("in dieser Version nicht verf\xFCgbar") != std::string::npos) continue;
        if (index == 6) { // the Access entry has no table name, by design
            EXPECT_EQ(report, "Fehler beim Datenexport.: Die Eigenschaft TableName wurde nicht "
                              "spezifiziert.");
            continue;
        }
        EXPECT_EQ(component.ExportState, xsDone) << entry << ": " << report;
        if (index == 18)
            EXPECT_EQ(desktop.ClipboardText(), DatabaseRows(kCustomers));
        else
            EXPECT_TRUE(std::filesystem::exists(component.FileName) ||
                        std::filesystem::exists(component.FileName + ".DB"))
                << entry;
        EXPECT_EQ(view.calls.back(), "close") << entry;
    }
}

// The application's SQL script loads into the shop's own database from its
// client: the script names its character set, and its table SQL (a reserved
// word) is quoted.
TEST_F(Run, TheSqlScriptLoadsIntoTheShopsDatabase) {
    workflow.ExportIndex = 14; // SQL Script (.sql)
    workflow.Run(kCustomers);
    const auto& component = workflow.Components[14];
    ASSERT_EQ(component.ExportState, xsDone) << desktop.Boxes().back().text;
    const std::string db = "velquin_script_" + std::to_string(::getpid());
    std::string columns;
    for (int i = 1; i <= 6; ++i)
        columns += (i > 1 ? ", F" : "F") + std::to_string(i) + " VARCHAR(255)";
    ASSERT_EQ(Client("-e 'CREATE DATABASE " + db + " CHARACTER SET utf8mb4; CREATE TABLE " + db +
                     ".`SQL` (" + columns + ")'"),
              "");
    const std::string load = Client(db + " <'" + component.FileName + "'");
    const std::string rows = Client(db + " -e 'SELECT * FROM `SQL`'");
    Client("-e 'DROP DATABASE " + db + "'");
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
    workflow.ExportIndex = 16;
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
    // Nothing is left half-done: the next run with good settings works.
    ConfigureClients();
    std::filesystem::create_directory("import");
    view.calls.clear();
    workflow.Run(kCustomers);
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
}

TEST_F(Run, AFailedExportClosesTheProgressWindow) {
    workflow.ExportIndex = 16;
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

// A configuration folder with the stack's settings and one statement.
struct StackConfig {
    TempDir dir;
    explicit StackConfig(const TStatementTexts& texts = kCustomers) {
        SetConfigDirectory(dir.path());
        test::WriteStackSettings();
        TStatementFile statements;
        statements.Save(statements.Add("Kunden bis 25"), texts);
        SetConfigDirectory({});
    }
    std::string Option() const { return "--config '" + dir.path().string() + "'"; }
};

TEST_F(Run, TheCommandLineRunsAConfiguredStatement) {
    StackConfig config;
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
}

// A FROM part on several lines, as the editor saves it, and longer than a
// profile line is read: the whole of it reaches the database. Its line
// comment ends at its line, so the conditions and ORDER BY on the lines after
// it still count.
TEST_F(Run, AStatementOnSeveralLinesAndLongerThanAProfileLineRunsWhole) {
    StackConfig config({kCustomers.Select, "kunden -- alle Kunden\r\nWHERE kundennr <= 25\r\n"
                                           "  AND nachname <> '" +
                                               std::string(2100, 'x') +
                                               "'\r\nORDER BY kundennr"});
    const auto [code, out] =
        RunCli("run " + config.Option() + " --statement 'Kunden bis 25' --format txt");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(ReadFile("export/Export.TXT"), DatabaseRows(kCustomers));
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
    EXPECT_NE(out.find("Fehler: Zeit\xC3\xBC"
                       "berschreitung der FTP-Verbindung: 2 s ohne Fortschritt"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\xE2\x80\x93 ftp_timeout\n"), std::string::npos) << out;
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
    EXPECT_EQ(out, "velquin-cli: Ordner export fehlt \xE2\x80\x93 mit mkdir export anlegen\n");
    EXPECT_TRUE(std::filesystem::is_empty("import")); // nothing was downloaded
    std::filesystem::remove("import");
    test::WriteFile("export", "");
    std::tie(code, out) = RunCli(args);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "velquin-cli: Ordner import fehlt \xE2\x80\x93 mit mkdir import anlegen\n");
    std::filesystem::create_directory("import");
    std::tie(code, out) = RunCli(args);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "velquin-cli: export ist kein Ordner \xE2\x80\x93 die Datei umbenennen und "
                   "mit mkdir export den Ordner anlegen\n");
}

} // namespace
