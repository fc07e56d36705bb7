#include "app/core/ClientSettings.h"

#include "app/core/Settings.h"
#include "platform/SysUtils.h"

#include <algorithm>

namespace velquin {

std::optional<TIdFtpProxyType> FtpProxyTypeOfSetting(std::string_view stored) {
    int index = -1;
    if (!TryStrToInt(stored, index) || index < 0 ||
        index >= static_cast<int>(FtpProxyTypeEntries.size()) || stored != IntToStr(index))
        return std::nullopt;
    return FtpProxyTypeEntries[static_cast<size_t>(index)].Type;
}

const char* FtpProxyTypeName(TIdFtpProxyType type) {
    for (const auto& e : FtpProxyTypeEntries)
        if (e.Type == type) return e.Entry;
    return "";
}

void ApplySettings(TClientSettings& c, const TSettingReader& reader) {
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
    if (std::string port = read("web_proxy_port"); !port.empty()) c.Http.ProxyPort = StrToInt(port);
    c.Http.BasicAuthentication = read("web_proxy_auth") != "0";
    c.FtpPath = read("ftp_path");
    c.Ftp.Host = read("ftp_server");
    c.Ftp.Username = read("ftp_user");
    c.Ftp.Password = read("ftp_pass");
    c.Ftp.ProxyHost = read("ftp_proxy_server");
    c.Ftp.ProxyUsername = read("ftp_proxy_user");
    c.Ftp.ProxyPassword = read("ftp_proxy_pass");
    if (std::string port = read("ftp_proxy_port"); !port.empty()) c.Ftp.ProxyPort = StrToInt(port);
    if (auto type = FtpProxyTypeOfSetting(read("ftp_proxy_type"))) c.Ftp.ProxyType = *type;
    if (std::string limit = read(SettingWebTimeout); !limit.empty())
        c.Http.ReadTimeout = std::max(0, StrToInt(limit));
    if (std::string limit = read(SettingFtpTimeout); !limit.empty())
        c.Ftp.Timeout = std::max(0, StrToInt(limit));
    if (std::string method = read(SettingWebMethod); !method.empty()) c.Gateway.Method = method;
    c.Gateway.Secret = read(SettingWebSecret);
}

} // namespace velquin
