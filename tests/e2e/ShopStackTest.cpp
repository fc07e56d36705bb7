// QueryGateway and the result fetch against the real shop stack: MariaDB, the
// gateway script on PHP's web server and an FTP server, all on loopback.

#include "ShopStackEnv.h"
#include "app/core/FtpFetch.h"
#include "app/core/Gateway.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "support/FakeFtp.h"
#include "support/TestSupport.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace velquin;
using velquin::test::FakeFtp;
using velquin::test::ReadFile;
using velquin::test::WorkFolder;
using velquin::test::WriteFile;

namespace {

std::string S(const std::string& name) {
    return velquin::test::StackValue(name);
}

// A download as a run makes it, its files put in place at once.
bool FetchAndAccept(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log,
                    const TGatewayAnswer& answer, bool description = false) {
    TFtpFetch fetch(ftp, ftpPath, log);
    return fetch.Download(answer, description) && fetch.Accept();
}

// A name of the gateway's own result files.
const std::string kOwnFile = "exportcsv-0123456789abcdef0123456789abcdef.csv";

class ShopStack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(S("HTTP_PORT").empty())
            << "the shop stack is not running: its fixture (scripts/shop-stack) failed to "
               "start; see the shop_stack_start test's output";
        gateway = {S("SERVER_PATH"), "localhost", S("SHOP_USER"), S("SHOP_PASS"), S("SHOP_DB")};
        ftp.Host = S("FTP_SERVER");
        ftp.Username = S("FTP_USER");
        ftp.Password = S("FTP_PASS");
        ftpPath = S("FTP_PATH");
    }

    bool Query(const TStatementTexts& statement, bool describe = false) {
        answer = {-1, -1, ""};
        const bool ok = QueryGateway(gateway, http, statement, log, answer, describe);
        fields = answer.FieldCount;
        records = answer.RecordCount;
        resultFile = answer.ResultFile;
        return ok;
    }
    bool Fetch(bool description = false) {
        return FetchAndAccept(ftp, ftpPath, log, answer, description);
    }
    // Whether the gateway's folder holds the file.
    static bool OnServer(const std::string& name) {
        return !name.empty() && std::filesystem::exists(S("GATEWAY_DIR") + "/" + name);
    }

    // The rows as the database's own client gives them, in the result file's
    // format as it arrives (ASCII mode: lines end with LF).
    std::string ExpectedFile(const std::string& sql) {
        std::string out;
        for (const std::string& line : velquin::test::DatabaseLines(sql))
            out += "\"" + StringReplaceAll(line, "\t", "\",\"") + "\"\n";
        return out;
    }

    WorkFolder work; // the downloads go to "import/exportcsv.csv" below it
    TGatewaySettings gateway;
    THttpClientSettings http;
    TFtpClientSettings ftp;
    std::string ftpPath;
    TLogBook log;
    TGatewayAnswer answer;
    int fields = -1;
    int records = -1;
    std::string resultFile;
};

TEST_F(ShopStack, AQueryAndItsDownloadBringTheRowsOfTheDatabase) {
    ASSERT_TRUE(Query({"kundennr, vorname, nachname, ort, angelegt",
                       "kunden WHERE kundennr <= 40 ORDER BY kundennr"}));
    EXPECT_EQ(fields, 5);
    EXPECT_EQ(records, 40);
    // The request's own file, named in the answer, lies in the gateway's folder ...
    EXPECT_TRUE(OnServer(resultFile)) << resultFile;
    ASSERT_TRUE(Fetch());
    // ... until its download is complete.
    EXPECT_FALSE(OnServer(resultFile)) << resultFile;
    EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP"}));
    const std::string file = ReadFile("import/exportcsv.csv");
    // Customer data: for the user alone.
    EXPECT_EQ(std::filesystem::status("import/exportcsv.csv").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(file, ExpectedFile("SELECT kundennr, vorname, nachname, ort, angelegt FROM kunden "
                                 "WHERE kundennr <= 40 ORDER BY kundennr"));
    EXPECT_TRUE(file.starts_with("\"1\",\"K\xE4the\",\"Sch\xE4"
                                 "fer\",\"K\xF6ln\",\"2015-01-04\"\n"))
        << file.substr(0, 60);
}

TEST_F(ShopStack, QuotesHashesBackslashesAndUmlautsArriveUnchanged) {
    ASSERT_TRUE(Query({"'a\"b#c\\\\d \xE4\xF6\xFC\xDF \x80', 'x, y'", "DUAL"}));
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(records, 1);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"a\"b#c\\d \xE4\xF6\xFC\xDF \x80\",\"x, y\"\n");
}

