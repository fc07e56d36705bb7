#include "app/core/FtpFetch.h"

#include "app/core/Curl.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace velquin {

namespace {

// The transfer's state for the callbacks.
struct TTransfer {
    CURL* Handle = nullptr;
    TAtomicFile* File = nullptr;
    // The most bytes the file may have on the wire; beyond them the
    // download stops.
    std::int64_t Limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t Written = 0; // bytes written to File
    bool TooLarge = false;
    std::function<void(std::int64_t)> OnBytes; // told the bytes on the wire so far
    std::string LastReply; // the server's latest reply line
    std::string Peer;      // "host:port" of the control connection, for messages
    bool Quitting = false;
    std::string Removing; // the file whose DELE awaits its reply
    struct TRefusal {
        std::string File, Reply;
    };
    std::vector<TRefusal> Refused; // the DELEs the server refused
};

size_t CollectListing(char* data, size_t size, size_t count, void* p) {
    static_cast<std::string*>(p)->append(data, size * count);
    return size * count;
}

size_t WriteData(char* data, size_t size, size_t count, void* p) {
    auto* t = static_cast<TTransfer*>(p);
    const size_t n = size * count;
    t->Written += static_cast<std::int64_t>(n);
    // ASCII mode drops the CR of each CR LF before the bytes come here, so
    // the count on the wire is what the file has on the server.
    curl_off_t wire = 0;
    curl_easy_getinfo(t->Handle, CURLINFO_SIZE_DOWNLOAD_T, &wire);
    if (std::max<std::int64_t>(wire, t->Written) > t->Limit) {
        t->TooLarge = true;
        return 0;
    }
    if (t->OnBytes) t->OnBytes(wire);
    return t->File->Write(std::string_view(data, n)) ? n : 0;
}

size_t DiscardData(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Keeps the server's latest reply before the closing QUIT and the replies to
// DELE; the commands, which carry the password, are never kept.
int Trace(CURL*, curl_infotype type, char* data, size_t size, void* p) {
    auto* t = static_cast<TTransfer*>(p);
    std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT && text.starts_with("QUIT")) t->Quitting = true;
    if (type == CURLINFO_HEADER_OUT && text.starts_with("DELE "))
        t->Removing = Trim(text.substr(5));
    if (type != CURLINFO_HEADER_IN || t->Quitting) return 0;
    std::string line = Trim(text);
    if (!t->Removing.empty() && !line.empty()) {
        if (!line.starts_with('2')) t->Refused.push_back({t->Removing, line});
        t->Removing.clear();
    }
    if (!line.empty()) t->LastReply = std::move(line);
    return 0;
}

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The remote path, each folder name percent-encoded but the slashes kept.
std::string EscapePath(const TCurl& curl, std::string_view path) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t slash = path.find('/', pos);
        out += curl.Escape(path.substr(pos, slash == std::string_view::npos ? slash : slash - pos));
        if (slash == std::string_view::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

// A proxy takes the control connection only when it has a host.
bool ViaProxy(const TFtpClientSettings& ftp) {
    return ftp.ProxyType != fpcmNone && !ftp.ProxyHost.empty();
}

// What the user is to check after a failure, appended to its message.
constexpr std::string_view CheckHost = " – FTP-Host in den Einstellungen prüfen"_cp1252;
constexpr std::string_view CheckProxy = " – FTP-Proxy in den Einstellungen prüfen"_cp1252;
constexpr std::string_view CheckLogin = " – FTP-Login in den Einstellungen prüfen"_cp1252;
constexpr std::string_view CheckPath = " – FTP-Pfad in den Einstellungen prüfen"_cp1252;

std::string TransferMessage(CURLcode rc, const TCurl& curl, const TTransfer& t,
                            const TFtpClientSettings& ftp, const TFtpAddress& address,
                            const std::string& localFile, std::string_view remoteFile) {
    const std::string reply = t.LastReply.empty() ? std::string() : " (" + t.LastReply + ")";
    if (std::string cause = curl.ConnectionFailure(rc, t.Peer); !cause.empty()) {
        return cause + std::string(ViaProxy(ftp) ? CheckProxy : CheckHost);
    }
    switch (rc) {
    case CURLE_WRITE_ERROR:
        return fmt::format("Datei \"{}\" kann nicht geschrieben werden", localFile);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Das Protokoll " + address.Scheme + " wird nicht unterstützt"_cp1252;
    case CURLE_OPERATION_TIMEDOUT:
        if (ftp.Timeout > 0)
            return fmt::format("Zeitüberschreitung der FTP-Verbindung: {} s ohne Fortschritt{}"
                               " – ftp_timeout"_cp1252,
                               ftp.Timeout, reply);
        return "Zeitüberschreitung der FTP-Verbindung"_cp1252 + reply;
    case CURLE_LOGIN_DENIED:
        return "Anmeldung abgelehnt" + reply + std::string(CheckLogin);
    case CURLE_REMOTE_ACCESS_DENIED:
        return "Verzeichnis nicht gefunden oder Zugriff verweigert" + reply +
               std::string(CheckPath);
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return std::string(remoteFile) + " nicht gefunden" + reply + std::string(CheckPath);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return "Die Übertragung wurde abgebrochen"_cp1252 + reply;
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return "Die aktive Datenverbindung kam nicht zustande" + reply;
    case CURLE_USE_SSL_FAILED:
        return "Der Server bietet kein TLS an" + reply;
    case CURLE_SSL_CACERT_BADFILE:
        return std::string("TLS-Fehler: ") + curl.Detail();
    case CURLE_SSH:
        return std::string("SFTP-Fehler: ") + curl.Detail();
    default:
        return std::string("FTP-Fehler: ") +
               (*curl.Detail() ? curl.Detail() : curl_easy_strerror(rc)) + reply;
    }
}

// The remote folder's address, and how a file in it is named and removed.
struct TRemoteFolder {
    std::string Url;  // ends with "/"
    std::string Path; // SFTP: the absolute path, ending with "/"
    bool Sftp = false;

    std::string FileUrl(const TCurl& curl, std::string_view name) const {
        return Url + curl.Escape(name);
    }
    // The removal of a file; "*": a refusal does not fail it.
    std::string Removal(std::string_view name) const {
        return Sftp ? "*rm \"" + Path + std::string(name) + "\"" : "*DELE " + std::string(name);
    }
};

// Sets the login and proxy of the transfers and finds the remote folder; peer
// is where it connects.
void Configure(TCurl& curl, const TFtpClientSettings& ftp, const TFtpAddress& address,
               std::string_view ftpPath, TRemoteFolder& folder, std::string& user,
               std::string& peer) {
    const bool sftp = address.Scheme == "sftp";
    const bool viaProxy = ViaProxy(ftp);
    std::string connectHost = address.Host;
    int connectPort = address.Port;
    user = ftp.Username;
    curl.Set(CURLOPT_PROXY, ""); // never a proxy from the environment
    if (viaProxy) {
        if (address.Scheme != "ftp")
            throw Error("Ein FTP-Proxy ist nur mit ftp:// möglich, nicht mit "_cp1252 +
                        address.Scheme + "://");
        switch (ftp.ProxyType) {
        case fpcmHttpProxyWithFtp:
            curl.Set(CURLOPT_PROXY, ftp.ProxyHost.c_str());
            curl.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            if (ftp.ProxyPort != 0) curl.Set(CURLOPT_PROXYPORT, static_cast<long>(ftp.ProxyPort));
            if (!ftp.ProxyUsername.empty()) {
                curl.Set(CURLOPT_PROXYUSERNAME, ftp.ProxyUsername.c_str());
                curl.Set(CURLOPT_PROXYPASSWORD, ftp.ProxyPassword.c_str());
            }
            break;
        case fpcmUserSite:
            // The proxy takes "USER user@host" and connects on to the host.
            user += "@" + address.Host;
            if (address.Port != 21) user += ":" + IntToStr(address.Port);
            connectHost = ftp.ProxyHost;
            connectPort = ftp.ProxyPort != 0 ? ftp.ProxyPort : 21;
            break;
        default:
            throw Error(fmt::format("Der FTP-Proxytyp \"{}\" wird nicht unterstützt"_cp1252,
                                    FtpProxyTypeName(ftp.ProxyType)));
        }
    }

    std::string path = std::string(ftpPath);
    std::string& url = folder.Url;
    folder.Sftp = sftp;
    url = (sftp ? "sftp://" : "ftp://") + UrlHost(connectHost) + ":" + IntToStr(connectPort) + "/";
    peer = ftp.ProxyType == fpcmHttpProxyWithFtp && viaProxy
               ? ftp.ProxyHost + ":" + IntToStr(ftp.ProxyPort != 0 ? ftp.ProxyPort : 1080)
               : UrlHost(connectHost) + ":" + IntToStr(connectPort);
    if (sftp) {
        // An absolute path on the server.
        if (!path.starts_with('/')) path.insert(0, "/");
        if (!path.ends_with('/')) path += '/';
        url += EscapePath(curl, path.substr(1));
        folder.Path = path;
        curl.Set(CURLOPT_PROTOCOLS_STR, "sftp");
        curl.Set(CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
        // Only servers whose key the user's known_hosts lists.
        const char* home = std::getenv("HOME");
        std::string knownHosts = std::string(home ? home : "") + "/.ssh/known_hosts";
        curl.Set(CURLOPT_SSH_KNOWNHOSTS, knownHosts.c_str());
    } else {
        // One "CWD <ftp_path>" before the download, the folder given whole.
        if (!path.empty()) url += curl.Escape(path) + "/";
        curl.Set(CURLOPT_PROTOCOLS_STR, "ftp");
        curl.Set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl.Set(CURLOPT_TRANSFERTEXT, 1L);
        if (ftp.ProxyType != fpcmHttpProxyWithFtp || !viaProxy) {
            curl.Set(CURLOPT_FTPPORT, "-"); // active: the server connects to us
            curl.Set(CURLOPT_FTP_USE_EPRT, 0L);
        }
        if (address.Scheme == "ftps") curl.Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
}

} // namespace

TFtpAddress ParseFtpServer(std::string_view server, int defaultPort) {
    TFtpAddress a;
    std::string_view rest = server;
    if (size_t sep = rest.find("://"); sep != std::string_view::npos) {
        a.Scheme = LowerCase(rest.substr(0, sep));
        rest.remove_prefix(sep + 3);
        if (a.Scheme != "ftp" && a.Scheme != "ftps" && a.Scheme != "sftp")
            throw Error("Das Protokoll " + a.Scheme + ":// wird nicht unterstützt"_cp1252);
    }
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    // "user:pass@host": the login would end up in messages that name the host.
    if (rest.find('@') != std::string_view::npos)
        throw Error("Der FTP-Server darf keine Zugangsdaten enthalten; Benutzer und Kennwort "
                    "gehören in ftp_user und ftp_pass"_cp1252);
    a.Port = a.Scheme == "sftp" ? 22 : defaultPort;
    std::string_view port;
    if (rest.starts_with('[')) {
        size_t close = rest.find(']');
        a.Host = std::string(rest.substr(1, close == std::string_view::npos ? close : close - 1));
        if (close != std::string_view::npos && rest.substr(close + 1).starts_with(':'))
            port = rest.substr(close + 2);
    } else if (size_t colon = rest.find(':'); colon != std::string_view::npos &&
                                              rest.find(':', colon + 1) == std::string_view::npos) {
        a.Host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
    } else {
        a.Host = std::string(rest);
    }
    // What follows the colon may be a password ("user:pass@host"): only digits are shown.
    if (!port.empty() && (!TryStrToInt(port, a.Port) || a.Port < 1 || a.Port > 65535))
        throw Error(port.find_first_not_of("0123456789") == std::string_view::npos
                        ? "Ungültiger FTP-Port: "_cp1252 + std::string(port)
                        : std::string("Ungültiger FTP-Port in ftp_server"_cp1252));
    return a;
}

struct TFtpFetch::TSession {
    TSession(const TFtpClientSettings& ftp, std::string_view ftpPath)
        : Ftp(ftp), FtpPath(ftpPath) {}

    TFtpClientSettings Ftp;
    std::string FtpPath;
    std::chrono::steady_clock::time_point Deadline;
    TFtpAddress Address;
    TRemoteFolder Folder;
    TTransfer Transfer; // outlives the handle, whose closing may still report to Trace
    std::unique_ptr<TCurl> Curl;

    void Connect();
    // The result file first: a missing description is then the gateway's.
    void Fetch(TFetchedFile& file, bool result);
    void Remove(const std::vector<std::unique_ptr<TFetchedFile>>& files, TLogBook& log);
    void Close() { Curl.reset(); } // sends QUIT on a connection still open
    // libcurl keeps its own clock and counts whole milliseconds, so the limit
    // LimitTime hands it may fire a moment before Deadline by ours.
    bool TimeIsUp() const {
        return Ftp.TotalTimeout > 0 &&
               std::chrono::steady_clock::now() + std::chrono::milliseconds(100) >= Deadline;
    }
    std::string TimeUpMessage() const {
        return fmt::format("Zeitüberschreitung der FTP-Verbindung: der Download dauert länger "
                           "als {} s – ftp_total_timeout"_cp1252,
                           Ftp.TotalTimeout);
    }
    // The next transfer gets what is left of the fetch's time.
    void LimitTime() {
        if (Ftp.TotalTimeout <= 0) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw Error(TimeUpMessage());
        Curl->Set(CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
};

void TFtpFetch::TSession::Connect() {
    Address = ParseFtpServer(Ftp.Host, Ftp.Port);
    Curl = std::make_unique<TCurl>();
    TCurl& curl = *Curl;
    std::string user;
    Configure(curl, Ftp, Address, FtpPath, Folder, user, Transfer.Peer);
    curl.Set(CURLOPT_USERNAME, user.c_str());
    curl.Set(CURLOPT_PASSWORD, Ftp.Password.c_str());
    if (Ftp.Timeout > 0) {
        // A server that stops answering or sending ends the transfer;
        // a slow but moving one does not. libcurl averages the speed
        // over the last five seconds, so silence after a burst of data
        // counts up to that much late.
        const long seconds = Ftp.Timeout;
        curl.Set(CURLOPT_CONNECTTIMEOUT, seconds);
        curl.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
        curl.Set(CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
        curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl.Set(CURLOPT_LOW_SPEED_TIME, seconds);
    }
    curl.Set(CURLOPT_WRITEFUNCTION, WriteData);
    curl.Set(CURLOPT_WRITEDATA, &Transfer);
    curl.Set(CURLOPT_DEBUGFUNCTION, Trace);
    curl.Set(CURLOPT_DEBUGDATA, &Transfer);
    curl.Set(CURLOPT_VERBOSE, 1L); // feeds Trace; nothing is printed
    // The files, and their removal after the run's check, over one connection.
    curl.Set(CURLOPT_FORBID_REUSE, 0L);
    Transfer.Handle = curl.get();
}

void TFtpFetch::TSession::Fetch(TFetchedFile& f, bool result) {
    TCurl& curl = *Curl;
    const std::string url = Folder.FileUrl(curl, f.Remote);
    curl.Set(CURLOPT_URL, url.c_str());
    if (!f.Local.Open())
        throw Error(fmt::format("Datei \"{}\" kann nicht erstellt werden", f.Local.Target()));
    Transfer.File = &f.Local;
    Transfer.Written = 0;
    Transfer.TooLarge = false;
    Transfer.Limit = Ftp.MaxBytes > 0 ? Ftp.MaxBytes : std::numeric_limits<std::int64_t>::max();
    const bool announcedLimit = f.Announced && *f.Announced <= Transfer.Limit;
    if (announcedLimit) Transfer.Limit = *f.Announced;
    LimitTime();
    if (const CURLcode rc = curl.Perform(); rc != CURLE_OK) {
        if (Transfer.TooLarge && announcedLimit)
            throw Error(
                MismatchMessage(f.Label, fmt::format("mehr als die angekündigten {} Bytes"_cp1252,
                                                     Transfer.Limit)));
        if (Transfer.TooLarge)
            throw Error(fmt::format("Die Datei {} ist größer als {} Bytes, der Download wurde "
                                    "abgebrochen – ftp_max_bytes"_cp1252,
                                    f.Remote, Transfer.Limit));
        if (rc == CURLE_OPERATION_TIMEDOUT && TimeIsUp()) throw Error(TimeUpMessage());
        // The result file was there: a missing description is the
        // gateway's, one of a version without it.
        if (!result && (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE))
            throw Error("Die Spaltenbeschreibung " + f.Remote +
                        " fehlt auf dem Server – das Gateway (gateway-lib.php) ist "_cp1252
                        "älter als Velquin und muss ersetzt werden"_cp1252);
        throw Error(TransferMessage(rc, curl, Transfer, Ftp, Address, f.Local.Target(), f.Remote));
    }
}

void TFtpFetch::TSession::Remove(const std::vector<std::unique_ptr<TFetchedFile>>& files,
                                 TLogBook& log) {
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> removals(nullptr,
                                                                         curl_slist_free_all);
    for (const auto& f : files)
        removals.reset(curl_slist_append(removals.release(), Folder.Removal(f->Remote).c_str()));
    TCurl& curl = *Curl;
    // The folder, without a transfer, then the removals.
    curl.Set(CURLOPT_URL, Folder.Url.c_str());
    curl.Set(CURLOPT_NOBODY, 1L);
    curl.Set(CURLOPT_WRITEFUNCTION, DiscardData);
    curl.Set(CURLOPT_POSTQUOTE, removals.get());
    Transfer.Refused.clear();
    std::string failure;
    try {
        LimitTime();
        if (const CURLcode rc = curl.Perform(); rc != CURLE_OK)
            failure = rc == CURLE_OPERATION_TIMEDOUT && TimeIsUp()
                          ? TimeUpMessage()
                          : TransferMessage(rc, curl, Transfer, Ftp, Address, {}, {});
    } catch (const Error& e) {
        failure = e.what();
    }
    curl.Set(CURLOPT_POSTQUOTE, static_cast<curl_slist*>(nullptr));
    std::vector<TTransfer::TRefusal> notes = Transfer.Refused;
    if (!failure.empty())
        for (const auto& f : files)
            notes.push_back({f->Remote, failure});
    for (const auto& [file, reply] : notes)
        log.AddLogLine("Hinweis: Die Ergebnisdatei " + file +
                       " konnte auf dem Server nicht gelöscht werden ("_cp1252 + reply +
                       "); das Gateway entfernt sie nach einer Stunde.");
}

TFtpFetch::TFtpFetch(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log)
    : TResultFetch(log, "Verbinde mit FTP"), session_(std::make_unique<TSession>(ftp, ftpPath)) {}

TFtpFetch::~TFtpFetch() = default;

void TFtpFetch::Fetch(const TGatewayAnswer&) {
    TSession& s = *session_;
    s.Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.Ftp.TotalTimeout);
    s.Connect();
    for (const auto& f : Files()) {
        s.Transfer.OnBytes = [this, &f = *f](std::int64_t bytes) { Received(f, bytes); };
        s.Fetch(*f, IsResult(*f));
        // ASCII mode drops the CR of each CR LF: the count on the wire is the server's.
        curl_off_t wire = 0;
        curl_easy_getinfo(s.Curl->get(), CURLINFO_SIZE_DOWNLOAD_T, &wire);
        Complete(*f, wire);
    }
    s.Transfer.OnBytes = nullptr;
}

void TFtpFetch::Finish(bool ownFiles) {
    if (ownFiles) session_->Remove(Files(), Log);
}

void TFtpFetch::Close() {
    session_->Transfer.OnBytes = nullptr;
    session_->Close();
}

int ListFtpFolder(const TFtpClientSettings& ftp, std::string_view ftpPath) {
    const TFtpAddress address = ParseFtpServer(ftp.Host, ftp.Port);
    TTransfer transfer;
    TCurl curl;
    TRemoteFolder folder;
    std::string user;
    Configure(curl, ftp, address, ftpPath, folder, user, transfer.Peer);
    curl.Set(CURLOPT_USERNAME, user.c_str());
    curl.Set(CURLOPT_PASSWORD, ftp.Password.c_str());
    if (ftp.Timeout > 0) {
        curl.Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(ftp.Timeout));
        curl.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(ftp.Timeout));
    }
    std::string listing;
    curl.Set(CURLOPT_DIRLISTONLY, 1L);
    curl.Set(CURLOPT_WRITEFUNCTION, CollectListing);
    curl.Set(CURLOPT_WRITEDATA, &listing);
    curl.Set(CURLOPT_DEBUGFUNCTION, Trace);
    curl.Set(CURLOPT_DEBUGDATA, &transfer);
    curl.Set(CURLOPT_VERBOSE, 1L);
    curl.Set(CURLOPT_URL, folder.Url.c_str());
    if (CURLcode rc = curl.Perform(); rc != CURLE_OK)
        throw Error(TransferMessage(rc, curl, transfer, ftp, address, {}, ftpPath));
    int entries = 0;
    for (const char c : listing)
        entries += c == '\n';
    return entries;
}

} // namespace velquin
