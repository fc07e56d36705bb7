#include "app/core/FtpFetch.h"

#include "app/core/Curl.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <vector>

namespace velquin {

namespace {

// The transfer's state for the callbacks.
struct TTransfer {
    TAtomicFile* File = nullptr;
    bool WriteFailed = false;
    std::string LastReply; // the server's latest reply line
    std::string Peer;      // "host:port" of the control connection, for messages
    bool Quitting = false;
    bool Removing = false;     // DELE sent, its reply awaited
    std::string RemoveRefused; // the reply to a refused DELE
};

size_t CollectListing(char* data, size_t size, size_t count, void* p) {
    static_cast<std::string*>(p)->append(data, size * count);
    return size * count;
}

size_t WriteData(char* data, size_t size, size_t count, void* p) {
    auto* t = static_cast<TTransfer*>(p);
    if (!t->File->Write(std::string_view(data, size * count))) {
        t->WriteFailed = true;
        return 0;
    }
    return size * count;
}

// Keeps the server's latest reply before the closing QUIT; the commands,
// which carry the password, are never kept.
int Trace(CURL*, curl_infotype type, char* data, size_t size, void* p) {
    auto* t = static_cast<TTransfer*>(p);
    std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT && text.starts_with("QUIT")) t->Quitting = true;
    if (type == CURLINFO_HEADER_OUT && text.starts_with("DELE")) t->Removing = true;
    if (type != CURLINFO_HEADER_IN || t->Quitting) return 0;
    std::string line = Trim(text);
    if (t->Removing && !line.empty()) {
        t->Removing = false;
        if (!line.starts_with('2')) t->RemoveRefused = line;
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
    // The command after a complete download; "*": a refusal does not fail it.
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

std::string DescriptionFileName(std::string_view resultFile) {
    std::string name(resultFile);
    if (name.ends_with(".csv")) name.resize(name.size() - 4);
    return name + ".columns";
}

bool FetchResultFile(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log,
                     const std::string& localFile, std::string_view ownFile, bool description) {
    log.AddLogLine("Verbinde mit FTP");
    const std::string remoteFile(ownFile.empty() ? ResultFileName : ownFile);
    struct TFile {
        std::string Remote, Local;
    };
    std::vector<TFile> files{{remoteFile, localFile}};
    if (description)
        files.push_back({DescriptionFileName(remoteFile), DescriptionFileName(localFile)});
    try {
        TFtpAddress address = ParseFtpServer(ftp.Host, ftp.Port);
        // Outlives the handle, whose closing may still report to Trace.
        TTransfer transfer;
        TCurl curl;
        TRemoteFolder folder;
        std::string user;
        Configure(curl, ftp, address, ftpPath, folder, user, transfer.Peer);
        curl.Set(CURLOPT_USERNAME, user.c_str());
        curl.Set(CURLOPT_PASSWORD, ftp.Password.c_str());
        if (ftp.Timeout > 0) {
            // A server that stops answering or sending ends the transfer;
            // a slow but moving one does not. libcurl averages the speed
            // over the last five seconds, so silence after a burst of data
            // counts up to that much late.
            const long seconds = ftp.Timeout;
            curl.Set(CURLOPT_CONNECTTIMEOUT, seconds);
            curl.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
            curl.Set(CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
            curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl.Set(CURLOPT_LOW_SPEED_TIME, seconds);
        }
        curl.Set(CURLOPT_WRITEFUNCTION, WriteData);
        curl.Set(CURLOPT_WRITEDATA, &transfer);
        curl.Set(CURLOPT_DEBUGFUNCTION, Trace);
        curl.Set(CURLOPT_DEBUGDATA, &transfer);
        curl.Set(CURLOPT_VERBOSE, 1L); // feeds Trace; nothing is printed

        // One after the other over the same connection.
        for (const TFile& f : files) {
            const std::string url = folder.FileUrl(curl, f.Remote);
            const std::string removal = folder.Removal(f.Remote);
            // After a complete download, and only of the request's own files.
            std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> postQuote(
                ownFile.empty() ? nullptr : curl_slist_append(nullptr, removal.c_str()),
                curl_slist_free_all);
            curl.Set(CURLOPT_POSTQUOTE, postQuote.get());
            curl.Set(CURLOPT_URL, url.c_str());
            // The connection is closed after the last file.
            curl.Set(CURLOPT_FORBID_REUSE, &f == &files.back() ? 1L : 0L);
            // Every exit from here on removes the temporary file unless the
            // transfer completed.
            TAtomicFile file(f.Local);
            if (!file.Open())
                throw Error(fmt::format("Datei \"{}\" kann nicht erstellt werden", f.Local));
            transfer.File = &file;
            transfer.RemoveRefused.clear();
            if (CURLcode rc = curl.Perform(); rc != CURLE_OK) {
                // The result file was there: a missing description is the
                // gateway's, one of a version without it.
                if (&f != &files.front() &&
                    (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE))
                    throw Error("Die Spaltenbeschreibung " + f.Remote +
                                " fehlt auf dem Server – das Gateway (gateway-lib.php) ist "_cp1252
                                "älter als Velquin und muss ersetzt werden"_cp1252);
                throw Error(TransferMessage(rc, curl, transfer, ftp, address, f.Local, f.Remote));
            }
            if (!file.Commit(TAtomicFile::DefaultMode()))
                throw Error(fmt::format("Datei \"{}\" kann nicht erstellt werden", f.Local));
            if (!transfer.RemoveRefused.empty())
                log.AddLogLine("Hinweis: Die Ergebnisdatei " + f.Remote +
                               " konnte auf dem Server nicht gelöscht werden ("_cp1252 +
                               transfer.RemoveRefused +
                               "); das Gateway entfernt sie nach einer Stunde.");
        }
        return true;
    } catch (const Error& e) {
        log.AddLogLine(std::string("Fehler: ") + e.what());
        return false;
    }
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
