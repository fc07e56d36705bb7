/*
 * Checks the step between the settings file and the settings dialog without opening a window.
 * ReadSettingsDialogValues sorts stored texts into three maps, Checks for yes/no values, Selected
 * for list positions and Texts for the rest, and WriteSettingsDialogValues puts them back. The
 * first test feeds its own reader and touches no file; the others work in a configuration folder
 * below a temporary directory. What was saved is looked at twice: raw through TIniFile, where
 * passwords stay sealed, and through ReadSetting, which opens them.
 */
#include "app/core/SettingsDialog.h"

#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace velquin;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

TEST(SettingsDialogValues, ChoicesFollowTheStoredTexts) {
    // Of the texts tried for web_proxy_auth only "0" unticks the box; the empty text and "x" count
    // as yes. The proxy type must match exactly: "6" gives index 6, while "7", "-1" and "03" give
    // -1, no selection.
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
        // A name the map lacks reads as an empty text, because operator[] inserts one. That is how
        // column_names comes out unticked below.
        auto v = ReadSettingsDialogValues([&](std::string_view n) { return stored[n]; });
        EXPECT_EQ(v.Checks["web_proxy_auth"], c.ja) << c.auth;
        EXPECT_EQ(v.Selected["ftp_proxy_type"], c.index) << c.type;
        EXPECT_FALSE(v.Checks["column_names"]);
        // The nineteen's texts and those of the added settings (time limits,
        // export path, SMTP, ...) the dialog makes its third page of.
        EXPECT_TRUE(v.Texts.contains("web_timeout"));
        EXPECT_TRUE(v.Texts.contains("smtp_pass"));
        EXPECT_EQ(v.Texts["web_host"], "db.example.org");
        EXPECT_FALSE(v.Texts.contains("web_proxy_auth"));
    }
}

class SettingsDialogStore : public ::testing::Test {
protected:
    void SetUp() override { SetConfigDirectory(dir.path() / "config"); }
    // The override is not tied to the fixture object, so it has to be dropped here or later tests
    // in the same process would still use this folder.
    void TearDown() override { SetConfigDirectory({}); }
    TempDir dir;
};

TEST_F(SettingsDialogStore, SavingWritesTheNineteenValuesInOrderWithPasswordsSealed) {
    TSettingsDialogValues v = ReadSettingsDialogValues();
    std::vector<std::string> nineteen;
    for (const TSettingRow& row : SettingTable())
        if (row.Field == TSettingField::Always) nineteen.emplace_back(row.Name);
    // Each text gets a value made from its own name, so two values stored under each other's key
    // would show. Yes/no and list values are not in Texts and are set separately.
    for (auto& [name, text] : v.Texts)
        if (FindSetting(name)->Field == TSettingField::Always) text = name + "-wert";
    v.Checks["web_proxy_auth"] = false;
    // No selection is a value too: it is saved as "-1" and not left out.
    v.Selected["ftp_proxy_type"] = -1;
    // The added yes/no left at its default is not written: the file stays as
    // an earlier release saved it.
    WriteSettingsDialogValues(v);
    TIniDocument doc = TIniFile(SettingsFile().string()).Read();
    EXPECT_EQ(doc.ReadSection(SettingsKey), nineteen);
    EXPECT_EQ(doc.ReadString(SettingsKey, "web_proxy_auth"), "0");
    EXPECT_EQ(doc.ReadString(SettingsKey, "ftp_proxy_type"), "-1");
    EXPECT_TRUE(doc.ReadString(SettingsKey, "ftp_proxy_pass").starts_with("sealed:"));
    EXPECT_EQ(ReadSetting(SettingsKey, "ftp_proxy_pass"), "ftp_proxy_pass-wert");

    v.Checks["web_proxy_auth"] = true;
    v.Checks["column_names"] = true;
    v.Selected["ftp_proxy_type"] = 5;
    WriteSettingsDialogValues(v);
    TSettingsDialogValues back = ReadSettingsDialogValues();
    EXPECT_EQ(back.Checks, v.Checks);
    EXPECT_EQ(back.Selected, v.Selected);
    EXPECT_EQ(back.Texts, v.Texts);
    EXPECT_EQ(ReadSetting(SettingsKey, "column_names"), "1");
    // Once stored, switching it off is written too.
    v.Checks["column_names"] = false;
    WriteSettingsDialogValues(v);
    EXPECT_EQ(ReadSetting(SettingsKey, "column_names"), "0");
}

// The settings of the dialog's generated page are checked as the command line
// checks them, all before the first write, and written only when changed.
TEST_F(SettingsDialogStore, AddedSettingsAreCheckedAndWrittenOnlyWhenChanged) {
    WriteSetting(SettingsKey, "web_host", "alt");
    TSettingsDialogValues v = ReadSettingsDialogValues();
    EXPECT_EQ(v.Selected["web_method"], 0) << "empty: its default POST";
    // A valid change beside an invalid one. If values were written while still being checked,
    // web_host would already be "neu" when web_timeout is refused.
    v.Texts["web_host"] = "neu";
    v.Texts["web_timeout"] = "zehn";
    try {
        WriteSettingsDialogValues(v);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Ungültiger Wert für web_timeout: 'zehn' – erlaubt ist eine ganze Zahl von "
                  "Sekunden ab 0 (0: ohne Grenze); leer bedeutet 600"_cp1252);
    }
    EXPECT_EQ(ReadSetting(SettingsKey, "web_host"), "alt") << "nothing written";

    v.Texts["web_timeout"] = "30";
    v.Texts["smtp_pass"] = "geheim";
    // A list position is stored as the text it stands for: index 1 of csv_encoding becomes "ansi"
    // and is turned back into 1 on reading.
    v.Selected["csv_encoding"] = 1;
    WriteSettingsDialogValues(v);
    const TIniDocument doc = TIniFile(SettingsFile().string()).Read();
    EXPECT_EQ(doc.ReadString(SettingsKey, "web_timeout"), "30");
    EXPECT_EQ(doc.ReadString(SettingsKey, "csv_encoding"), "ansi");
    EXPECT_TRUE(doc.ReadString(SettingsKey, "smtp_pass").starts_with("sealed:"));
    EXPECT_EQ(ReadSetting(SettingsKey, "smtp_pass"), "geheim");
    const std::vector<std::string> stored = doc.ReadSection(SettingsKey);
    // The dialog showed web_method at index 0 although nothing was stored. Saving must not turn
    // such a shown default into a stored value.
    for (const char* unchanged : {"web_method", "json_lines", "export_path", "multiple_runs"})
        EXPECT_EQ(std::find(stored.begin(), stored.end(), unchanged), stored.end()) << unchanged;
    EXPECT_EQ(ReadSettingsDialogValues().Selected["csv_encoding"], 1);
}

TEST_F(SettingsDialogStore, ARefusedWriteRaises) {
    // A configuration folder below a plain file cannot be made, not even by root.
    WriteFile(dir / "plain", "");
    SetConfigDirectory(dir.path() / "plain" / "config");
    try {
        // Default-constructed values are enough: the save still has something to write and fails
        // on the folder.
        WriteSettingsDialogValues({});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("kann nicht geschrieben werden"), std::string::npos)
            << e.what();
    }
}

} // namespace
