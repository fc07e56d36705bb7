#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptServer.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>

using namespace velquin;
using velquin::test::FakeHttpServer;

namespace {

TEST(ParseGatewayAnswer, ReadsTwoCountsAndAnOptionalFileName) {
    const struct {
        std::string body;
        int fields, records;
        const char* file;
        std::string token = {};
    } cases[] = {
        {"3,120", 3, 120, ""},
        {"2,0", 2, 0, ""},
        {"0,0", 0, 0, ""},
        {"3,120\r\n", 3, 120, ""},
        {"3,120\n", 3, 120, ""},
        {"4096,2147483647", 4096, 2147483647, ""},
        {"6,1500,exportcsv-0123456789abcdef0123456789abcdef.csv", 6, 1500,
         "exportcsv-0123456789abcdef0123456789abcdef.csv"},
        {"2,5,exportcsv-ffffffffffffffffffffffffffffffff.csv\r\n", 2, 5,
         "exportcsv-ffffffffffffffffffffffffffffffff.csv"},
        {"2,5,exportcsv-ffffffffffffffffffffffffffffffff.csv," + std::string(64, 'e') + "\n", 2, 5,
         "exportcsv-ffffffffffffffffffffffffffffffff.csv", std::string(64, 'e')},
    };
    for (const auto& c : cases) {
        const TGatewayAnswer a = ParseGatewayAnswer(c.body);
        EXPECT_EQ(a.FieldCount, c.fields) << c.body;
        EXPECT_EQ(a.RecordCount, c.records) << c.body;
        EXPECT_EQ(a.ResultFile, c.file) << c.body;
        EXPECT_EQ(a.Token, c.token) << c.body;
    }
}

TEST(ParseGatewayAnswer, AnythingElseIsAnUnexpectedAnswerShownByItsStart) {
    const std::string prefix = "Unerwartete Antwort der PHP Datei: ";
    const std::pair<std::string, std::string> cases[] = {
        {"", "(leer)"},
        {"3", "3"},
        {"5000000,1", "5000000,1"},
        {"4097,1", "4097,1"},
        {"3,2147483648", "3,2147483648"},
        {"3,-1", "3,-1"},
        {"+3,1", "+3,1"},
        {" 3,1", " 3,1"},
        {"3,abc", "3,abc"},
        {"3,1,", "3,1,"},
        {"3,1,../x", "3,1,../x"},
        {"3,1,a/b", "3,1,a/b"},
        {"3,1,.hidden", "3,1,.hidden"},
        {"3,1,a,b", "3,1,a,b"},
        // A token: 64 lower-case hex digits, after an own file only.
        {"3,1," + std::string(64, 'a'), "3,1," + std::string(64, 'a')},
        {"3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(63, 'a'),
         "3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(29, 'a') + "\x85"},
        {"3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(64, 'A'),
         "3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(29, 'A') + "\x85"},
        {"3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(64, 'a') + ",x",
         "3,1,exportcsv-0123456789abcdef0123456789abcdef.csv," + std::string(29, 'a') + "\x85"},
        {"3,1," + std::string(129, 'a'), "3,1," + std::string(76, 'a') + "\x85"},
        {"3,1\r\n\r\n", "3,1\\r\\n\\r\\n"},
        {"failed connect\r\n", "failed connect\\r\\n"}, // only the gateway's plain texts fail
        {"Notice: x\r\n3,120", "Notice: x\\r\\n3,120"},
        {"\x1B[2J\x7F\x81\t3,1", "\\x1B[2J\\x7F\\x81\\t3,1"},
        {std::string("a\0b", 3), "a\\x00b"},
        {std::string(1000, 'x'), std::string(80, 'x') + "\x85"},
        {"K\xE4se", "K\xE4se"},
    };
    for (const auto& [body, shown] : cases) {
        try {
            ParseGatewayAnswer(body);
            ADD_FAILURE() << "no error for " << body;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), prefix + shown);
        }
    }
}

TEST(GatewayRequestUrl, EncodesEveryValueSoItArrivesUnchanged) {
    TGatewaySettings g{"http://shop.example\\velquin/", "db host", "us&er", "p=w#1", "shop"};
    TStatementTexts s{"name, \"ort\"", "kunden WHERE x LIKE 'a\\b' # c\xE4"};
    EXPECT_EQ(GatewayRequestUrl(g, s),
              "http://shop.example/velquin/?host=db%20host&user=us%26er&pass=p%3Dw%231&db=shop"
              "&state=name%2C%20%22ort%22"
              "&tables=kunden%20WHERE%20x%20LIKE%20%27a%5Cb%27%20%23%20c%E4&result=own");
    g.Secret = "g&h";
    EXPECT_TRUE(GatewayRequestParams(g, s).ends_with("&result=own&secret=g%26h"));
    EXPECT_TRUE(GatewayRequestParams(g, s, true).ends_with("&result=own&describe=1&secret=g%26h"));
    g.Transfer = TResultTransfer::Http;
    EXPECT_TRUE(GatewayRequestParams(g, s, true)
                    .ends_with("&result=own&describe=1&transfer=http&secret=g%26h"));
}

const std::string kOwnFile = "exportcsv-0123456789abcdef0123456789abcdef.csv";

struct Query {
    TLogBook log;
    TGatewayAnswer answer{-7, -7, "-"};
    bool ok = false;
    explicit Query(const std::string& url, const TStatementTexts& s = {"*", "kunden"},
                   const std::string& method = "POST") {
        TGatewaySettings g{url, "localhost", "shop", "geheim", "shop", method};
        THttpClientSettings http;
        http.ReadTimeout = 20;
        ok = QueryGateway(g, http, s, log, answer);
    }
};

// The sizes come in headers, which an earlier gateway does not send.
TEST(QueryGateway, ReadsTheCountsOfTheSuccessAnswerAndTheAnnouncedSizes) {
    const std::pair<std::string, TGatewayAnswer> cases[] = {
        {FakeHttpServer::Ok("3,120"), {3, 120, ""}},
        {FakeHttpServer::Ok("2,0\r\n"), {2, 0, ""}},
        {FakeHttpServer::Ok("2,5," + kOwnFile), {2, 5, kOwnFile}},
        {FakeHttpServer::Ok("2,5," + kOwnFile, "X-Velquin-Result-Bytes: 1000\r\n"),
         {2, 5, kOwnFile, 1000}},
        {FakeHttpServer::Ok("2,5," + kOwnFile,
                            "x-velquin-result-bytes:0\r\nX-Velquin-Columns-Bytes: 8589934592\r\n"),
         {2, 5, kOwnFile, 0, 8589934592}},
    };
    for (const auto& [response, expected] : cases) {
        FakeHttpServer server(response);
        Query q(server.url());
        EXPECT_TRUE(q.ok) << response;
        EXPECT_EQ(q.answer.FieldCount, expected.FieldCount);
        EXPECT_EQ(q.answer.RecordCount, expected.RecordCount);
        EXPECT_EQ(q.answer.ResultFile, expected.ResultFile);
        EXPECT_EQ(q.answer.ResultBytes, expected.ResultBytes) << response;
        EXPECT_EQ(q.answer.DescriptionBytes, expected.DescriptionBytes) << response;
        EXPECT_EQ(q.log.Lines(), TStringList{"Lese mySQL ergebnis."});
    }
}

// Whoever sees a password sent in the clear can use it, and can alter the
// answer; a request to this machine stays on it.
// A gateway from before result_transfer http ignores transfer=http and names
// no token: the run stops before any download and says what to do.
TEST(QueryGateway, AskedForTheFileOverHttpAnAnswerWithoutTokenFails) {
    FakeHttpServer server(FakeHttpServer::Ok("2,5," + kOwnFile));
    TGatewaySettings g{server.url(), "localhost", "shop", "geheim", "shop"};
    g.Transfer = TResultTransfer::Http;
    TLogBook log;
    TGatewayAnswer answer;
    EXPECT_FALSE(QueryGateway(g, THttpClientSettings{}, {"*", "kunden"}, log, answer));
    EXPECT_NE(server.request().find("&transfer=http"), std::string::npos) << server.request();
    EXPECT_EQ(log.Lines()[log.Lines().Count() - 1],
              "Fehler: Der Gateway auf dem Server kann das Ergebnis nicht über HTTP ausliefern – "
              "gateway-lib.php und index.php ersetzen oder result_transfer auf ftp stellen"_cp1252);
}

TEST(QueryGateway, APasswordSentInTheClearToAnotherHostIsNoted) {
    FakeHttpServer local(FakeHttpServer::Ok("1,1"));
    const std::string note = "Hinweis: Die Kennwörter gehen unverschlüsselt über http:// an "
                             "shop.invalid – im Serverpfad https:// verwenden"_cp1252;
    const struct {
        std::string url, password, secret;
        bool noted;
    } cases[] = {
        {"http://shop.invalid/velquin/", "geheim", "", true},
        {"HTTP://shop.invalid\\velquin\\", "", "s3cret", true},
        {"http://shop.invalid/velquin/", "", "", false},
        {"https://shop.invalid/velquin/", "geheim", "s3cret", false},
        {local.url(), "geheim", "s3cret", false},
        {"http://localhost:1/velquin/", "geheim", "", false},
        {"http://127.8.9.10:1/velquin/", "geheim", "", false},
        {"http://[::1]:1/velquin/", "geheim", "", false},
    };
    for (const auto& c : cases) {
        TLogBook log;
        TGatewayAnswer answer;
        TGatewaySettings g{c.url, "localhost", "shop", c.password, "shop"};
        g.Secret = c.secret;
        QueryGateway(g, {}, {}, log, answer);
        ASSERT_GE(log.Lines().Count(), 1) << c.url;
        EXPECT_EQ(log.Lines()[0] == note, c.noted) << c.url << ": " << log.Lines().Text();
        EXPECT_EQ(log.Lines().Count(), c.noted ? 2 : 1) << c.url << ": " << log.Lines().Text();
    }
}

// POST keeps the password out of the address (and the web server's log);
// GET sends the request of earlier versions.
TEST(QueryGateway, SendsAPostByDefaultAndTheEarlierGetWhenAskedTo) {
    const std::string params =
        "host=localhost&user=shop&pass=geheim&db=shop&state=a%2C%20b&tables=t%20%23%20x&result=own";
    {
        FakeHttpServer server(FakeHttpServer::Ok("1,1"));
        Query q(server.url(), {"a, b", "t # x"});
        const std::string& r = server.request();
        EXPECT_TRUE(r.starts_with("POST /velquin/ HTTP/1.1\r\n")) << r;
        EXPECT_NE(r.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
                  std::string::npos);
        EXPECT_NE(r.find("\r\nContent-Length: " + std::to_string(params.size()) + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(r.find("Expect:"), std::string::npos) << r;
        EXPECT_TRUE(r.ends_with("\r\n\r\n" + params)) << r;
        EXPECT_EQ(r.find("geheim"), r.rfind("geheim")); // in the body only
    }
    {
        FakeHttpServer server(FakeHttpServer::Ok("1,1"));
        Query q(server.url(), {"a, b", "t # x"}, "GET");
        const std::string& r = server.request();
        EXPECT_TRUE(r.starts_with("GET /velquin/?" + params + " HTTP/1.1\r\n")) << r;
        EXPECT_NE(r.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
    }
    for (const char* method : {"POST", "GET"}) {
        FakeHttpServer server(FakeHttpServer::Ok("1,1"));
        Query q(server.url(), {"a, b", "t # x"}, method);
        const std::string& r = server.request();
        EXPECT_NE(r.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
                  std::string::npos);
        EXPECT_NE(r.find("\r\nAccept: text/html, */*\r\n"), std::string::npos);
        EXPECT_NE(r.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"),
                  std::string::npos);
    }
}

std::string WithErrorHeader(const std::string& body, const std::string& header) {
    return FakeHttpServer::Ok(body, "X-Velquin-Error: " + header + "\r\n");
}

TEST(QueryGateway, FailureAnswersLogTheirLineWithTheDatabasesError) {
    const std::string connect =
        "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden.";
    const struct {
        std::string response;
        std::string line;
    } cases[] = {
        {FakeHttpServer::Ok("failed connect"), connect},
        {FakeHttpServer::Ok("failed connect\r\n"), connect},
        {FakeHttpServer::Ok("failed select\n"),
         "Fehler: Die Datenbank konnte nicht geöffnet werden."_cp1252},
        {FakeHttpServer::Ok("failed mysql"), "Fehler: Falsches Statement."},
        {WithErrorHeader("failed mysql", "1064 You have an error in your SQL syntax near ',, x'"),
         "Fehler: Falsches Statement. (MySQL-Fehler 1064: You have an error in your SQL syntax "
         "near ',, x')"},
        {WithErrorHeader("failed connect", "1045 Access denied for user 'shop'@'localhost'"),
         connect + " (MySQL-Fehler 1045: Access denied for user 'shop'@'localhost') – "
                   "web_username, web_pass und web_host in den Einstellungen prüfen"_cp1252},
        {WithErrorHeader("failed connect", "2002 No such file or directory"),
         connect + " (MySQL-Fehler 2002: No such file or directory)"},
        {WithErrorHeader("failed select", "1049 Unknown database 'x\xE4'"),
         "Fehler: Die Datenbank konnte nicht geöffnet werden. (MySQL-Fehler 1049: Unknown database 'xä')"_cp1252},
        // The gateway's own refusal never reached MySQL.
        {WithErrorHeader("failed connect", "Host nicht in allowed_hosts der config.php"),
         "Fehler: Der Gateway hat die Anfrage abgelehnt. (Host nicht in allowed_hosts der "
         "config.php)"},
        {WithErrorHeader("failed connect", "web_secret passt nicht zum secret der config.php"),
         "Fehler: Der Gateway hat die Anfrage abgelehnt. (web_secret passt nicht zum secret der "
         "config.php)"},
        {WithErrorHeader("failed mysql", "1 \x1B[31m" + std::string(400, 'x')),
         "Fehler: Falsches Statement. (MySQL-Fehler 1: \\x1B[31m" + std::string(295, 'x') +
             "\x85)"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server(c.response);
        Query q(server.url());
        EXPECT_FALSE(q.ok);
        EXPECT_EQ(q.log.Lines(), TStringList{c.line}) << q.log.Lines().Text();
        EXPECT_EQ(q.answer.FieldCount, -7);
    }
}

// Values travel as fields of their own, after the texts, whose marks stay as
// they are; only a gateway that says it binds them gets them.
TEST(QueryGateway, SendsParameterValuesAsFieldsToAGatewayThatBindsThem) {
    const std::vector<TParamValue> values = {{"von", TParamKind::Date, "2026-01-01"},
                                             {"ort", TParamKind::Text, "x' OR '1'='1&"}};
    const TStatementTexts s{"a", "t WHERE d >= :von AND o = :ort"};
    const std::string params =
        "host=localhost&user=shop&pass=geheim&db=shop&state=a"
        "&tables=t%20WHERE%20d%20%3E%3D%20%3Avon%20AND%20o%20%3D%20%3Aort&result=own"
        "&pn%5B%5D=von&pk%5B%5D=datum&pv%5B%5D=2026-01-01"
        "&pn%5B%5D=ort&pk%5B%5D=text&pv%5B%5D=x%27%20OR%20%271%27%3D%271%26";
    const auto answer = [](const std::string& headers) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + headers +
               "Content-Length: 3\r\nConnection: close\r\n\r\n1,1";
    };
    const struct {
        std::string response;
        bool ok;
        std::string line;
        std::string start;
    } cases[] = {
        {answer("X-Velquin-Params: 1\r\nX-Velquin-Start: 2026-03-01 06:00:00\r\n"), true,
         "Lese mySQL ergebnis.", "2026-03-01 06:00:00"},
        {answer(""), false,
         "Fehler: Der Gateway auf dem Server ist zu alt für Parameter – gateway-lib.php "
         "ersetzen"_cp1252,
         ""},
        {FakeHttpServer::Ok("failed mysql"), false,
         "Fehler: Der Gateway auf dem Server ist zu alt für Parameter – gateway-lib.php "
         "ersetzen"_cp1252,
         ""},
    };
    for (const auto& c : cases) {
        FakeHttpServer server(c.response);
        TGatewaySettings g{server.url(), "localhost", "shop", "geheim", "shop"};
        TLogBook log;
        TGatewayAnswer a;
        EXPECT_EQ(QueryGateway(g, THttpClientSettings{}, s, log, a, false, values), c.ok);
        EXPECT_TRUE(server.request().ends_with("\r\n\r\n" + params)) << server.request();
        EXPECT_EQ(log.Lines(), TStringList{c.line});
        EXPECT_EQ(a.ServerStart, c.start);
    }
    // Without values the answer's headers change nothing.
    FakeHttpServer server(
        answer("X-Velquin-Params: 1\r\nX-Velquin-Start: 2026-03-01 06:00:00\r\n"));
    Query q(server.url(), {"a", "t"});
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.answer.ServerStart, "");
}

// A huge body is read no further than a small answer can be long.
TEST(QueryGateway, AnUnexpectedAnswerRaisesAfterTheReadLine) {
    const std::string prefix = "Unerwartete Antwort der PHP Datei: ";
    const std::string own = "1,1," + kOwnFile;
    const std::pair<std::string, std::string> cases[] = {
        {FakeHttpServer::Ok(""), prefix + "(leer)"},
        {FakeHttpServer::Ok("Failed Mysql"), prefix + "Failed Mysql"},
        {FakeHttpServer::Ok("5000000,1"), prefix + "5000000,1"},
        {FakeHttpServer::Ok(std::string(8 << 20, '7')), prefix + std::string(80, '7') + "\x85"},
        {FakeHttpServer::Ok(own, "X-Velquin-Result-Bytes: -1\r\n"),
         prefix + "X-Velquin-Result-Bytes: -1"},
        {FakeHttpServer::Ok(own, "X-Velquin-Result-Bytes: 12a\r\n"),
         prefix + "X-Velquin-Result-Bytes: 12a"},
        {FakeHttpServer::Ok(own, "X-Velquin-Result-Bytes:\r\n"),
         prefix + "X-Velquin-Result-Bytes: "},
        {FakeHttpServer::Ok(own, "X-Velquin-Columns-Bytes: 99999999999999999999\r\n"),
         prefix + "X-Velquin-Columns-Bytes: 99999999999999999999"},
    };
    for (const auto& [response, message] : cases) {
        const std::string body = response.substr(response.find("\r\n\r\n") + 4);
        FakeHttpServer server(response);
        TLogBook log;
        TGatewayAnswer answer{-7, -7, ""};
        TGatewaySettings g{server.url(), "", "", "", ""};
        try {
            QueryGateway(g, {}, {}, log, answer);
            ADD_FAILURE() << "no error for " << body.substr(0, 20);
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(log.Lines(), TStringList{"Lese mySQL ergebnis."});
        EXPECT_EQ(answer.FieldCount, -7);
    }
}

const std::string kNoConnection =
    "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (";
const std::string kCheckServerPath = " – Serverpfad in den Einstellungen prüfen)"_cp1252;

// The line keeps its sentence and adds the cause and what to check.
TEST(QueryGateway, AFailedRequestLogsItsCauseAndTheSettingToCheck) {
    const struct {
        const char* response;
        std::string cause;
    } answered[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         "HTTP 404" + kCheckServerPath},
        {"HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/velquin/\r\n"
         "Content-Length: 3\r\nConnection: close\r\n\r\n1,1",
         "HTTP 302, weitergeleitet nach https://elsewhere.example/velquin/" + kCheckServerPath},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 12\r\n"
         "Connection: close\r\n\r\nfailed write",
         "HTTP 500 – Fehler auf dem Webserver, sein Fehlerprotokoll prüfen)"_cp1252},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n"
         "Connection: close\r\n\r\n",
         "HTTP 407 – Proxy-Anmeldung in den Einstellungen prüfen)"_cp1252},
    };
    for (const auto& c : answered) {
        FakeHttpServer server(c.response);
        Query q(server.url());
        EXPECT_FALSE(q.ok) << c.cause;
        EXPECT_EQ(q.log.Lines(), TStringList{kNoConnection + c.cause});
    }
    // Without its "/" the path names a file the web server does not have.
    const std::string noSlash =
        "HTTP 404 – der Serverpfad endet nicht auf /, in den Einstellungen ergänzen)"_cp1252;
    const struct {
        std::string path, method, cause;
    } notFound[] = {
        {"/velquin", "POST", noSlash},
        {"/velquin", "GET", noSlash},
        {"/velquin/index.php", "POST", "HTTP 404" + kCheckServerPath},
    };
    for (const auto& c : notFound) {
        FakeHttpServer server(answered[0].response);
        const std::string url = server.url();
        Query q(url.substr(0, url.size() - std::string("/velquin/").size()) + c.path,
                {"*", "kunden"}, c.method);
        EXPECT_EQ(q.log.Lines(), TStringList{kNoConnection + c.cause}) << c.path;
    }
    const std::pair<const char*, std::string> unanswered[] = {
        {"http://127.0.0.1:1/velquin/", "Verbindung zu 127.0.0.1:1 abgelehnt" + kCheckServerPath},
        {"http://[::1]:1/velquin/", "Verbindung zu [::1]:1 abgelehnt" + kCheckServerPath},
        // The reserved top-level name never resolves (https: no note on the password).
        {"https://shop.invalid/velquin/", "Host shop.invalid nicht gefunden" + kCheckServerPath},
        {"ftp://127.0.0.1/velquin/",
         "Adresse ungültig, sie muss mit http:// oder https:// beginnen"_cp1252 + kCheckServerPath},
    };
    for (const auto& [url, cause] : unanswered) {
        Query q(url);
        EXPECT_FALSE(q.ok) << url;
        EXPECT_EQ(q.log.Lines(), TStringList{kNoConnection + cause}) << url;
    }
}

TEST(QueryGateway, AProxyThatCannotBeReachedIsNamed) {
    TLogBook log;
    TGatewayAnswer answer;
    THttpClientSettings http;
    http.ProxyServer = "127.0.0.1";
    http.ProxyPort = 1;
    EXPECT_FALSE(
        QueryGateway({"http://shop.example/velquin/", "", "", "", ""}, http, {}, log, answer));
    EXPECT_EQ(log.Lines(),
              TStringList{kNoConnection + "Verbindung zu 127.0.0.1:1 abgelehnt – "
                                          "Proxy in den Einstellungen prüfen)"_cp1252});
}

// A gateway behind a self-signed certificate: the request is refused.
TEST(QueryGateway, AnUntrustedCertificateIsNamed) {
    test::ScriptServer server("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                              "/tests/appcore/fake_https.py");
    ASSERT_NE(server.port, 0) << "the HTTPS server did not start";
    Query q("https://127.0.0.1:" + std::to_string(server.port) + "/velquin/");
    EXPECT_FALSE(q.ok);
    EXPECT_EQ(q.log.Lines(),
              TStringList{kNoConnection + "Zertifikat ungültig: selbst signiert – "
                                          "Zertifikat des Webservers prüfen)"_cp1252});
    EXPECT_TRUE(server.Output().starts_with("refused:"));
}

// A listener whose queue is full: the kernel drops further connection
// attempts unanswered, as a firewall that swallows them would.
class FullListener {
public:
    FullListener() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        for (int& fill : fills_) {
            fill = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fill, reinterpret_cast<sockaddr*>(&addr), len);
        }
        // The first attempt takes the queue's one place.
        pollfd first{fills_[0], POLLOUT, 0};
        ::poll(&first, 1, 10000);
    }
    ~FullListener() {
        for (int fill : fills_)
            ::close(fill);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/velquin/"; }
    // Whether the queue is full: the last attempt still waits for an answer
    // to its first packet.
    bool Full() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(fills_[2], IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
               info.tcpi_state == TCP_SYN_SENT;
    }

private:
    int listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int fills_[3] = {};
    int port_ = 0;
};

// Which limit struck decides what the user is to check.
TEST(QueryGateway, AServerThatDoesNotAnswerInTimeEndsTheRequest) {
    FakeHttpServer slow(FakeHttpServer::Ok("1,1"), std::chrono::seconds(3));
    FullListener unreachable;
    ASSERT_TRUE(unreachable.Full());
    const std::pair<std::string, std::string> cases[] = {
        {slow.url(), "Zeitüberschreitung nach 1 s – web_timeout)"_cp1252},
        {unreachable.url(),
         "Zeitüberschreitung beim Verbindungsaufbau nach 1 s"_cp1252 + kCheckServerPath},
    };
    for (const auto& [url, cause] : cases) {
        TLogBook log;
        TGatewayAnswer answer;
        THttpClientSettings http;
        http.ReadTimeout = 1;
        http.ConnectTimeout = 1;
        EXPECT_FALSE(QueryGateway({url, "", "", "", ""}, http, {}, log, answer));
        EXPECT_EQ(log.Lines(), TStringList{kNoConnection + cause});
    }
    // The attempts to the full listener were never answered.
    EXPECT_TRUE(unreachable.Full());
}

// The desktop repaints through the transfer hook while the request waits
// for a slow gateway; the hook sees the request before its answer is in.
TEST(QueryGateway, TheTransferHookRunsWhileTheAnswerIsAwaited) {
    FakeHttpServer server(FakeHttpServer::Ok("2,7"), std::chrono::milliseconds(1200));
    int calls = 0;
    TTransferHook previous = SetTransferProgressHook([&] { ++calls; });
    Query q(server.url());
    SetTransferProgressHook(previous);
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.answer.RecordCount, 7);
    EXPECT_GE(calls, 2);
    // Once the hook is taken away, transfers no longer call it.
    const int before = calls;
    FakeHttpServer again(FakeHttpServer::Ok("1,1"));
    EXPECT_TRUE(Query(again.url()).ok);
    EXPECT_EQ(calls, before);
}

} // namespace
