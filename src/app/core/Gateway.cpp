#include "app/core/Gateway.h"

#include "app/core/Curl.h"
#include "app/core/Settings.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <optional>
#include <regex>

namespace velquin {

namespace {

struct TFailureAnswer {
    std::string_view Body;
    const char* LogLine;
};

constexpr TFailureAnswer FailureAnswers[] = {
    {"failed connect", "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden."},
    {"failed select", "Fehler: Die Datenbank konnte nicht geöffnet werden."_cp1252},
    {"failed mysql", "Fehler: Falsches Statement."},
};

// The database's error text is shown up to this length.
constexpr std::size_t MaxErrorChars = 300;

struct TResponse {
    std::string Failure;  // why the request failed; empty when it brought an answer
    bool TooLong = false; // the body was cut at MaxGatewayAnswerBytes
    std::string Body;
    std::string Error; // the X-Velquin-Error header's value
    // The byte counts the gateway announces, as sent.
    std::optional<std::string> ResultBytes, DescriptionBytes;
    bool BindsParams = false;
    std::string ServerStart;
};

// The headers of the gateway's answer that Velquin reads.
struct THeader {
    std::string_view Name;
    std::string_view Key; // lower case, with the colon
};
constexpr THeader ErrorHeader{"X-Velquin-Error", "x-velquin-error:"};
constexpr THeader ResultBytesHeader{"X-Velquin-Result-Bytes", "x-velquin-result-bytes:"};
constexpr THeader DescriptionBytesHeader{"X-Velquin-Columns-Bytes", "x-velquin-columns-bytes:"};
// A gateway that binds parameters says so in every answer, and with
// parameters it names the database server's time at the request's start.
constexpr THeader ParamsHeader{"X-Velquin-Params", "x-velquin-params:"};
constexpr THeader StartHeader{"X-Velquin-Start", "x-velquin-start:"};

// The header line's value when it is that header.
std::optional<std::string> HeaderValue(std::string_view line, const THeader& header) {
    if (line.size() < header.Key.size() ||
        LowerCase(line.substr(0, header.Key.size())) != header.Key)
        return std::nullopt;
    return Trim(line.substr(header.Key.size()));
}

size_t CollectBody(char* data, size_t size, size_t count, void* p) {
    auto* r = static_cast<TResponse*>(p);
    const size_t n = size * count;
    if (r->Body.size() + n > MaxGatewayAnswerBytes) {
        r->Body.append(data, MaxGatewayAnswerBytes - r->Body.size());
        r->TooLong = true;
        return 0; // ends the transfer
    }
    r->Body.append(data, n);
    return n;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* p) {
    auto* r = static_cast<TResponse*>(p);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) { // an interim response's headers do not count
        r->Error.clear();
        r->ResultBytes.reset();
        r->DescriptionBytes.reset();
        r->BindsParams = false;
        r->ServerStart.clear();
    }
    if (auto value = HeaderValue(line, ErrorHeader)) r->Error = std::move(*value);
    if (auto value = HeaderValue(line, ResultBytesHeader)) r->ResultBytes = std::move(value);
    if (auto value = HeaderValue(line, DescriptionBytesHeader))
        r->DescriptionBytes = std::move(value);
    if (auto value = HeaderValue(line, ParamsHeader)) r->BindsParams = *value == "1";
    if (auto value = HeaderValue(line, StartHeader)) r->ServerStart = std::move(*value);
    return size * count;
}

// Appended to a failure the server path is the first thing to check for.
constexpr std::string_view CheckServerPath = " – Serverpfad in den Einstellungen prüfen"_cp1252;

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

// Whether the address's path names a folder (ends in "/") or a script;
// without either the web server looks for a file of the folder's name.
bool EndsInFolderOrScript(const std::string& url) {
    bool found = true;
    if (CURLU* u = curl_url()) {
        char* path = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
            const std::string p = LowerCase(path);
            found = p.ends_with('/') || p.ends_with(".php");
        }
        curl_free(path);
        curl_url_cleanup(u);
    }
    return found;
}

} // namespace

