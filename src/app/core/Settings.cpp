#include "app/core/Settings.h"

#include "app/core/ConfigDir.h"
#include "app/core/Secrets.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <sys/stat.h>

namespace velquin {

namespace {

bool KeyFileMissing() {
    std::error_code ec;
    return !std::filesystem::exists(SecretKeyFile(), ec) && !ec;
}

// A folder or key made by hand or by an older release may be open to others;
// it is narrowed before anything secret is written next to it.
void Tighten(const std::filesystem::path& path, mode_t wanted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777 & ~wanted) == 0) return;
    if (::chmod(path.c_str(), wanted) != 0) return; // the write that follows reports
    std::fprintf(stderr, "%s\n",
                 Cp1252ToUtf8(fmt::format("Hinweis: Die Rechte von {} waren {:04o} und sind nun "
                                          "{:04o}",
                                          Utf8ToCp1252(path.string()), st.st_mode & 07777, wanted))
                     .c_str());
}

} // namespace

bool IsPasswordSetting(std::string_view name) {
    return std::find(PasswordSettingNames.begin(), PasswordSettingNames.end(), name) !=
           PasswordSettingNames.end();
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
    if (KeyFileMissing()) throw Error(MissingKeyMessage);
    try {
        return UnsealSecret(value, SecretKeyFile());
    } catch (const Error& e) {
        throw Error(fmt::format("{} ({})", e.what(), name));
    }
}

void WriteSetting(std::string_view keyPath, std::string_view name, std::string_view text) {
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    Tighten(SecretKeyFile(), 0600);
    TIniFile file(SettingsFile().string(), 0600);
    const bool seal = IsPasswordSetting(name) && !text.empty();
    // A new key would leave the values sealed with the lost one unreadable for good.
    if (seal && KeyFileMissing()) {
        const TIniDocument doc = file.Read();
        for (std::string_view other : PasswordSettingNames)
            if (IsSealed(doc.ReadString(keyPath, other))) throw Error(MissingKeyMessage);
    }
    std::string stored = seal ? SealSecret(text, SecretKeyFile()) : std::string(text);
    file.WriteString(keyPath, name, stored);
}

std::vector<std::string> ResetPasswords(std::string_view keyPath) {
    std::vector<std::string> cleared;
    EnsureParentDirectory(SettingsFile());
    Tighten(ConfigDirectory(), 0700);
    TIniFile(SettingsFile().string(), 0600).Modify([&](TIniDocument& doc) {
        for (std::string_view name : PasswordSettingNames)
            if (IsSealed(doc.ReadString(keyPath, name))) {
                doc.WriteString(keyPath, name, "");
                cleared.emplace_back(name);
            }
        return !cleared.empty();
    });
    return cleared;
}

} // namespace velquin
