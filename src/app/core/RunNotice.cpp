/*
 * Reports a run's outcome to a web address as a JSON object. SendRunNotice has NoticeJson build
 * the body, which in turn takes its readable sentence from Summary, and then posts it with curl.
 * Texts held in Windows-1252 are converted to UTF-8 before Quoted escapes them.
 */
#include "app/core/RunNotice.h"

#include "app/core/Curl.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <filesystem>
#include <fmt/format.h>

namespace velquin {

namespace {

// A JSON string of UTF-8 text.
std::string Quoted(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            (out += '\\') += c;
        else if (b < 0x20)
            out += fmt::format("\\u{:04x}", b);
        else
            out += c;
    }
    return out + '"';
}

// The sentence is Windows-1252 throughout, which is why the file names are converted back. A
// Result other than the three tested words is worded as a success; "out/a.csv" and "out/b.csv"
// then appear as "a.csv, b.csv".
std::string Summary(const TRunNotice& n) {
    const std::string seconds = fmt::format("{:.1f} s", n.Seconds);
    std::string what = fmt::format("Velquin: {} ({})", n.Statement, n.Format);
    if (n.Result == "fehler") return what + " fehlgeschlagen: " + n.Message;
    if (n.Result == "abgebrochen") return what + " abgebrochen";
    if (n.Result == "leer")
        return what + " ohne Datensätze, keine Datei ("_cp1252 + seconds + ")";
    std::string files;
    for (const std::string& f : n.Files)
        files += (files.empty() ? "" : ", ") +
                 Utf8ToCp1252(std::filesystem::path(f).filename().string());
    return what + fmt::format(": {} Datensätze in {} ({})"_cp1252, n.Rows, files, seconds);
}

} // namespace

std::string NoticeJson(const TRunNotice& n) {
    std::string files;
    for (const std::string& f : n.Files)
        files += (files.empty() ? "" : ",") + Quoted(f);
    // Doubled braces print as single ones. Format and Result go in unconverted, so they must
    // already be valid UTF-8.
    return fmt::format("{{\"text\":{},\"statement\":{},\"format\":{},\"rows\":{},\"files\":[{}],"
                       "\"result\":{},\"message\":{},\"duration\":{:.1f}}}",
                       Quoted(Cp1252ToUtf8(Summary(n))), Quoted(Cp1252ToUtf8(n.Statement)),
                       Quoted(n.Format), n.Rows, files, Quoted(n.Result),
                       Quoted(Cp1252ToUtf8(n.Message)), n.Seconds);
}

void SendRunNotice(const std::string& url, const TRunNotice& notice) {
    const std::string body = NoticeJson(notice);
    const std::string address = Cp1252ToUtf8(url);
    TCurl curl;
    curl.Set(CURLOPT_URL, address.c_str());
    curl.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    // curl keeps only the pointer, so body must live until Perform has returned.
    curl.Set(CURLOPT_POSTFIELDS, body.c_str());
    curl.Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl.Set(CURLOPT_CONNECTTIMEOUT, 15L);
    curl.Set(CURLOPT_TIMEOUT, 30L);
    // A redirect is not followed; its 3xx status ends in the Error below.
    curl.Set(CURLOPT_FOLLOWLOCATION, 0L);
    // The answer does not matter, only its status.
    curl.Set(CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) {
        // Claiming all bytes as handled discards them; a smaller count would make curl abort the
        // transfer.
        return size * count;
    });
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // The empty value removes curl's own Expect header, so a larger body is not held back waiting
    // for a 100 answer.
    headers = curl_slist_append(headers, "Expect:");
    curl.Set(CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl.Perform();
    // curl does not copy the list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // The detailed text is preferred; when it is empty, curl's general text for the code is used.
    if (rc != CURLE_OK)
        throw Error(*curl.Detail() ? std::string(curl.Detail()) : curl_easy_strerror(rc));
    if (status < 200 || status > 299) throw Error(fmt::format("HTTP {}", status));
}

} // namespace velquin
