#include "app/core/Settings.h"

#include "app/core/ConfigDir.h"
#include "app/core/Secrets.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <fmt/format.h>

namespace velquin {

bool IsPasswordSetting(std::string_view name) {
    return name == "web_pass" || name == "web_proxy_pass" || name == "ftp_pass" ||
           name == "ftp_proxy_pass" || name == "smtp_pass";
}

std::filesystem::path SettingsFile() {
    return ConfigDirectory() / "settings.ini";
}
std::filesystem::path SecretKeyFile() {
    return ConfigDirectory() / "secret.key";
}

std::string ReadSetting(std::string_view keyPath, std::string_view name) {
    std::string value = TIniFile(SettingsFile().string()).ReadString(keyPath, name);
    if (!IsPasswordSetting(name) || !IsSealed(value)) return value;
    try {
        return UnsealSecret(value, SecretKeyFile());
    } catch (const Error& e) {
        throw Error(fmt::format("{} ({})", e.what(), name));
    }
}

void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text) {
    EnsureParentDirectory(SettingsFile());
    std::string stored = IsPasswordSetting(name) && !text.empty()
                             ? SealSecret(text, SecretKeyFile())
                             : std::string(text);
    TIniFile(SettingsFile().string(), 0600).WriteString(keyPath, name, stored);
}

} // namespace velquin
