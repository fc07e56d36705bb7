#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/LogBook.h"

#include <string>
#include <string_view>

namespace velquin {

inline constexpr std::string_view ResultFileName = "exportcsv.csv";
inline constexpr std::string_view LocalResultFile = "import/exportcsv.csv";

// The gateway's description of a result file's columns lies beside it, named
// like it with ".columns" instead of ".csv" ("import/exportcsv.columns").
std::string DescriptionFileName(std::string_view resultFile);

// Where the FTP client connects: the ftp_server value split into an optional
// scheme ("ftp://", "ftps://" for explicit TLS, "sftp://"), the host and an
// optional port ("host:2121", "[::1]:2121").
struct TFtpAddress {
    std::string Scheme = "ftp";
    std::string Host;
    int Port = 21;
};
// Raises Error for an unknown scheme or a port that is not a number.
TFtpAddress ParseFtpServer(std::string_view server, int defaultPort);

// Downloads exportcsv.csv from the folder ftpPath of the FTP server into
// localFile, over an active data connection in ASCII mode. The bytes go to a
// temporary file that replaces localFile only when the transfer completed, so
// a broken transfer never leaves a partial file. The connection is closed
// afterwards. Logs "Verbinde mit FTP" first and, on any error, one line
// "Fehler: " + the message, and returns false.
// ownFile, the result file of this request alone, is downloaded instead and
// then removed from the server, so the customer data does not stay there; a
// removal the server refuses only adds a note to the log. With description
// the result file's description follows in the same session, into
// DescriptionFileName(localFile), and is removed like it; the result file is
// then in place even when the description fails.
bool FetchResultFile(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log,
                     const std::string& localFile = std::string(LocalResultFile),
                     std::string_view ownFile = {}, bool description = false);

// Logs in and lists the FTP folder as a run would reach it (the settings
// dialog's connection test); answers the number of entries. A failure
// raises Error with the message a run would log.
int ListFtpFolder(const TFtpClientSettings& ftp, std::string_view ftpPath);

} // namespace velquin