TEST_F(ShopStack, AnEmptyResultGivesZeroRecordsAndAnEmptyFile) {
    ASSERT_TRUE(Query({"*", "artikel WHERE preis < 0"}));
    EXPECT_EQ(fields, 6);
    EXPECT_EQ(records, 0);
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFile("import/exportcsv.csv"), "");
}

TEST_F(ShopStack, ALargerResultArrivesWhole) {
    ASSERT_TRUE(Query({"p.bestellnr, p.pos, a.bezeichnung, p.menge, p.einzelpreis, b.datum",
                       "positionen p JOIN artikel a USING (artikelnr) JOIN bestellungen b "
                       "USING (bestellnr) ORDER BY p.bestellnr, p.pos"}));
    EXPECT_EQ(fields, 6);
    EXPECT_GT(records, 4000);
    ASSERT_TRUE(Fetch());
    TStringList lines;
    lines.SetText(ReadFile("import/exportcsv.csv"));
    EXPECT_EQ(lines.Count(), records);
}

TEST_F(ShopStack, ADownloadReplacesTheFileOfAnEarlierOne) {
    WriteFile("import/exportcsv.csv", std::string(100000, 'x'));
    ASSERT_TRUE(Query({"artikelnr", "artikel WHERE artikelnr <= 3 ORDER BY 1"}));
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"1\"\n\"2\"\n\"3\"\n");
    ASSERT_TRUE(Query({"artikelnr", "artikel WHERE artikelnr <= 2 ORDER BY 1"}));
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"1\"\n\"2\"\n");
    // Each file was downloaded once: a second download of it finds nothing.
    EXPECT_FALSE(Fetch());
    EXPECT_TRUE(log.Lines()[log.Lines().Count() - 1].starts_with("Fehler: " + resultFile +
                                                                 " nicht gefunden (550 "))
        << log.Lines().Text();
}

