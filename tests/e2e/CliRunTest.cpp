// velquin-cli run against the real shop stack, alone and two at a time.

#include "RunOnStack.h"
#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "support/FakeFtp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace velquin;
using namespace velquin::test;

namespace {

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
    EXPECT_EQ(emptyOut,
              "Lese mySQL ergebnis.\nVerbinde mit FTP\n"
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

} // namespace
