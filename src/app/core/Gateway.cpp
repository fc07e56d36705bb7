#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "platform/Error.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

#include <fmt/format.h>

namespace velquin {

namespace {

struct TFailureAnswer {
    std::string_view Body;
    const char* LogLine;
};

constexpr TFailureAnswer FailureAnswers[] = {
    {"failed connect", "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden."},
    {"failed select", "Fehler: Die Datenbank konnte nicht ge\xF6"
                      "ffnet werden."},
    {"failed mysql", "Fehler: Falsches Statement."},
};

size_t CollectBody(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Sends the GET request; the body when the server answered with a success
// status, false for anything else.
bool SendRequest(const std::string& url, const THttpClientSettings& http, std::string& body) {
    TCurl curl;
    curl.Set(CURLOPT_URL, url.c_str());
    curl.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    curl.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl.Set(CURLOPT_HTTPGET, 1L);
    curl.Set(CURLOPT_FOLLOWLOCATION, 0L);
    curl.Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(http.ConnectTimeout));
    curl.Set(CURLOPT_TIMEOUT, static_cast<long>(http.ReadTimeout));
    curl.Set(CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "Content-Type: text/html");
    curl.Set(CURLOPT_HTTPHEADER, headers);
    // Only the configured proxy, never one from the environment.
    curl.Set(CURLOPT_PROXY, http.ProxyServer.c_str());
    if (!http.ProxyServer.empty()) {
        if (http.ProxyPort != 0) curl.Set(CURLOPT_PROXYPORT, static_cast<long>(http.ProxyPort));
        if (http.BasicAuthentication) {
            curl.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl.Set(CURLOPT_PROXYUSERNAME, http.ProxyUsername.c_str());
            curl.Set(CURLOPT_PROXYPASSWORD, http.ProxyPassword.c_str());
        }
    }
    curl.Set(CURLOPT_WRITEFUNCTION, CollectBody);
    curl.Set(CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl.Perform();
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return rc == CURLE_OK && status >= 200 && status < 300;
}

} // namespace

std::string AnswerField(std::string_view text, int n) {
    TStringList lines;
    lines.SetText(StringReplaceAll(text, ",", "\r\n"));
    if (n < 1 || n > lines.Count())
        throw Error(fmt::format("Listenindex \xFC"
                                "berschreitet das Maximum ({})",
                                n - 1));
    return lines[n - 1];
}

std::string GatewayRequestUrl(const TGatewaySettings& g, const TStatementTexts& s) {
    TCurl curl;
    return StringReplaceAll(g.ServerPath, "\\", "/") + "?host=" + curl.Escape(g.Host) +
           "&user=" + curl.Escape(g.Username) + "&pass=" + curl.Escape(g.Password) +
           "&db=" + curl.Escape(g.Database) + "&state=" + curl.Escape(s.Select) +
           "&tables=" + curl.Escape(s.From);
}

bool QueryGateway(const TGatewaySettings& gateway, const THttpClientSettings& http,
                  const TStatementTexts& statement, TLogBook& log, int& fieldCount,
                  int& recordCount) {
    std::string body;
    if (!SendRequest(GatewayRequestUrl(gateway, statement), http, body)) {
        log.AddLogLine("Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden.");
        return false;
    }
    for (const TFailureAnswer& answer : FailureAnswers) {
        if (body == answer.Body) {
            log.AddLogLine(answer.LogLine);
            return false;
        }
    }
    log.AddLogLine("Lese mySQL ergebnis.");
    fieldCount = StrToInt(AnswerField(body, 1));
    recordCount = StrToInt(AnswerField(body, 2));
    return true;
}

} // namespace velquin
