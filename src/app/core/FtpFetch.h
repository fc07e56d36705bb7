#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/GatewayAnswer.h"
#include "app/core/LogBook.h"

#include <memory>
#include <string>
#include <string_view>

namespace velquin {

inline constexpr std::string_view ResultFileName = "exportcsv.csv";
inline constexpr std::string_view LocalResultFile = "import/exportcsv.csv";

// The gateway's description of a result file's columns lies beside it, named
// like it with ".columns" instead of ".csv" ("import/exportcsv.columns").
std::string DescriptionFileName(std::string_view resultFile);

// Why a downloaded file (file: "Ergebnisdatei" or "Spaltenbeschreibung")
// is not what the gateway's answer announced: "Die Ergebnisdatei passt nicht
// zur Abfrage: MISMATCH; es wurde nichts exportiert".
std::string MismatchMessage(std::string_view file, std::string_view mismatch);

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

// A downloaded file as the run reads it: through the descriptor its
// download wrote, so that no other run's file can take its place between
// the check and the load.
struct TLocalFile {
    std::string Name; // where it is put in place, for messages
    int Fd = -1;      // open for reading; the fetch owns it
};

// The FTP download of one run's result. Download fetches exportcsv.csv, or
// the request's own file named in the gateway's answer, from the folder
// ftpPath over an active data connection in ASCII mode into a temporary file
// of this run alone in the local file's folder (mode 0600); with description
// the result's description follows in the same session. The run checks them
// through Result() and Description(); Accept then puts them in place
// (localFile and DescriptionFileName(localFile)) and only then removes the
// request's own files from the server. A fetch that ends without Accept
// leaves no local file and nothing removed on the server (the gateway
// removes its files after an hour).
class TResultFetch {
public:
    TResultFetch(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log);
    ~TResultFetch();
    TResultFetch(const TResultFetch&) = delete;
    TResultFetch& operator=(const TResultFetch&) = delete;

    // Logs "Verbinde mit FTP" first and, on any error, one line "Fehler: " +
    // the message, and returns false. A file is stopped as soon as it grows
    // beyond the byte count the gateway announced, else beyond the FTP
    // settings' MaxBytes, and must have exactly the announced count; the
    // whole fetch ends after the settings' TotalTimeout.
    bool Download(const TGatewayAnswer& answer, bool description,
                  const std::string& localFile = std::string(LocalResultFile));
    TLocalFile Result() const;
    TLocalFile Description() const; // Fd -1 without a description
    // The description's whole text.
    std::string DescriptionText() const;
    // Puts the files in place and removes the request's own files from the
    // server (a removal the server refuses only adds a note to the log), then
    // closes the connection. False, with its line logged, when a file cannot
    // be put in place.
    bool Accept();

private:
    struct TSession;
    std::unique_ptr<TSession> session_;
};

// Logs in and lists the FTP folder as a run would reach it (the settings
// dialog's connection test); answers the number of entries. A failure
// raises Error with the message a run would log.
int ListFtpFolder(const TFtpClientSettings& ftp, std::string_view ftpPath);

} // namespace velquin
