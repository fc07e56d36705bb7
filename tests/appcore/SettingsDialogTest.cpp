#include "app/core/SettingsDialog.h"

#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace velquin;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

TEST(SettingsDialogValues, ChoicesFollowTheStoredTexts) {
    const struct {
        const char* auth;
        const char* type;
        bool ja;
        int index;
    } cases[] = {
        {"0", "3", false, 3},  {"1", "6", true, 6},   {"", "", true, -1},
        {"x", "-1", true, -1}, {"0", "7", false, -1}, {"0", "03", false, -1},
    };
    for (const auto& c : cases) {
        std::map<std::string_view, std::string> stored = {
            {"web_proxy_auth", c.auth}, {"ftp_proxy_type", c.type}, {"web_host", "db.example.org"}};
        auto v = ReadSettingsDialogValues([&](std::string_view n) { return stored[n]; });
        EXPECT_EQ(v.BasicAuthentication, c.ja) << c.auth;
        EXPECT_EQ(v.ProxyTypeIndex, c.index) << c.type;
        EXPECT_EQ(v.Texts.size(), 17u);
        EXPECT_EQ(v.Texts["web_host"], "db.example.org");
        EXPECT_FALSE(v.Texts.contains("web_proxy_auth"));
    }
}

class SettingsDialogStore : public ::testing::Test {
protected:
    void SetUp() override { SetConfigDirectory(dir.path() / "config"); }
    void TearDown() override { SetConfigDirectory({}); }
    TempDir dir;
};

TEST_F(SettingsDialogStore, SavingWritesAllNineteenValuesInOrderWithPasswordsSealed) {
    TSettingsDialogValues v;
    for (std::string_view name : SettingNames)
        if (!IsChoiceSetting(name)) v.Texts[std::string(name)] = std::string(name) + "-wert";
    v.BasicAuthentication = false;
    v.ProxyTypeIndex = -1;
    WriteSettingsDialogValues(v);
    TIniDocument doc = TIniFile(SettingsFile().string()).Read();
    std::vector<std::string> keys = doc.ReadSection(SettingsKey);
    ASSERT_EQ(keys.size(), SettingNames.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], SettingNames[i]);
    EXPECT_EQ(doc.ReadString(SettingsKey, "web_proxy_auth"), "0");
    EXPECT_EQ(doc.ReadString(SettingsKey, "ftp_proxy_type"), "-1");
    EXPECT_TRUE(doc.ReadString(SettingsKey, "ftp_proxy_pass").starts_with("sealed:"));
    EXPECT_EQ(ReadSetting(SettingsKey, "ftp_proxy_pass"), "ftp_proxy_pass-wert");

    v.BasicAuthentication = true;
    v.ProxyTypeIndex = 5;
    WriteSettingsDialogValues(v);
    TSettingsDialogValues back = ReadSettingsDialogValues();
    EXPECT_TRUE(back.BasicAuthentication);
    EXPECT_EQ(back.ProxyTypeIndex, 5);
    EXPECT_EQ(back.Texts, v.Texts);
}

TEST_F(SettingsDialogStore, ARefusedWriteRaises) {
    // A configuration folder below a plain file cannot be made, not even by root.
    WriteFile(dir / "plain", "");
    SetConfigDirectory(dir.path() / "plain" / "config");
    try {
        WriteSettingsDialogValues({});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("kann nicht geschrieben werden"), std::string::npos)
            << e.what();
    }
}

} // namespace