std::string GatewayRequestFailure(const TCurl& curl, CURLcode rc, const std::string& url,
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
        if (status == 407) return "HTTP 407 – Proxy-Anmeldung in den Einstellungen prüfen"_cp1252;
        if (status >= 500)
            return fmt::format("HTTP {} – Fehler auf dem Webserver, sein Fehlerprotokoll "
                               "prüfen"_cp1252,
                               status);
        if (status == 404 && !EndsInFolderOrScript(url))
            return "HTTP 404 – der Serverpfad endet nicht auf /, in den Einstellungen "
                   "ergänzen"_cp1252;
        return fmt::format("HTTP {}{}", status, CheckServerPath);
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // Whether the server was reached tells which limit struck.
        const char* ip = nullptr;
        curl_easy_getinfo(curl.get(), CURLINFO_PRIMARY_IP, &ip);
        if (ip && *ip)
            return fmt::format("Zeitüberschreitung nach {} s – {}"_cp1252, http.ReadTimeout,
                               SettingWebTimeout);
        return fmt::format("Zeitüberschreitung beim Verbindungsaufbau nach {} s{}"_cp1252,
                           http.ConnectTimeout, CheckServerPath);
    }
    const std::string lower = LowerCase(url);
    if (rc == CURLE_URL_MALFORMAT ||
        !(lower.starts_with("http://") || lower.starts_with("https://")))
        return "Adresse ungültig, sie muss mit http:// oder https:// beginnen"_cp1252 +
               std::string(CheckServerPath);
    const std::string peer = RequestPeer(url, http);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY)
        return "Keine HTTP-Antwort von " + peer + std::string(CheckServerPath);
    if (std::string cause = curl.ConnectionFailure(rc, peer); !cause.empty()) {
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CONNECT_ERROR)
            return cause + " – Zertifikat des Webservers prüfen"_cp1252;
        if (!http.ProxyServer.empty()) return cause + " – Proxy in den Einstellungen prüfen"_cp1252;
        return cause + std::string(CheckServerPath);
    }
    return *curl.Detail() ? curl.Detail() : curl_easy_strerror(rc);
}

std::string GatewayAddress(const TGatewaySettings& gateway) {
    return StringReplaceAll(gateway.ServerPath, "\\", "/");
}

void SetGatewayConnection(TCurl& curl, const THttpClientSettings& http) {
    curl.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    curl.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl.Set(CURLOPT_FOLLOWLOCATION, 0L);
    curl.Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(http.ConnectTimeout));
    curl.Set(CURLOPT_TIMEOUT, static_cast<long>(http.ReadTimeout));
    curl.Set(CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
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
}

namespace {

// Sends the request; Failure tells why it did not bring the gateway's answer.
TResponse SendRequest(const TGatewaySettings& gateway, const THttpClientSettings& http,
                      const TStatementTexts& statement, bool describe,
                      const std::vector<TParamValue>& values) {
    TCurl curl;
    const bool post = LowerCase(gateway.Method) != "get";
    const std::string params = GatewayRequestParams(gateway, statement, describe, values);
    const std::string url =
        post ? GatewayAddress(gateway) : GatewayRequestUrl(gateway, statement, describe, values);
    SetGatewayConnection(curl, http);
    curl.Set(CURLOPT_URL, url.c_str());
    if (post) {
        // The parameters, the password among them, travel in the body and so
        // stay out of the web server's access log.
        curl.Set(CURLOPT_POSTFIELDS, params.c_str());
        curl.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(params.size()));
    } else {
        curl.Set(CURLOPT_HTTPGET, 1L);
    }
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers = curl_slist_append(headers, post ? "Content-Type: application/x-www-form-urlencoded"
                                              : "Content-Type: text/html");
    if (post) headers = curl_slist_append(headers, "Expect:"); // no wait for "100 Continue"
    curl.Set(CURLOPT_HTTPHEADER, headers);
    TResponse response;
    curl.Set(CURLOPT_WRITEFUNCTION, CollectBody);
    curl.Set(CURLOPT_WRITEDATA, &response);
    curl.Set(CURLOPT_HEADERFUNCTION, CollectHeader);
    curl.Set(CURLOPT_HEADERDATA, &response);
    CURLcode rc = curl.Perform();
    curl_slist_free_all(headers);
    // A body cut at its limit is still an answer, read as far as needed.
    response.Failure = GatewayRequestFailure(curl, response.TooLong ? CURLE_OK : rc, url, http);
    return response;
}

bool IsLoopback(std::string host) {
    host = LowerCase(host);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

// The host a plain http:// address leads to, unless it is this machine;
// empty for any other address.
std::string PlainHttpHost(const std::string& url) {
    std::string found;
    if (CURLU* u = curl_url()) {
        char *scheme = nullptr, *host = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && LowerCase(scheme) == "http" &&
            !IsLoopback(host))
            found = host;
        curl_free(scheme);
        curl_free(host);
        curl_url_cleanup(u);
    }
    return found;
}

} // namespace

bool GatewayOnThisMachine(const std::string& url, const THttpClientSettings& http) {
    bool local = false;
    if (CURLU* u = curl_url()) {
        char* host = nullptr;
        local = http.ProxyServer.empty() &&
                curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && IsLoopback(host);
        curl_free(host);
        curl_url_cleanup(u);
    }
    return local;
}

