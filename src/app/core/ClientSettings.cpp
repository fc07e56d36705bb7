/*
 * Turns the stored setting texts into the values that the gateway, HTTP and FTP clients work with.
 * ApplySettings fetches each text by name and writes it into the caller's structure, so fields it
 * skips keep what they held before. Plain texts are taken over even when empty, while an empty
 * number leaves the field alone. Choices are matched against the entries in the settings table.
 */
#include "app/core/ClientSettings.h"

#include "app/core/Settings.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <span>

namespace velquin {

namespace {

// Relies on the settings table having an ftp_proxy_type row, as the pointer is used unchecked.
std::span<const TSettingChoice> FtpProxyTypes() {
    return FindSetting("ftp_proxy_type")->Choices;
}

} // namespace

std::optional<TIdFtpProxyType> FtpProxyTypeOfSetting(std::string_view stored) {
    for (const TSettingChoice& c : FtpProxyTypes())
        if (c.Stored == stored) return static_cast<TIdFtpProxyType>(c.Value);
    return std::nullopt;
}

// Gives an empty name for a type that the choices do not list.
std::string_view FtpProxyTypeName(TIdFtpProxyType type) {
    for (const TSettingChoice& c : FtpProxyTypes())
        if (c.Value == type) return c.Entry;
    return {};
}

void ApplySettings(TClientSettings& c, const TSettingReader& reader) {
    // An empty reader selects the settings store.
    auto read = [&](std::string_view name) {
        return reader ? reader(name) : ReadSetting(SettingsKey, name);
    };
    c.Gateway.ServerPath = read("web_server_path");
    c.Gateway.Host = read("web_host");
    c.Gateway.Username = read("web_username");
    c.Gateway.Password = read("web_pass");
    c.Gateway.Database = read("web_database");
    c.Http.ProxyPassword = read("web_proxy_pass");
    c.Http.ProxyUsername = read("web_proxy_user");
    c.Http.ProxyServer = read("web_proxy_server");
    // An empty port is skipped before the conversion, which would raise an error for it.
    if (std::string port = read("web_proxy_port"); !port.empty()) c.Http.ProxyPort = StrToInt(port);
    c.Http.BasicAuthentication =
        SettingIsOn(*FindSetting("web_proxy_auth"), read("web_proxy_auth"));
    c.FtpPath = read("ftp_path");
    c.Ftp.Host = read("ftp_server");
    c.Ftp.Username = read("ftp_user");
    c.Ftp.Password = read("ftp_pass");
    c.Ftp.ProxyHost = read("ftp_proxy_server");
    c.Ftp.ProxyUsername = read("ftp_proxy_user");
    c.Ftp.ProxyPassword = read("ftp_proxy_pass");
    if (std::string port = read("ftp_proxy_port"); !port.empty()) c.Ftp.ProxyPort = StrToInt(port);
    // A text that matches no choice leaves the proxy type as it was.
    if (auto type = FtpProxyTypeOfSetting(read("ftp_proxy_type"))) c.Ftp.ProxyType = *type;
    // Negative limits become 0, which means no limit: "-5" acts like "0".
    if (std::string limit = read(SettingWebTimeout); !limit.empty())
        c.Http.ReadTimeout = std::max(0, StrToInt(limit));
    if (std::string limit = read(SettingFtpTimeout); !limit.empty())
        c.Ftp.Timeout = std::max(0, StrToInt(limit));
    if (std::string method = read(SettingWebMethod); !method.empty()) c.Gateway.Method = method;
    c.Gateway.Secret = read(SettingWebSecret);
    // Needs 64 bits: the default of 4 GiB is already beyond an int.
    if (std::string limit = read(SettingFtpMaxBytes); !limit.empty())
        c.Ftp.MaxBytes = std::max<std::int64_t>(0, StrToInt64(limit));
    if (std::string limit = read(SettingFtpTotalTimeout); !limit.empty())
        c.Ftp.TotalTimeout = std::max(0, StrToInt(limit));
    // A value typed into settings.ini by hand is checked like one set.
    const TSettingRow& transfer = *FindSetting(SettingResultTransfer);
    // An empty result selects the row's default, so unlike the numbers above an empty setting does
    // not keep the old value.
    const std::string way = CheckedSettingText(transfer, read(SettingResultTransfer));
    for (const TSettingChoice& c2 : transfer.Choices)
        if (c2.Stored == (way.empty() ? transfer.Default : way))
            c.Gateway.Transfer = static_cast<TResultTransfer>(c2.Value);
}

} // namespace velquin
