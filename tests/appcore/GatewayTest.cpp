#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "platform/Error.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptServer.h"

#include <gtest/gtest.h>

using namespace velquin;
using velquin::test::FakeHttpServer;

namespace {

TEST(AnswerField, SplitsAtCommasAndLineBreaks) {
    const struct {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"3,120", 1, "3"},
        {"3,120", 2, "120"},
        {"2,5,x", 2, "5"},
        {"2,5,x", 3, "x"},
        {"Notice\r\n3,120", 1, "Notice"},
        {"Notice\r\n3,120", 2, "3"},
        {"a\rb\nc", 3, "c"},
        {"3,120\r\n", 2, "120"},
        {",7", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnswerField(c.text, c.n), c.field) << c.text << " " << c.n;
}

TEST(AnswerField, AMissingLineRaisesTheListIndexError) {
    try {
        AnswerField("3", 2);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Listenindex \xFC"
                               "berschreitet das Maximum (1)");
    }
    EXPECT_THROW(AnswerField("", 1), Error);
    EXPECT_THROW(AnswerField("3,120\r\n", 3), Error); // a final line break adds no line
}

TEST(GatewayRequestUrl, EncodesEveryValueSoItArrivesUnchanged) {
    TGatewaySettings g{"http://shop.example\\velquin/", "db host", "us&er", "p=w#1", "shop"};
    TStatementTexts s{"name, \"ort\"", "kunden WHERE x LIKE 'a\\b' # c\xE4"};
    EXPECT_EQ(GatewayRequestUrl(g, s),
              "http://shop.example/velquin/?host=db%20host&user=us%26er&pass=p%3Dw%231&db=shop"
              "&state=name%2C%20%22ort%22"
              "&tables=kunden%20WHERE%20x%20LIKE%20%27a%5Cb%27%20%23%20c%E4");
}

struct Query {
    TLogBook log;
    int fields = -7;
    int records = -7;
    bool ok = false;
    explicit Query(const std::string& url, const TStatementTexts& s = {"*", "kunden"}) {
        TGatewaySettings g{url, "localhost", "shop", "geheim", "shop"};
        THttpClientSettings http;
        http.ReadTimeout = 20;
        ok = QueryGateway(g, http, s, log, fields, records);
    }
};

TEST(QueryGateway, ReadsTheCountsOfTheSuccessAnswer) {
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"3,120", {3, 120}}, {"2,0", {2, 0}}, {"2,5,x", {2, 5}}};
    for (const auto& [body, counts] : cases) {
        FakeHttpServer server(FakeHttpServer::Ok(body));
        Query q(server.url());
        EXPECT_TRUE(q.ok) << body;
        EXPECT_EQ(q.fields, counts.first);
        EXPECT_EQ(q.records, counts.second);
        EXPECT_EQ(q.log.Lines(), TStringList{"Lese mySQL ergebnis."});
    }
}

TEST(QueryGateway, SendsAnHttp11GetWithTheFixedHeaders) {
    FakeHttpServer server(FakeHttpServer::Ok("1,1"));
    Query q(server.url(), {"a, b", "t # x"});
    const std::string& r = server.request();
    EXPECT_TRUE(r.starts_with("GET /velquin/?host=localhost&user=shop&pass=geheim&db=shop"
                              "&state=a%2C%20b&tables=t%20%23%20x HTTP/1.1\r\n"))
        << r;
    EXPECT_NE(r.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
              std::string::npos);
    EXPECT_NE(r.find("\r\nAccept: text/html, */*\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nContent-Type: text/html\r\n"), std::string::npos);
    EXPECT_NE(r.find("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"),
              std::string::npos);
}

TEST(QueryGateway, FailureAnswersLogTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"failed connect", "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden."},
        {"failed select", "Fehler: Die Datenbank konnte nicht ge\xF6"
                          "ffnet werden."},
        {"failed mysql", "Fehler: Falsches Statement."},
    };
    for (const auto& [body, line] : cases) {
        FakeHttpServer server(FakeHttpServer::Ok(body));
        Query q(server.url());
        EXPECT_FALSE(q.ok);
        EXPECT_EQ(q.log.Lines(), TStringList{line});
        EXPECT_EQ(q.fields, -7);
    }
}

TEST(QueryGateway, AnswersThatHoldNoCountsRaiseAfterTheReadLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Listenindex \xFC"
             "berschreitet das Maximum (0)"},
        {"failed connect\r\n", "'failed connect' ist kein g\xFCltiger Integerwert"},
        {"Failed Mysql", "'Failed Mysql' ist kein g\xFCltiger Integerwert"},
        {"3,abc", "'abc' ist kein g\xFCltiger Integerwert"},
    };
    for (const auto& [body, message] : cases) {
        FakeHttpServer server(FakeHttpServer::Ok(body));
        TLogBook log;
        int fields = -7, records = -7;
        TGatewaySettings g{server.url(), "", "", "", ""};
        try {
            QueryGateway(g, {}, {}, log, fields, records);
            ADD_FAILURE() << "no error for " << body;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_EQ(log.Lines(), TStringList{"Lese mySQL ergebnis."});
        if (std::string(body) == "3,abc") {
            EXPECT_EQ(fields, 3); // written before the bad count
        }
    }
}