namespace {

// The length of the MySQL error number the gateway's "1064 ..." starts with;
// 0 for the gateway's own reason.
size_t MySqlErrorDigits(std::string_view header) {
    const size_t digits = header.find_first_not_of("0123456789");
    return digits != std::string_view::npos && header[digits] == ' ' ? digits : 0;
}

// " (MySQL-Fehler 1064: ...)" for the gateway's "1064 ...", the gateway's own
// reason as it is; nothing without the header.
std::string ErrorDetail(std::string_view header) {
    if (header.empty()) return {};
    if (const size_t digits = MySqlErrorDigits(header); digits > 0)
        return fmt::format(" (MySQL-Fehler {}: {})", header.substr(0, digits),
                           ShownServerText(header.substr(digits + 1), MaxErrorChars));
    return " (" + ShownServerText(header, MaxErrorChars) + ")";
}

// The log line for a failure answer. A "failed connect" with the gateway's
// own reason (secret, allowed hosts, too many logins) never reached MySQL.
std::string FailureLine(const TFailureAnswer& failure, std::string_view header) {
    const size_t digits = MySqlErrorDigits(header);
    if (failure.Body == "failed connect" && !header.empty() && digits == 0)
        return "Fehler: Der Gateway hat die Anfrage abgelehnt." + ErrorDetail(header);
    std::string line = failure.LogLine + ErrorDetail(header);
    if (header.substr(0, digits) == "1045") // access denied
        line += " – web_username, web_pass und web_host in den Einstellungen prüfen"_cp1252;
    return line;
}

// The server's start time as sent, when it has MySQL's form; an unexpected
// one is refused rather than stored as a mark.
std::string ServerStartTime(const std::string& header) {
    static const std::regex form(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)");
    if (!std::regex_match(header, form))
        throw Error("Der Gateway nennt keine Startzeit des Datenbankservers (X-Velquin-Start: " +
                    ShownServerText(header, 40) + ")");
    return header;
}

} // namespace

std::string GatewayRequestParams(const TGatewaySettings& g, const TStatementTexts& s, bool describe,
                                 const std::vector<TParamValue>& values) {
    TCurl curl;
    std::string params = "host=" + curl.Escape(g.Host) + "&user=" + curl.Escape(g.Username) +
                         "&pass=" + curl.Escape(g.Password) + "&db=" + curl.Escape(g.Database) +
                         "&state=" + curl.Escape(s.Select) + "&tables=" + curl.Escape(s.From) +
                         "&result=own";
    if (describe) params += "&describe=1";
    if (g.Transfer == TResultTransfer::Http) params += "&transfer=http";
    for (const TParamValue& v : values)
        params += "&pn%5B%5D=" + curl.Escape(v.Name) +
                  "&pk%5B%5D=" + std::string(KindInfo(v.Kind).Name) +
                  "&pv%5B%5D=" + curl.Escape(v.Value);
    if (!g.Secret.empty()) params += "&secret=" + curl.Escape(g.Secret);
    return params;
}

std::string GatewayRequestUrl(const TGatewaySettings& g, const TStatementTexts& s, bool describe,
                              const std::vector<TParamValue>& values) {
    return GatewayAddress(g) + "?" + GatewayRequestParams(g, s, describe, values);
}

bool QueryGateway(const TGatewaySettings& gateway, const THttpClientSettings& http,
                  const TStatementTexts& statement, TLogBook& log, TGatewayAnswer& answer,
                  bool describe, const std::vector<TParamValue>& values) {
    // Anyone on the way can read them, and alter the answer.
    if (!gateway.Password.empty() || !gateway.Secret.empty())
        if (const std::string host = PlainHttpHost(GatewayAddress(gateway)); !host.empty())
            log.AddLogLine("Hinweis: Die Kennwörter gehen unverschlüsselt über http:// an "_cp1252 +
                           host + " – im Serverpfad https:// verwenden"_cp1252);
    const TResponse response = SendRequest(gateway, http, statement, describe, values);
    if (!response.Failure.empty()) {
        log.AddLogLine("Fehler: Es konnte keine Verbindung zur PHP Datei aufgebaut werden. (" +
                       response.Failure + ")");
        return false;
    }
    // An earlier gateway ignores the values and runs the marks as they are.
    if (!values.empty() && !response.BindsParams) {
        log.AddLogLine("Fehler: Der Gateway auf dem Server ist zu alt für Parameter – "
                       "gateway-lib.php ersetzen"_cp1252);
        return false;
    }
    // A line end after a failure text is the server's, not the gateway's.
    const std::string_view body = WithoutLineEnd(response.Body);
    for (const TFailureAnswer& failure : FailureAnswers) {
        if (body == failure.Body) {
            log.AddLogLine(FailureLine(failure, response.Error));
            return false;
        }
    }
    log.AddLogLine("Lese mySQL ergebnis.");
    // An overlong body is no answer either: it fails here, its start shown.
    TGatewayAnswer read = ParseGatewayAnswer(response.Body);
    if (response.ResultBytes)
        read.ResultBytes = ParseAnnouncedBytes(ResultBytesHeader.Name, *response.ResultBytes);
    if (response.DescriptionBytes)
        read.DescriptionBytes =
            ParseAnnouncedBytes(DescriptionBytesHeader.Name, *response.DescriptionBytes);
    if (!values.empty()) read.ServerStart = ServerStartTime(response.ServerStart);
    // An earlier gateway ignores transfer=http and names no token.
    if (gateway.Transfer == TResultTransfer::Http && read.Token.empty()) {
        log.AddLogLine("Fehler: Der Gateway auf dem Server kann das Ergebnis nicht über HTTP "
                       "ausliefern – gateway-lib.php und index.php ersetzen oder result_transfer "
                       "auf ftp stellen"_cp1252);
        return false;
    }
    answer = std::move(read);
    return true;
}

} // namespace velquin
