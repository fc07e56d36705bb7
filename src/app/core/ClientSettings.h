#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The FTP client's own order of proxy types.
enum TIdFtpProxyType {
    fpcmNone,
    fpcmUserSite,
    fpcmSite,
    fpcmOpen,
    fpcmUserPass,
    fpcmTransparent,
    fpcmHttpProxyWithFtp,
};

enum TIdFTPTransferType { ftASCII, ftBinary };

// The type a stored ftp_proxy_type selects; none for any text that is not an
// index of the dialog's list ("-1", empty, ...).
std::optional<TIdFtpProxyType> FtpProxyTypeOfSetting(std::string_view stored);
std::string_view FtpProxyTypeName(TIdFtpProxyType type); // its dialog entry

// What the HTTP client is configured with.
struct THttpClientSettings {
    std::string ProxyPassword;
    std::string ProxyUsername;
    std::string ProxyServer;
    int ProxyPort = 0;
    bool BasicAuthentication = false;
    int ConnectTimeout = 30; // seconds
    int ReadTimeout = 600;   // seconds for the whole request; 0 is no limit
};

// What the FTP client is configured with.
struct TFtpClientSettings {
    std::string Host; // may carry a port and an "ftps://" or "sftp://" scheme
    std::string Username;
    std::string Password;
    int Port = 21;
    std::string ProxyHost;
    std::string ProxyUsername;
    std::string ProxyPassword;
    int ProxyPort = 0;
    TIdFtpProxyType ProxyType = fpcmNone;
    TIdFTPTransferType TransferType = ftASCII;
    int Timeout = 60; // seconds without progress before the transfer ends; 0 is no limit
    // The most bytes a file may have that the gateway did not announce; 0 is no limit.
    std::int64_t MaxBytes = std::int64_t{4} << 30;
    int TotalTimeout = 0; // seconds for the whole download; 0 is no limit
};

// How the result file comes from the shop's server: over FTP (the FTP
// settings), or from the gateway's own address with a one-time token.
enum class TResultTransfer { Ftp, Http };

// The gateway script's address and the MySQL login it is to use.
struct TGatewaySettings {
    std::string ServerPath;
    std::string Host;
    std::string Username;
    std::string Password;
    std::string Database;
    // "GET" sends the parameters in the address, as earlier gateways need.
    std::string Method = "POST";
    std::string Secret{}; // the gateway's shared secret; empty: none
    TResultTransfer Transfer = TResultTransfer::Ftp;
};

// Everything a run takes from the settings.
struct TClientSettings {
    TGatewaySettings Gateway;
    THttpClientSettings Http;
    std::string FtpPath;
    TFtpClientSettings Ftp;
};

using TSettingReader = std::function<std::string(std::string_view name)>;

// Reads the settings value by value in their order and sets them into the
// clients. A port that is not a whole number raises the conversion error and
// leaves the values after it unapplied. By default the values come from the
// settings store.
void ApplySettings(TClientSettings& clients, const TSettingReader& read = {});

} // namespace velquin
