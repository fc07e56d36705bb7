#include "app/core/SettingsDialog.h"

#include "app/core/Settings.h"
#include "platform/SysUtils.h"

namespace velquin {

namespace {

constexpr std::string_view ProxyAuth = "web_proxy_auth";
constexpr std::string_view ProxyType = "ftp_proxy_type";

} // namespace

bool IsChoiceSetting(std::string_view name) {
    return name == ProxyAuth || name == ProxyType;
}

TSettingsDialogValues ReadSettingsDialogValues(const TSettingReader& reader) {
    TSettingsDialogValues v;
    for (std::string_view name : SettingNames) {
        std::string value = reader ? reader(name) : ReadSetting(SettingsKey, name);
        if (name == ProxyAuth)
            v.BasicAuthentication = value != "0";
        else if (name == ProxyType)
            v.ProxyTypeIndex = FtpProxyTypeOfSetting(value) ? StrToInt(value) : -1;
        else
            v.Texts[std::string(name)] = std::move(value);
    }
    return v;
}

void WriteSettingsDialogValues(const TSettingsDialogValues& v) {
    for (std::string_view name : SettingNames) {
        std::string value;
        if (name == ProxyAuth) {
            value = v.BasicAuthentication ? "1" : "0";
        } else if (name == ProxyType) {
            value = IntToStr(v.ProxyTypeIndex);
        } else if (auto it = v.Texts.find(name); it != v.Texts.end()) {
            value = it->second;
        }
        WriteSetting(SettingsKey, name, value);
    }
}

} // namespace velquin
