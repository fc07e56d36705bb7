/*
 * Downloads the files of one result with libcurl and carries on where a broken transfer stopped.
 * Fetch walks the files and FetchFile runs up to MaxTries requests for each; one TDownload per
 * file, shared with the callbacks Header and Write, lives through those requests. Header notes the
 * range and the refusal, Write checks the status, turns line ends into LF and stores the bytes,
 * and FetchFile then decides from the flags, the status and the count whether to finish, go on or
 * raise.
 */
#include "app/core/HttpFetch.h"

#include "app/core/Curl.h"
#include "app/core/Gateway.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <functional>
#include <optional>

namespace velquin {

namespace {

// One file's download over its requests, for the callbacks.
struct TDownload {
    CURL* Handle = nullptr;
    TAtomicFile* File = nullptr;
    std::int64_t Announced = 0;
    std::int64_t Received = 0; // bytes of the server's file written, as they were sent
    bool AfterCr = false;      // the last byte was a CR, written as LF
    std::function<void(std::int64_t)> OnBytes;

    // Of the current request:
    bool Checked = false;  // its status and range were looked at
    std::int64_t Skip = 0; // bytes of a whole file sent again that are here already
    std::optional<std::int64_t> RangeStart; // Content-Range's first byte
    std::string Refusal;                    // X-Velquin-Error
    // Write sets one of these and returns 0, which makes libcurl stop; FetchFile then raises the
    // matching message, so NewRequest need not reset them.
    bool TooLarge = false;
    bool WriteFailed = false;
    bool WrongRange = false;

    // Received and AfterCr stay as they are: the next request continues the same file, and a CR
    // may have been the last byte before the break.
    void NewRequest() {
        Checked = false;
        Skip = 0;
        RangeStart.reset();
        Refusal.clear();
    }
};

// The header's value when the line is that header (name lower case, with colon).
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
    // Header names may come in any case, so the start of the line is lowered before comparing. The
    // value keeps its blank and line end for the caller to trim.
    if (line.size() < name.size() || LowerCase(line.substr(0, name.size())) != name)
        return std::nullopt;
    return line.substr(name.size());
}

size_t Header(char* data, size_t size, size_t count, void* p) {
    auto* d = static_cast<TDownload*>(p);
    const std::string_view line(data, size * count);
    // libcurl passes the header lines of interim and proxy responses too, so a status line
    // discards what an earlier response left.
    if (line.starts_with("HTTP/")) {
        d->RangeStart.reset();
        d->Refusal.clear();
    }
    if (auto value = HeaderValue(line, "x-velquin-error:")) d->Refusal = Trim(*value);
    // "Content-Range: bytes FROM-TO/SIZE"
    if (auto value = HeaderValue(line, "content-range:")) {
        const std::string range = Trim(*value);
        std::int64_t from = 0;
        if (range.starts_with("bytes ")) {
            const char* first = range.data() + 6;
            const char* last = range.data() + range.size();
            if (auto [end, ec] = std::from_chars(first, last, from);
                ec == std::errc() && end != first)
                d->RangeStart = from;
        }
    }
    return size * count;
}

size_t Write(char* data, size_t size, size_t count, void* p) {
    auto* d = static_cast<TDownload*>(p);
    const size_t n = size * count;
    if (!d->Checked) {
        long status = 0;
        curl_easy_getinfo(d->Handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200) {
            // With 600 bytes here and a chunk of 500, the whole chunk is dropped and Skip falls to
            // 100; the next chunk loses its first 100 bytes.
            d->Skip = d->Received; // the server sent the whole file again
        } else if (status == 206) {
            // An absent Content-Range compares unequal too, so a part of unknown position is not
            // appended.
            if (d->RangeStart != d->Received) {
                d->WrongRange = true;
                return 0;
            }
        } else {
            // Taking the text without storing it lets the request end normally, so FetchFile can
            // judge it by its status.
            return n; // a refusal's text is no data
        }
        d->Checked = true;
    }
    std::string_view bytes(data, n);
    const auto skipped = static_cast<size_t>(std::min<std::int64_t>(d->Skip, bytes.size()));
    d->Skip -= static_cast<std::int64_t>(skipped);
    bytes.remove_prefix(skipped);
    if (d->Received + static_cast<std::int64_t>(bytes.size()) > d->Announced) {
        d->TooLarge = true;
        return 0;
    }
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // "a\r\nb\rc" becomes a, LF, b, LF, c: a CR is written as LF at once and an LF right after
        // it is dropped, even when it opens the next chunk or request.
        if (d->AfterCr && c == '\n') {
            d->AfterCr = false;
            continue;
        }
        d->AfterCr = c == '\r';
        text += d->AfterCr ? '\n' : c;
    }
    if (!d->File->Write(text)) {
        d->WriteFailed = true;
        return 0;
    }
    // Counts the server's bytes, not the converted text: "a" CR LF adds 3 though 2 were written.
    // Announced and the next Range are measured the same way.
    d->Received += static_cast<std::int64_t>(bytes.size());
    if (d->OnBytes) d->OnBytes(d->Received);
    return n;
}

} // namespace

THttpFetch::THttpFetch(const TGatewaySettings& gateway, const THttpClientSettings& http,
                       TLogBook& log)
    : TResultFetch(log, "Lade das Ergebnis über HTTP"_cp1252), gateway_(gateway), http_(http) {}

