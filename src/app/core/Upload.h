#pragma once

#include "app/core/LogBook.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Delivery of a run's files to a folder on a server (libcurl): SFTP, FTP
// with TLS, or WebDAV over HTTPS. Certificates and SSH host keys are always
// verified; nothing goes out unencrypted.
enum class TUploadProtocol { Sftp, Ftps, WebDav };

struct TUploadSettings {
    TUploadProtocol Protocol = TUploadProtocol::Sftp;
    std::string Url;      // the folder for libcurl (UTF-8, ends with "/"), a user name kept
    std::string PlainUrl; // the same without the user name: WebDAV's Destination
    std::string Display;  // PlainUrl for messages
    std::string Peer;     // "host:port", for messages
    std::string Path;     // SFTP: the folder's path on the server, ending with "/"
    std::string User;     // empty: the URL's user name, if any
    std::string Password;
    // Files (file-system paths): SFTP's host keys to trust; TLS's
    // certificates to trust instead of the system's (empty: the system's).
    std::string KnownHosts;
    std::string CaFile;
};

// The target of the run's upload: `url` (the run's --upload) or else the
// setting upload_url, with upload_user, upload_pass, upload_known_hosts
// (empty: ~/.ssh/known_hosts) and upload_ca_file; none when both are empty.
// An address Velquin does not upload to raises Error naming it and why.
std::optional<TUploadSettings> ReadUploadSettings(std::string_view url);

// Puts each file into the folder under a temporary name (the file's name
// with ".part") and gives it its own name once it is complete, replacing a
// file of that name; one log line per file. A failure raises Error with the
// cause and the setting to check; the local files stay as they are, and a
// temporary file the server already holds is replaced by the next upload.
void UploadFiles(const TUploadSettings& settings, const std::vector<std::string>& files,
                 TLogBook& log);

} // namespace velquin
