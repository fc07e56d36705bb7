#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "platform/Error.h"
#include "support/FakeHttpServer.h"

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

TEST(QueryGateway, ARequestThatFailsLogsTheConnectionLine) {
    const std::string line = "Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden.";
    {
        FakeHttpServer server("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 12\r\n"
                              "Connection: close\r\n\r\nfailed write");
        Query q(server.url());
        EXPECT_FALSE(q.ok);
        EXPECT_EQ(q.log.Lines(), TStringList{line});
    }
    {
        FakeHttpServer server("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n"
                              "Content-Length: 3\r\nConnection: close\r\n\r\n1,1");
        Query q(server.url());
        EXPECT_FALSE(q.ok);
        EXPECT_EQ(q.log.Lines(), TStringList{line});
    }
    for (const char* url :
         {"http://127.0.0.1:1/velquin/", "ftp://127.0.0.1/velquin/", "nonsense"}) {
        Query q(url);
        EXPECT_FALSE(q.ok) << url;
        EXPECT_EQ(q.log.Lines(), TStringList{line}) << url;
    }
}

TEST(QueryGateway, AServerThatDoesNotAnswerInTimeEndsTheRequest) {
    FakeHttpServer server(FakeHttpServer::Ok("1,1"), std::chrono::seconds(3));
    TLogBook log;
    int f = 0, r = 0;
    THttpClientSettings http;
    http.ReadTimeout = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QueryGateway({server.url(), "", "", "", ""}, http, {}, log, f, r));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(log.Lines(),
              TStringList{"Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden."});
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
