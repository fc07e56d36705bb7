#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/ResultFetch.h"

#include <memory>
#include <string>
#include <string_view>

namespace velquin {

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

// The FTP download of one run's result from the folder ftpPath over an
// active data connection in ASCII mode (lines end with LF locally), the
// description in the same session. Accept removes the request's own files
// from the server once they are in place (a removal the server refuses only
// adds a note to the log); without Accept nothing is removed there (the
// gateway removes its files after an hour). A file is stopped as soon as it
// grows beyond the byte count the gateway announced, else beyond the FTP
// settings' MaxBytes; the whole fetch ends after the settings' TotalTimeout.
class TFtpFetch : public TResultFetch {
public:
    TFtpFetch(const TFtpClientSettings& ftp, std::string_view ftpPath, TLogBook& log);
    ~TFtpFetch() override;

private:
    void Fetch(const TGatewayAnswer& answer) override;
    void Finish(bool ownFiles) override;
    void Close() override;

    struct TSession;
    std::unique_ptr<TSession> session_;
};

// Logs in and lists the FTP folder as a run would reach it (the settings
// dialog's connection test); answers the number of entries. A failure
// raises Error with the message a run would log.
int ListFtpFolder(const TFtpClientSettings& ftp, std::string_view ftpPath);

} // namespace velquin
