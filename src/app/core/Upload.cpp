/*
 * Turns an upload address plus settings into a checked target and sends local files there through
 * libcurl, over SFTP, FTP with TLS or WebDAV. ReadUploadSettings builds the target; UploadFiles
 * then runs one TUpload per file, in order. Each file is sent under its ".part" name first and
 * renamed afterwards, by commands in the same session for SFTP and FTP and by a second request for
 * WebDAV. A debug callback keeps the server's latest reply in a TReply, from which the error texts
 * quote. Addresses and paths are handled as UTF-8, messages as code page 1252.
 */
#include "app/core/Upload.h"

#include "app/core/Curl.h"
#include "app/core/Settings.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>

namespace velquin {

namespace {

namespace fs = std::filesystem;

struct TUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using TUrl = std::unique_ptr<CURLU, TUrlFree>;

struct TSlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistFree>;

// unique_ptr does not call its deleter for null, which matters here because fclose must not be
// given one; a failed fopen therefore needs no special case.
struct TFileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One part of the address; empty when it has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    // An absent part is reported as an error code too, so callers only have to test for an empty
    // string.
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
    std::string out(text);
    // libcurl allocated the text, so curl_free releases it, after the copy is made.
    curl_free(text);
    return out;
}

struct TScheme {
    std::string_view Typed;
    TUploadProtocol Protocol;
    std::string_view Sent; // what libcurl is given
};

// ftps:// is TLS from the first byte on its port 990 and AUTH TLS on any
// other (see TargetOf); ftp:// and ftpes:// always require AUTH TLS.
constexpr TScheme Schemes[] = {
    {"sftp", TUploadProtocol::Sftp, "sftp"},     {"ftps", TUploadProtocol::Ftps, "ftps"},
    {"ftpes", TUploadProtocol::Ftps, "ftp"},     {"ftp", TUploadProtocol::Ftps, "ftp"},
    {"https", TUploadProtocol::WebDav, "https"}, {"davs", TUploadProtocol::WebDav, "https"},
};

// The folder the address names, or Error naming `source` (the option or
// the setting it came from).
TUploadSettings TargetOf(const std::string& typed, std::string_view source) {
    auto refuse = [&](const std::string& why) {
        return Error(fmt::format("{} \"{}\" ist keine Upload-Adresse: {}", source, typed, why));
    };
    // CURLU_NON_SUPPORT_SCHEME below lets an unknown protocol through the parser, so that the
    // lookup in Schemes can refuse it by name.
    TUrl url(curl_url());
    if (!url) throw Error("Zu wenig Speicher");
    // Blanks and letters beyond ASCII may be typed as they are.
    if (curl_url_set(url.get(), CURLUPART_URL, Cp1252ToUtf8(typed).c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK ||
        typed.find("://") == std::string::npos)
        throw refuse("erwartet wird sftp://host/ordner/, ftps://host/ordner/ oder "
                     "https://host/ordner/ (WebDAV)");
    // The password would stand in the shell's history and in schedules.
    if (!Part(url.get(), CURLUPART_PASSWORD).empty())
        throw Error(fmt::format("{}: das Kennwort gehört in die Einstellung upload_pass, nicht "
                                "in die Adresse"_cp1252,
                                source));
    const std::string scheme = LowerCase(Part(url.get(), CURLUPART_SCHEME));
    const TScheme* known = nullptr;
    for (const TScheme& s : Schemes)
        if (s.Typed == scheme) known = &s;
    if (scheme == "http" || scheme == "dav")
        throw refuse("unverschlüsselt; https:// verwenden"_cp1252);
    if (!known)
        throw refuse("das Protokoll " + scheme +
                     ":// wird nicht unterstützt (sftp://, ftps:// oder https://)"_cp1252);
    if (Part(url.get(), CURLUPART_HOST).empty()) throw refuse("der Host fehlt");
    if (!Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty())
        throw refuse("die Adresse eines Ordners hat kein ? und kein #");
    std::string sent(known->Sent);
    const std::string port = Part(url.get(), CURLUPART_PORT);
    if (sent == "ftps" && !port.empty() && port != "990") sent = "ftp";
    curl_url_set(url.get(), CURLUPART_SCHEME, sent.c_str(), 0);
    std::string path = Part(url.get(), CURLUPART_PATH);
    if (!path.ends_with('/')) curl_url_set(url.get(), CURLUPART_PATH, (path + "/").c_str(), 0);

    TUploadSettings s;
    s.Protocol = known->Protocol;
    s.Url = Part(url.get(), CURLUPART_URL);
    // The order matters: Url was read with the user name still in place, PlainUrl is read after
    // its removal.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    s.PlainUrl = Part(url.get(), CURLUPART_URL);
    s.Display = Utf8ToCp1252(scheme + s.PlainUrl.substr(s.PlainUrl.find(':')));
    s.Peer = Utf8ToCp1252(Part(url.get(), CURLUPART_HOST) + ":" +
                          Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
    // libcurl takes "/~/" in an SFTP address for the home folder; on the
    // server a path without the leading "/" starts there.
    s.Path = Part(url.get(), CURLUPART_PATH, CURLU_URLDECODE);
    // Path is decoded because SFTP commands take plain names, not URL escapes. "/~/in/" becomes
    // "in/", "/~/" becomes empty, and "/in/" stays as it is.
    if (s.Path.starts_with("/~/")) s.Path.erase(0, 3);
    return s;
}

// A file named by a setting, as a file-system path; "~/" is the home folder.
std::string SettingFile(const std::string& setting) {
    std::string path = Cp1252ToUtf8(setting);
    const char* home = std::getenv("HOME");
    // Only the "~" is replaced, the slash stays: with HOME at "/home/a", "~/ca.pem" gives
    // "/home/a/ca.pem". An empty setting stays empty, which Connect takes as "no CA file given".
    if (path.starts_with("~/")) path.replace(0, 1, home ? home : "");
    return path;
}

// A path in an SFTP command: quoted, its quotes and backslashes escaped.
std::string Quoted(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        // The name a"b comes out as "a\"b", so a quote inside it cannot end the argument early.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void Append(TSlist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw Error("Zu wenig Speicher");
    // The head returned is the old one unless the list was empty. Ownership is given up before
    // reset, because reset alone would free the very list it is about to hold. When the append
    // fails, the old list is still owned and freed as the Error unwinds.
    list.release();
    list.reset(next);
}

// The server's latest reply (FTP) or status line (HTTP); what the client
// sends (the login) is never kept.
struct TReply {
    // Set by Connect for WebDAV. It makes Trace keep status lines only and makes Perform judge the
    // response code.
    bool Http = false;
    std::string Line;
};

int Trace(CURL*, curl_infotype type, char* data, size_t size, void* p) {
    auto* reply = static_cast<TReply*>(p);
    // This type covers FTP's reply lines as well as HTTP's header lines.
    if (type != CURLINFO_HEADER_IN) return 0;
    std::string line = Trim(std::string_view(data, size));
    // For HTTP, "Content-Length: 0" is passed over and "HTTP/1.1 201 Created" is kept. A later
    // status line replaces an earlier one, so after a login challenge the final answer stands.
    if (!line.empty() && (!reply->Http || line.starts_with("HTTP/"))) reply->Line = std::move(line);
    return 0;
}

// Claims every byte as taken, since a smaller count would make libcurl abort the transfer. With no
// write function, libcurl would print the body to standard output.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Protocol, TLS or host key, login and time limits (libcurl copies the
// texts); the server's replies go to reply.
void Connect(TCurl& curl, const TUploadSettings& s, TReply& reply) {
    curl.Set(CURLOPT_PROXY, ""); // never a proxy from the environment
    switch (s.Protocol) {
    case TUploadProtocol::Sftp:
        curl.Set(CURLOPT_PROTOCOLS_STR, "sftp");
        curl.Set(CURLOPT_SSH_KNOWNHOSTS, s.KnownHosts.c_str());
        break;
    case TUploadProtocol::Ftps:
        // Both names are needed, as TargetOf passes some ftps addresses on as ftp. For those,
        // CURLUSESSL_ALL makes the transfer fail with CURLE_USE_SSL_FAILED when the server offers
        // no TLS, instead of going on in the clear.
        curl.Set(CURLOPT_PROTOCOLS_STR, "ftp,ftps");
        curl.Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    case TUploadProtocol::WebDav:
        curl.Set(CURLOPT_PROTOCOLS_STR, "https");
        // Asked first without a login, the server says which it takes.
        curl.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        reply.Http = true;
        break;
    }
    if (!s.CaFile.empty()) curl.Set(CURLOPT_CAINFO, s.CaFile.c_str());
    if (!s.User.empty()) curl.Set(CURLOPT_USERNAME, Cp1252ToUtf8(s.User).c_str());
    if (!s.Password.empty()) curl.Set(CURLOPT_PASSWORD, Cp1252ToUtf8(s.Password).c_str());
    curl.Set(CURLOPT_CONNECTTIMEOUT, 30L);
    curl.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // These two work together: a transfer that stays below 1 byte per second for 120 seconds is
    // aborted. They catch a stalled connection without limiting how long a large file may take.
    curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.Set(CURLOPT_LOW_SPEED_TIME, 120L);
    curl.Set(CURLOPT_WRITEFUNCTION, Discard);
    curl.Set(CURLOPT_DEBUGFUNCTION, Trace);
    curl.Set(CURLOPT_DEBUGDATA, &reply);
    curl.Set(CURLOPT_VERBOSE, 1L); // feeds Trace; nothing is printed
}

// The cause of a failed transfer and the setting to check.
struct TCause {
    std::string Text;
    std::string_view Check;
};

TCause CauseOf(CURLcode rc, const TCurl& curl, const TUploadSettings& s, const TReply& reply) {
    const std::string said = reply.Line.empty() ? std::string() : " (" + reply.Line + ")";
    const std::string detail = *curl.Detail() ? curl.Detail() : curl_easy_strerror(rc);
    // For SFTP this code means the host key, for the other protocols the certificate. It has to be
    // handled before ConnectionFailure, which is given the same code.
    if (rc == CURLE_PEER_FAILED_VERIFICATION && s.Protocol == TUploadProtocol::Sftp)
        return {"der Schlüssel des SSH-Servers steht nicht in "_cp1252 +
                    Utf8ToCp1252(s.KnownHosts) + " oder passt nicht dazu",
                "upload_known_hosts"};
    // An empty text means that ConnectionFailure has no cause for this code, and the switch below
    // decides.
    if (std::string cause = curl.ConnectionFailure(rc, s.Peer); !cause.empty())
        return {cause, rc == CURLE_PEER_FAILED_VERIFICATION ? "upload_ca_file" : "upload_url"};
    switch (rc) {
    case CURLE_LOGIN_DENIED:
        return {"Anmeldung abgelehnt" + said, "upload_user und upload_pass"};
    case CURLE_USE_SSL_FAILED:
        return {"der Server bietet kein TLS an" + said, "upload_url"};
    case CURLE_SSL_CACERT_BADFILE:
        return {"die CA-Datei " + Utf8ToCp1252(s.CaFile) + " kann nicht gelesen werden",
                "upload_ca_file"};
    case CURLE_OPERATION_TIMEDOUT:
        return {"Zeitüberschreitung"_cp1252 + said, "upload_url"};
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
        // The server's own words come first; libcurl's detail is added only when no reply was
        // kept.
        return {"der Server nimmt die Datei nicht an" + (said.empty() ? " (" + detail + ")" : said),
                "der Ordner in upload_url und seine Rechte"};
    default:
        return {detail + said, "upload_url"};
    }
}

// The HTTP status as a cause; none for a success.
std::optional<TCause> StatusCause(const TCurl& curl, const TReply& reply) {
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Unless told otherwise, libcurl returns CURLE_OK for an answer such as 404, so the status is
    // judged here. 201 and 204 pass; a redirect, or status 0 when none arrived, counts as a
    // failure.
    if (status >= 200 && status < 300) return std::nullopt;
    const std::string said =
        "der Server antwortet " + (reply.Line.empty() ? std::to_string(status) : reply.Line);
    switch (status) {
    case 401:
        return TCause{said, "upload_user und upload_pass"};
    case 403:
        return TCause{said, "upload_user und die Rechte am Ordner in upload_url"};
    case 404:
    // WebDAV answers 409 to an upload whose parent folder does not exist, hence the same text as
    // for 404.
    case 409:
        return TCause{said + " – der Ordner fehlt"_cp1252, "upload_url"};
    default:
        return TCause{said, "upload_url"};
    }
}

// Uploads one file. Run prepares the transfer, Perform carries it out and turns a failure into an
// Error, and Move is the extra request for WebDAV.
class TUpload {
public:
    TUpload(const TUploadSettings& s, const std::string& local)
        : s_(s), local_(local), name_(fs::path(local).filename().string()), part_(name_ + ".part") {
    }

    void Run() {
        // Opened before anything is sent, so an unreadable file fails without a connection. The
        // size comes from the open handle and thus belongs to the file actually read, even if the
        // path is replaced meanwhile.
        std::unique_ptr<std::FILE, TFileClose> in(std::fopen(local_.c_str(), "rb"));
        struct stat st {};
        if (!in || ::fstat(::fileno(in.get()), &st) != 0)
            throw Error(fmt::format("Die Datei {} kann nicht gelesen werden ({})",
                                    Utf8ToCp1252(local_), SystemErrorText(errno)));
        // A line break would end an FTP command and start another.
        if (name_.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw Error(fmt::format("Die Datei {} kann nicht hochgeladen werden: ihr Name enthält "
                                    "einen Zeilenumbruch"_cp1252,
                                    Utf8ToCp1252(local_)));
        TCurl curl;
        TReply reply;
        Connect(curl, s_, reply);
        // Only the name is escaped here; Url is already encoded and ends with "/".
        curl.Set(CURLOPT_URL, (s_.Url + curl.Escape(part_)).c_str());
        curl.Set(CURLOPT_UPLOAD, 1L);
        // Connect sets no read function, so libcurl reads this FILE* itself; it has to stay open
        // until Perform returns.
        curl.Set(CURLOPT_READDATA, in.get());
        curl.Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
        // The rename follows the upload in the same session. SFTP's rename
        // does not replace an existing file; FTP's does.
        TSlist rename;
        if (s_.Protocol == TUploadProtocol::Sftp) {
            // The leading "*" tells libcurl to go on when the command fails, as it does when no
            // file of that name exists yet. With Path "/in/" and the file a.csv, the commands are
            // *rm "/in/a.csv" and rename "/in/a.csv.part" "/in/a.csv".
            Append(rename, "*rm " + Quoted(s_.Path + name_));
            Append(rename, "rename " + Quoted(s_.Path + part_) + " " + Quoted(s_.Path + name_));
        } else if (s_.Protocol == TUploadProtocol::Ftps) {
            // Names without a folder suffice, because libcurl has changed into the target folder
            // for the upload. RNTO has to follow RNFR directly.
            Append(rename, "RNFR " + part_);
            Append(rename, "RNTO " + name_);
        }
        if (rename) {
            // libcurl runs these commands only after a successful transfer, so a broken upload
            // leaves an existing file alone. It does not copy the list, which must therefore live
            // until Perform has returned.
            curl.Set(CURLOPT_POSTQUOTE, rename.get());
            curl.Set(CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
        }
        Perform(curl, reply);
        // Perform throws on failure, so the move starts only after the server has accepted the
        // temporary file.
        if (s_.Protocol == TUploadProtocol::WebDav) Move();
    }

private:
    // WebDAV's rename: the temporary file moved onto the file's own name.
    void Move() {
        // A fresh handle carries none of the upload options set in Run.
        TCurl curl;
        TReply reply;
        Connect(curl, s_, reply);
        curl.Set(CURLOPT_URL, (s_.Url + curl.Escape(part_)).c_str());
        curl.Set(CURLOPT_CUSTOMREQUEST, "MOVE");
        TSlist headers;
        Append(headers, "Destination: " + s_.PlainUrl + curl.Escape(name_));
        // A server answers 204 when the move replaced a file and 201 when it did not; StatusCause
        // accepts both.
        Append(headers, "Overwrite: T");
        curl.Set(CURLOPT_HTTPHEADER, headers.get());
        Perform(curl, reply);
    }

    void Perform(TCurl& curl, const TReply& reply) {
        const CURLcode rc = curl.Perform();
        std::optional<TCause> cause;
        // The response code is looked at only when libcurl itself reports success, and only for
        // WebDAV.
        if (rc != CURLE_OK)
            cause = CauseOf(rc, curl, s_, reply);
        else if (reply.Http)
            cause = StatusCause(curl, reply);
        if (cause)
            throw Error(fmt::format("Upload von {} nach {} gescheitert: {} – {} prüfen; die "
                                    "Datei bleibt lokal erhalten"_cp1252,
                                    Utf8ToCp1252(local_), s_.Display, cause->Text, cause->Check));
    }

    // Both are references, so the settings and the path must outlive the object; UploadFiles uses
    // it only as a temporary within one loop step.
    const TUploadSettings& s_;
    const std::string& local_;
    // name_ has to stand before part_, because members are initialised in declaration order and
    // part_ is built from name_: "/tmp/a.csv" gives "a.csv" and "a.csv.part".
    const std::string name_, part_; // file-system names
};

} // namespace

std::optional<TUploadSettings> ReadUploadSettings(std::string_view url) {
    const std::string setting = ReadSetting(SettingsKey, "upload_url");
    if (url.empty() && setting.empty()) return std::nullopt;
    // The run's own address wins over the setting. The second argument names its origin in the
    // error text.
    TUploadSettings s = url.empty() ? TargetOf(setting, "Die Einstellung upload_url")
                                    : TargetOf(std::string(url), "--upload");
    s.User = ReadSetting(SettingsKey, "upload_user");
    s.Password = ReadSetting(SettingsKey, "upload_pass");
    if (s.Protocol == TUploadProtocol::Sftp) {
        // The default passes through SettingFile as well, so its "~/" is expanded. The setting
        // needs its entry in the settings table, as the result of FindSetting is dereferenced.
        const std::string knownHosts = ReadSetting(SettingsKey, SettingUploadKnownHosts);
        s.KnownHosts = SettingFile(knownHosts.empty()
                                       ? std::string(FindSetting(SettingUploadKnownHosts)->Default)
                                       : knownHosts);
    }
    s.CaFile = SettingFile(ReadSetting(SettingsKey, "upload_ca_file"));
    return s;
}

void UploadFiles(const TUploadSettings& settings, const std::vector<std::string>& files,
                 TLogBook& log) {
    // libssh2 would take a missing file for an empty one and refuse every server.
    std::error_code ec;
    // Checked once before the first file. The overload with ec does not throw, so a path that
    // cannot be examined is reported as missing too.
    if (settings.Protocol == TUploadProtocol::Sftp && !fs::exists(settings.KnownHosts, ec))
        throw Error(
            fmt::format("Upload nach {} gescheitert: die Datei {} mit den bekannten "
                        "SSH-Schlüsseln fehlt – upload_known_hosts prüfen (oder den "
                        "Server einmal mit ssh anmelden); die Datei bleibt lokal erhalten"_cp1252,
                        settings.Display, Utf8ToCp1252(settings.KnownHosts)));
    // The first failure leaves the loop: earlier files are uploaded and logged, later ones are not
    // tried.
    for (const std::string& file : files) {
        TUpload(settings, file).Run();
        log.AddLogLine(fmt::format("{} hochgeladen nach {}",
                                   Utf8ToCp1252(fs::path(file).filename().string()),
                                   settings.Display));
    }
}

} // namespace velquin