// Each failure names the database's own error where there is one.
TEST_F(ShopStack, TheGatewaysFailureAnswersLogTheirLines) {
    const std::string connect =
        "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden.";
    struct Case {
        TGatewaySettings gateway;
        TStatementTexts statement;
        std::string line;
    } cases[] = {
        {{S("SERVER_PATH"), "localhost", S("SHOP_USER"), "falsch", "shop"},
         {"1", "DUAL"},
         connect + " (MySQL-Fehler 1045: Access denied for user '" + S("SHOP_USER") +
             "'@'localhost' (using password: YES)) – web_username, web_pass und web_host in den "
             "Einstellungen prüfen"_cp1252},
        // Only the local database server is allowed, on its default port.
        {{S("SERVER_PATH"), "127.0.0.1:" + S("MYSQL_PORT"), S("SHOP_USER"), S("SHOP_PASS"), "shop"},
         {"1", "DUAL"},
         "Fehler: Der Gateway hat die Anfrage abgelehnt. (Host nicht in allowed_hosts der "
         "config.php)"},
        {{S("SERVER_PATH"), "localhost", S("SHOP_USER"), S("SHOP_PASS"), "gibtsnicht"},
         {"1", "DUAL"},
         "Fehler: Die Datenbank konnte nicht geöffnet werden. (MySQL-Fehler 1044: Access denied for user '"_cp1252 +
             S("SHOP_USER") + "'@'localhost' to database 'gibtsnicht')"},
        {{S("SERVER_PATH"), "localhost", S("SHOP_USER"), S("SHOP_PASS"), "shop"},
         {"kundennr", "gibtsnicht"},
         "Fehler: Falsches Statement. (MySQL-Fehler 1146: Table 'shop.gibtsnicht' doesn't "
         "exist)"},
        // The gateway runs the statement read-only.
        {{S("SERVER_PATH"), "localhost", S("SHOP_USER"), S("SHOP_PASS"), "shop"},
         {"NEXTVAL(rechnungsnummer)", "DUAL"},
         "Fehler: Falsches Statement. (MySQL-Fehler 1792: Cannot execute statement in a READ "
         "ONLY transaction)"},
        // No file is read or written through the statement.
        {{S("SERVER_PATH"), "localhost", S("SHOP_USER"), S("SHOP_PASS"), "shop"},
         {"LOAD_FILE('/etc/hostname')", "DUAL"},
         "Fehler: Falsches Statement. (INTO und LOAD_FILE sind im Statement nicht erlaubt)"},
        // An address that is not the gateway's: each says what to check.
        {{"http://127.0.0.1:" + S("FTP_PORT") + "/velquin/", "localhost", "u", "p", "shop"},
         {"1", "DUAL"},
         "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (Keine "
         "HTTP-Antwort von 127.0.0.1:" +
             S("FTP_PORT") + " – Serverpfad in den Einstellungen prüfen)"_cp1252},
        {{S("SERVER_PATH") + "gibtsnicht.php", "localhost", "u", "p", "shop"},
         {"1", "DUAL"},
         "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (HTTP 404 – "
         "Serverpfad in den Einstellungen prüfen)"_cp1252},
    };
    for (const Case& c : cases) {
        TLogBook caseLog;
        TGatewayAnswer answer;
        EXPECT_FALSE(QueryGateway(c.gateway, http, c.statement, caseLog, answer)) << c.line;
        EXPECT_EQ(caseLog.Lines().Text(), c.line + "\r\n");
    }
}

// Each failure names its cause and the setting to check.
TEST_F(ShopStack, FtpFailuresLogOneErrorLineAndLeaveNoFile) {
    ASSERT_TRUE(Query({"1", "DUAL"}));
    const std::string checkHost = " – FTP-Host in den Einstellungen prüfen"_cp1252;
    const std::string checkLogin = " – FTP-Login in den Einstellungen prüfen"_cp1252;
    const std::string checkPath = " – FTP-Pfad in den Einstellungen prüfen"_cp1252;
    struct Case {
        std::function<void(TFtpClientSettings&, std::string&)> change;
        std::string start; // the start of the error line
        std::string end;   // and its end
    } cases[] = {
        {[](TFtpClientSettings& f, std::string&) { f.Password = "falsch"; },
         "Fehler: Anmeldung abgelehnt (530 ", checkLogin},
        {[](TFtpClientSettings&, std::string& path) { path = "/leer"; }, "Fehler: exportcsv-",
         checkPath},
        {[](TFtpClientSettings&, std::string& path) { path = "/gibtsnicht"; },
         "Fehler: Verzeichnis nicht gefunden oder Zugriff verweigert (550 ", checkPath},
        {[](TFtpClientSettings& f, std::string&) { f.Host = "127.0.0.1:1"; },
         "Fehler: Verbindung zu 127.0.0.1:1 abgelehnt" + checkHost, ""},
        {[](TFtpClientSettings& f, std::string&) { f.Host = "[::1]:1"; },
         "Fehler: Verbindung zu [::1]:1 abgelehnt" + checkHost, ""},
        {[](TFtpClientSettings& f, std::string&) {
             f.ProxyType = fpcmUserSite;
             f.ProxyHost = "127.0.0.1";
             f.ProxyPort = 1;
         },
         "Fehler: Verbindung zu 127.0.0.1:1 abgelehnt – FTP-Proxy in den Einstellungen prüfen"_cp1252,
         ""},
        {[](TFtpClientSettings& f, std::string&) { f.Host = "ftp.shop.invalid"; },
         "Fehler: Host ftp.shop.invalid nicht gefunden" + checkHost, ""},
        {[](TFtpClientSettings& f, std::string&) { f.Host = "ftps://" + f.Host; },
         "Fehler: Der Server bietet kein TLS an", ""},
        {[](TFtpClientSettings& f, std::string&) {
             f.ProxyType = fpcmSite;
             f.ProxyHost = "127.0.0.1";
         },
         "Fehler: Der FTP-Proxytyp \"Site\" wird nicht unterstützt"_cp1252, ""},
    };
    for (const Case& c : cases) {
        TFtpClientSettings f = ftp;
        std::string path = ftpPath;
        c.change(f, path);
        TLogBook caseLog;
        EXPECT_FALSE(FetchAndAccept(f, path, caseLog, answer)) << c.start;
        ASSERT_EQ(caseLog.Lines().Count(), 2) << c.start;
        EXPECT_EQ(caseLog.Lines()[0], "Verbinde mit FTP");
        const std::string& line = caseLog.Lines()[1];
        EXPECT_TRUE(line.starts_with(c.start) && line.ends_with(c.end)) << line;
        EXPECT_TRUE(std::filesystem::is_empty("import")) << c.start;
    }
    // Nothing in the messages gives a password away.
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("falsch"), std::string::npos);
    // No failed download removed the file on the server.
    EXPECT_TRUE(OnServer(resultFile)) << resultFile;
    std::filesystem::remove(S("GATEWAY_DIR") + "/" + resultFile);
}