void THttpFetch::Fetch(const TGatewayAnswer& answer) {
    // The result file's complete download removes the description with it.
    auto& files = Files();
    for (auto f = files.rbegin(); f != files.rend(); ++f)
        FetchFile(**f, answer.Token);
}

void THttpFetch::FetchFile(TFetchedFile& f, const std::string& token) {
    if (!f.Announced)
        throw Error(fmt::format("Der Gateway nennt die Größe von {} nicht – gateway-lib.php "
                                "ersetzen"_cp1252,
                                f.Remote));
    // Opened before the request, so a file that cannot be created fails before the one-time token
    // is sent for it.
    if (!f.Local.Open())
        throw Error(fmt::format("Datei \"{}\" kann nicht erstellt werden", f.Local.Target()));
    TCurl curl;
    SetGatewayConnection(curl, http_);
    const std::string url = GatewayAddress(gateway_);
    // The token, like the password, travels in the body only.
    std::string body = "fetch=" + curl.Escape(f.Remote) + "&token=" + curl.Escape(token);
    if (!gateway_.Secret.empty()) body += "&secret=" + curl.Escape(gateway_.Secret);
    curl.Set(CURLOPT_URL, url.c_str());
    // libcurl keeps the pointer and does not copy the body, so body has to outlive each Perform
    // below.
    curl.Set(CURLOPT_POSTFIELDS, body.c_str());
    curl.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // Compression saves time where the bytes cross a network; on this
    // machine it only costs it.
    if (!GatewayOnThisMachine(url, http_)) curl.Set(CURLOPT_ACCEPT_ENCODING, "gzip");
    TDownload d;
    d.Handle = curl.get();
    d.File = &f.Local;
    d.Announced = *f.Announced;
    d.OnBytes = [this, &f](std::int64_t bytes) { Received(f, bytes); };
    curl.Set(CURLOPT_HEADERFUNCTION, Header);
    curl.Set(CURLOPT_HEADERDATA, &d);
    curl.Set(CURLOPT_WRITEFUNCTION, Write);
    curl.Set(CURLOPT_WRITEDATA, &d);
    for (int attempt = 1;; ++attempt) {
        d.NewRequest();
        // "600-" asks for everything from byte 600 on; nullptr clears the option while nothing has
        // arrived yet.
        const std::string range = d.Received > 0 ? fmt::format("{}-", d.Received) : std::string();
        curl.Set(CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
        const CURLcode rc = curl.Perform();
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        if (d.TooLarge)
            throw Error(MismatchMessage(
                f.Label, fmt::format("mehr als die angekündigten {} Bytes"_cp1252, d.Announced)));
        if (d.WriteFailed)
            throw Error(
                fmt::format("Datei \"{}\" kann nicht geschrieben werden", f.Local.Target()));
        if (d.WrongRange)
            throw Error(fmt::format("Unerwartete Antwort der PHP Datei: {} ab Byte {} statt {}",
                                    f.Remote, d.RangeStart.value_or(-1), d.Received));
        // A file announced with 0 bytes is complete after such an answer without a body, though
        // Write stored nothing.
        const bool answered = status == 200 || status == 206;
        // Every byte is there: a failure after the last does not matter.
        if (answered && d.Received == d.Announced) break;
        if (status == 403) {
            const bool secret = d.Refusal.find("web_secret") != std::string::npos;
            throw Error(fmt::format(
                "Der Gateway verweigert den Download von {} (HTTP 403{}){}", f.Remote,
                d.Refusal.empty() ? "" : ": " + ShownServerText(d.Refusal, 300),
                secret
                    ? " – web_secret in den Einstellungen prüfen"_cp1252
                    : " – das Token ist falsch oder schon benutzt; den Lauf neu starten"_cp1252));
        }
        if (status == 404)
            throw Error(fmt::format("Die Datei {} ist nicht auf dem Server (HTTP 404) – schon "
                                    "abgeholt oder nach einer Stunde entfernt; den Lauf neu "
                                    "starten"_cp1252,
                                    f.Remote));
        // Only an answer that began with 200 or 206 is worth another request; no connection at all
        // leaves status 0 and ends here.
        if (!answered || rc == CURLE_ABORTED_BY_CALLBACK) {
            std::string failure = GatewayRequestFailure(curl, rc, url, http_);
            if (failure.empty()) failure = fmt::format("HTTP {}", status);
            throw Error(fmt::format("Der Download von {} über HTTP ist fehlgeschlagen ({})"_cp1252,
                                    f.Remote, failure));
        }
        // The answer broke off: the next request asks for the rest.
        const std::string reason = rc == CURLE_OPERATION_TIMEDOUT
                                       ? " (" + GatewayRequestFailure(curl, rc, url, http_) + ")"
                                       : std::string();
        // With MaxTries at 3, the first two breaks log the hint and go round again; the third
        // raises.
        if (attempt == MaxTries)
            throw Error(fmt::format(
                "Der Download von {} brach {}-mal ab, zuletzt nach {} von {} Bytes{} – die "
                "Verbindung zum Webserver prüfen oder result_transfer auf ftp stellen"_cp1252,
                f.Remote, MaxTries, d.Received, d.Announced, reason));
        Log.AddLogLine(fmt::format("Hinweis: Der Download von {} brach nach {} von {} Bytes ab{}; "
                                   "er wird fortgesetzt (Versuch {} von {})",
                                   f.Remote, d.Received, d.Announced, reason, attempt + 1,
                                   MaxTries));
    }
    Complete(f, d.Received);
}

} // namespace velquin