const std::string kNoConnection =
    "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (";
const std::string kCheckServerPath = " \x96 Serverpfad in den Einstellungen pr\xFC"
                                     "fen)";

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
         "HTTP 500 \x96 Fehler auf dem Webserver, sein Fehlerprotokoll pr\xFC"
         "fen)"},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n"
         "Connection: close\r\n\r\n",
         "HTTP 407 \x96 Proxy-Anmeldung in den Einstellungen pr\xFC"
         "fen)"},
    };
    for (const auto& c : answered) {
        FakeHttpServer server(c.response);
        Query q(server.url());
        EXPECT_FALSE(q.ok) << c.cause;
        EXPECT_EQ(q.log.Lines(), TStringList{kNoConnection + c.cause});
    }
    const std::pair<const char*, std::string> unanswered[] = {
        {"http://127.0.0.1:1/velquin/", "Verbindung zu 127.0.0.1:1 abgelehnt" + kCheckServerPath},
        {"http://[::1]:1/velquin/", "Verbindung zu [::1]:1 abgelehnt" + kCheckServerPath},
        // The reserved top-level name never resolves.
        {"http://shop.invalid/velquin/", "Host shop.invalid nicht gefunden" + kCheckServerPath},
        {"ftp://127.0.0.1/velquin/",
         "Adresse ung\xFCltig, sie muss mit http:// oder https:// beginnen" + kCheckServerPath},
    };
    for (const auto& [url, cause] : unanswered) {
        const auto start = std::chrono::steady_clock::now();
        Query q(url);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << url;
        EXPECT_FALSE(q.ok) << url;
        EXPECT_EQ(q.log.Lines(), TStringList{kNoConnection + cause}) << url;
    }
}

TEST(QueryGateway, AProxyThatCannotBeReachedIsNamed) {
    TLogBook log;
    int f = 0, r = 0;
    THttpClientSettings http;
    http.ProxyServer = "127.0.0.1";
    http.ProxyPort = 1;
    EXPECT_FALSE(
        QueryGateway({"http://shop.example/velquin/", "", "", "", ""}, http, {}, log, f, r));
    EXPECT_EQ(log.Lines(), TStringList{kNoConnection + "Verbindung zu 127.0.0.1:1 abgelehnt \x96 "
                                                       "Proxy in den Einstellungen pr\xFC"
                                                       "fen)"});
}

// A gateway behind a self-signed certificate: the request is refused.
TEST(QueryGateway, AnUntrustedCertificateIsNamed) {
    test::ScriptServer server("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                              "/tests/appcore/fake_https.py");
    ASSERT_NE(server.port, 0) << "the HTTPS server did not start";
    Query q("https://127.0.0.1:" + std::to_string(server.port) + "/velquin/");
    EXPECT_FALSE(q.ok);
    EXPECT_EQ(q.log.Lines(),
              TStringList{kNoConnection + "Zertifikat ung\xFCltig: selbst signiert \x96 "
                                          "Zertifikat des Webservers pr\xFC"
                                          "fen)"});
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
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~FullListener() {
        for (int fill : fills_)
            ::close(fill);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/velquin/"; }

private:
    int listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int fills_[3] = {};
    int port_ = 0;
};

// Which limit struck decides what the user is to check.
TEST(QueryGateway, AServerThatDoesNotAnswerInTimeEndsTheRequest) {
    FakeHttpServer slow(FakeHttpServer::Ok("1,1"), std::chrono::seconds(3));
    FullListener unreachable;
    const std::pair<std::string, std::string> cases[] = {
        {slow.url(), "Zeit\xFC"
                     "berschreitung nach 1 s \x96 web_timeout)"},
        {unreachable.url(), "Zeit\xFC"
                            "berschreitung beim Verbindungsaufbau nach 1 s" +
                                kCheckServerPath},
    };
    for (const auto& [url, cause] : cases) {
        TLogBook log;
        int f = 0, r = 0;
        THttpClientSettings http;
        http.ReadTimeout = 1;
        http.ConnectTimeout = 1;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(QueryGateway({url, "", "", "", ""}, http, {}, log, f, r));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        EXPECT_EQ(log.Lines(), TStringList{kNoConnection + cause});
    }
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
    EXPECT_EQ(q.records, 7);
    EXPECT_GE(calls, 2);
    // Once the hook is taken away, transfers no longer call it.
    const int before = calls;
    FakeHttpServer again(FakeHttpServer::Ok("1,1"));
    EXPECT_TRUE(Query(again.url()).ok);
    EXPECT_EQ(calls, before);
}

} // namespace