// Asked to, the gateway describes the result's columns; the description
// comes in the same session as the result, and both leave the server.
TEST_F(ShopStack, TheDescriptionOfTheColumnsComesWithTheResult) {
    const TStatementTexts statement{"kundennr, ort, angelegt", "kunden WHERE kundennr <= 3 "
                                                                "ORDER BY kundennr"};
    ASSERT_TRUE(Query(statement, true));
    const std::string description = DescriptionFileName(resultFile);
    EXPECT_TRUE(OnServer(description)) << description;
    ASSERT_TRUE(Fetch(true)) << log.Lines().Text();
    EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP"}));
    EXPECT_FALSE(OnServer(resultFile));
    EXPECT_FALSE(OnServer(description));
    EXPECT_EQ(ReadFile("import/exportcsv.columns"), "\"kundennr\",\"int\",\"11\",\"0\",\"0\",\"0\"\n"
                                                    "\"ort\",\"varchar\",\"40\",\"0\",\"0\",\"0\"\n"
                                                    "\"angelegt\",\"date\",\"10\",\"0\",\"0\",\"0\"\n");
    // The result file is the same as without the description.
    const std::string described = ReadFile("import/exportcsv.csv");
    ASSERT_TRUE(Query(statement));
    EXPECT_FALSE(OnServer(DescriptionFileName(resultFile)));
    ASSERT_TRUE(Fetch());
    EXPECT_EQ(ReadFile("import/exportcsv.csv"), described);
}

// A gateway of a version without descriptions: the result comes, and the
// missing description is named with the way out.
TEST_F(ShopStack, AMissingDescriptionNamesTheGatewayToReplace) {
    ASSERT_TRUE(Query({"kundennr", "kunden WHERE kundennr <= 2"}));
    EXPECT_FALSE(Fetch(true));
    EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP",
                                        "Fehler: Die Spaltenbeschreibung " +
                                            DescriptionFileName(resultFile) +
                                            " fehlt auf dem Server \x96 das Gateway "
                                            "(gateway-lib.php) ist \xE4lter als Velquin und muss "
                                            "ersetzt werden"}));
    // Nothing of a failed download is kept, and nothing leaves the server.
    EXPECT_TRUE(std::filesystem::is_empty("import"));
    EXPECT_TRUE(OnServer(resultFile));
    std::filesystem::remove(S("GATEWAY_DIR") + "/" + resultFile);
}

