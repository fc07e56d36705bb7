// Whole runs as the main window makes them against the real shop stack: the
// gateway query, the FTP download, the load and the export.

#include "RunOnStack.h"
#include "app/core/RunWorkflow.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "sheets/ReadBack.h"
#include "support/FakeFtp.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace velquin;
using namespace velquin::test;

namespace {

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
    static const std::map<std::string, std::function<test::ReadSheet(const std::string&)>> readers =
        {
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
    ASSERT_EQ(test::DatabaseClient("-e 'CREATE DATABASE " + db +
                                   " CHARACTER SET utf8mb4; CREATE TABLE " + db + ".`SQL` (" +
                                   columns + ")'"),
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

} // namespace
