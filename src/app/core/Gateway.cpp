#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "app/core/Settings.h"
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

// Appended to a failure the server path is the first thing to check for.
constexpr std::string_view CheckServerPath = " \x96 Serverpfad in den Einstellungen pr\xFC"
                                             "fen";

// "host:port" of the server the request goes to: the proxy when there is one.
std::string RequestPeer(const std::string& url, const THttpClientSettings& http) {
    if (!http.ProxyServer.empty())
        return http.ProxyServer + (http.ProxyPort != 0 ? ":" + IntToStr(http.ProxyPort) : "");
    std::string peer;
    if (CURLU* u = curl_url()) {
        char *host = nullptr, *port = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            peer = std::string(host) + ":" + port;
        curl_free(host);
        curl_free(port);
        curl_url_cleanup(u);
    }
    return peer;
}

// Why a finished request did not bring the gateway's answer, and what to
// check; empty when it did.
std::string RequestFailure(const TCurl& curl, CURLcode rc, const std::string& url,
                           const THttpClientSettings& http) {
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) return {};
        if (status >= 300 && status < 400) {
            const char* target = nullptr;
            curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &target);
            return fmt::format("HTTP {}, weitergeleitet nach {}{}", status,
                               target ? std::string(target).substr(0, 120) : "?", CheckServerPath);
        }
        if (status == 407)
            return "HTTP 407 \x96 Proxy-Anmeldung in den Einstellungen pr\xFC"
                   "fen";
        if (status >= 500)
            return fmt::format("HTTP {} \x96 Fehler auf dem Webserver, sein Fehlerprotokoll "
                               "pr\xFC"
                               "fen",
                               status);
        return fmt::format("HTTP {}{}", status, CheckServerPath);
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // Whether the server was reached tells which limit struck.
        const char* ip = nullptr;
        curl_easy_getinfo(curl.get(), CURLINFO_PRIMARY_IP, &ip);
        if (ip && *ip)
            return fmt::format("Zeit\xFC"
                               "berschreitung nach {} s \x96 {}",
                               http.ReadTimeout, SettingWebTimeout);
        return fmt::format("Zeit\xFC"
                           "berschreitung beim Verbindungsaufbau nach {} s{}",
                           http.ConnectTimeout, CheckServerPath);
    }
    const std::string lower = LowerCase(url);
    if (rc == CURLE_URL_MALFORMAT ||
        !(lower.starts_with("http://") || lower.starts_with("https://")))
        return "Adresse ung\xFCltig, sie muss mit http:// oder https:// beginnen" +
               std::string(CheckServerPath);
    const std::string peer = RequestPeer(url, http);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY)
        return "Keine HTTP-Antwort von " + peer + std::string(CheckServerPath);
    if (std::string cause = curl.ConnectionFailure(rc, peer); !cause.empty()) {
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CONNECT_ERROR)
            return cause + " \x96 Zertifikat des Webservers pr\xFC"
                           "fen";
        if (!http.ProxyServer.empty())
            return cause + " \x96 Proxy in den Einstellungen pr\xFC"
                           "fen";
        return cause + std::string(CheckServerPath);
    }
    return *curl.Detail() ? curl.Detail() : curl_easy_strerror(rc);
}

// Sends the GET request and collects the body. Empty when the server answered
// with a success status, else why not.
std::string SendRequest(const std::string& url, const THttpClientSettings& http,
                        std::string& body) {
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
    return RequestFailure(curl, rc, url, http);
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
    const std::string failure = SendRequest(GatewayRequestUrl(gateway, statement), http, body);
    if (!failure.empty()) {
        log.AddLogLine("Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (" +
                       failure + ")");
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