TEST_F(ShopStack, AMissingImportFolderEndsTheFetchWithTheCreationError) {
    std::filesystem::remove("import");
    ASSERT_TRUE(Query({"1", "DUAL"}));
    EXPECT_FALSE(Fetch());
    EXPECT_EQ(log.Lines(), (TStringList{"Lese mySQL ergebnis.", "Verbinde mit FTP",
                                        "Fehler: Datei \"import/exportcsv.csv\" kann nicht "
                                        "erstellt werden"}));
    EXPECT_FALSE(std::filesystem::exists("import"));
    std::filesystem::remove(S("GATEWAY_DIR") + "/" + resultFile);
}

TEST_F(ShopStack, TheDownloadUsesAnActiveConnectionInAsciiModeInTheRemoteFolder) {
    FakeFtp server("ok");
    ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
    ftp.Host = "127.0.0.1:" + std::to_string(server.port);
    ftp.Username = "kunde";
    ftp.Password = "geheim";
    ASSERT_TRUE(FetchAndAccept(ftp, "/velquin", log, {})) << log.Lines().Text();
    std::string commands = server.Output();
    for (const char* expected : {"USER kunde\n", "PASS ***\n", "CWD /velquin\n", "TYPE A\n",
                                 "PORT 127,0,0,1,", "RETR exportcsv.csv\n", "QUIT\n"})
        EXPECT_NE(commands.find(expected), std::string::npos) << expected << " in\n" << commands;
    // The shared file of an earlier gateway stays on the server.
    EXPECT_EQ(commands.find("DELE"), std::string::npos) << commands;
    // The gateway's CR LF line ends arrive as LF: libcurl's ASCII mode.
    EXPECT_EQ(ReadFile("import/exportcsv.csv").size(), 50u * 19);
}

// The request's own file is removed after its download; a server that
// refuses the removal leaves a note, not a failure.
TEST_F(ShopStack, TheRequestsOwnFileIsRemovedAfterTheDownload) {
    FakeFtp server("ok");
    ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
    ftp.Host = "127.0.0.1:" + std::to_string(server.port);
    ASSERT_TRUE(FetchAndAccept(ftp, "/velquin", log, {0, 0, kOwnFile}));
    const std::string commands = server.Output();
    const size_t retr = commands.find("RETR " + kOwnFile + "\n");
    EXPECT_NE(retr, std::string::npos) << commands;
    EXPECT_GT(commands.find("DELE " + kOwnFile + "\n"), retr) << commands;
    EXPECT_EQ(
        log.Lines(),
        (TStringList{"Verbinde mit FTP",
                     "Hinweis: Die Ergebnisdatei " + kOwnFile +
                         " konnte auf dem Server nicht gelöscht werden (502 not "
                         "implemented); das Gateway entfernt sie nach einer Stunde."_cp1252}));
    EXPECT_EQ(ReadFile("import/exportcsv.csv").size(), 50u * 19);
}

// The description follows the result over the same connection: one login,
// both files removed once both are downloaded (and checked).
TEST_F(ShopStack, TheDescriptionIsFetchedInTheSameSession) {
    FakeFtp server("ok");
    ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
    ftp.Host = "127.0.0.1:" + std::to_string(server.port);
    ASSERT_TRUE(FetchAndAccept(ftp, "/velquin", log, {0, 0, kOwnFile}, true)) << log.Lines().Text();
    TStringList commands;
    commands.SetText(server.Output());
    std::string transfers;
    for (const std::string& line : commands)
        if (line.starts_with("USER") || line.starts_with("RETR") || line.starts_with("DELE") ||
            line.starts_with("QUIT"))
            transfers += line + "\n";
    const std::string described = DescriptionFileName(kOwnFile);
    EXPECT_EQ(transfers, "USER " + ftp.Username + "\nRETR " + kOwnFile + "\nRETR " + described +
                             "\nDELE " + kOwnFile + "\nDELE " + described + "\nQUIT\n");
    EXPECT_EQ(ReadFile("import/exportcsv.csv").size(), 50u * 19);
    EXPECT_EQ(ReadFile("import/exportcsv.columns").size(), 50u * 19);
    EXPECT_EQ(log.Lines().Count(), 3); // each refused removal noted
}

// With the proxy type UserSite the client logs in at the proxy as user@host.
TEST_F(ShopStack, TheUserSiteProxyGetsTheLoginWithTheTargetHost) {
    FakeFtp proxy("ok");
    ASSERT_NE(proxy.port, 0) << "the fake FTP server did not start";
    ftp.Host = "ftp.shop.example:2121";
    ftp.Username = "kunde";
    ftp.ProxyType = fpcmUserSite;
    ftp.ProxyHost = "127.0.0.1";
    ftp.ProxyPort = proxy.port;
    ASSERT_TRUE(FetchAndAccept(ftp, "/velquin", log, {})) << log.Lines().Text();
    std::string commands = proxy.Output();
    EXPECT_NE(commands.find("USER kunde@ftp.shop.example:2121\n"), std::string::npos) << commands;
}

// The shared file of an earlier gateway and the request's own file alike: a
// download the server breaks off leaves no partial file, and the request's
// own file stays on the server (no DELE), to be fetched again or expire.
TEST_F(ShopStack, AServerThatDropsTheDataConnectionMidTransferLeavesNoPartialFile) {
    WriteFile("import/exportcsv.csv", "\"alt\"\r\n");
    for (const std::string& file : {std::string(), kOwnFile}) {
        FakeFtp server("abort");
        ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
        ftp.Host = "127.0.0.1:" + std::to_string(server.port);
        TLogBook caseLog;
        EXPECT_FALSE(FetchAndAccept(ftp, "/velquin", caseLog, {0, 0, file})) << file;
        const std::string commands = server.Output();
        EXPECT_NE(commands.find("RETR " + (file.empty() ? "exportcsv.csv" : file)),
                  std::string::npos)
            << commands;
        EXPECT_EQ(commands.find("DELE"), std::string::npos) << commands;
        ASSERT_EQ(caseLog.Lines().Count(), 2) << file;
        EXPECT_TRUE(
            caseLog.Lines()[1].starts_with("Fehler: Die Übertragung wurde abgebrochen"_cp1252))
            << caseLog.Lines()[1];
        // The earlier complete file stays; no half file and no temporary file.
        EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"alt\"\r\n") << file;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("import"),
                                std::filesystem::directory_iterator()),
                  1)
            << file;
    }
}

// A server that falls silent, before its first reply or in the middle of the
// data, ends the download by the time limit (its message names the setting;
// the server itself never ends the session), and leaves neither a partial
// nor a temporary file.
TEST_F(ShopStack, AServerThatFallsSilentEndsTheDownloadAfterTheTimeLimit) {
    WriteFile("import/exportcsv.csv", "\"alt\"\r\n");
    for (const char* mode : {"mute", "stall"}) {
        FakeFtp server(mode);
        ASSERT_NE(server.port, 0) << "the fake FTP server did not start";
        ftp.Host = "127.0.0.1:" + std::to_string(server.port);
        ftp.Timeout = 2;
        TLogBook caseLog;
        EXPECT_FALSE(FetchAndAccept(ftp, "/velquin", caseLog, {})) << mode;
        const std::string commands = server.Output();
        ASSERT_EQ(caseLog.Lines().Count(), 2) << mode;
        const std::string& line = caseLog.Lines()[1];
        EXPECT_TRUE(
            line.starts_with(
                "Fehler: Zeitüberschreitung der FTP-Verbindung: 2 s ohne Fortschritt"_cp1252) &&
            line.ends_with(" – ftp_timeout"_cp1252))
            << line;
        EXPECT_EQ(commands.find("RETR") != std::string::npos, std::string(mode) == "stall")
            << commands;
        EXPECT_EQ(ReadFile("import/exportcsv.csv"), "\"alt\"\r\n") << mode;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("import"),
                                std::filesystem::directory_iterator()),
                  1)
            << mode;
    }
}

} // namespace
