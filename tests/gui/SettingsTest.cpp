// The settings dialog: the stored values shown, all nineteen saved (the
// passwords sealed), the confirmation and the restart.

#include "app/core/Settings.h"

#include "GuiFixture.h"
#include "app/core/ConfigDir.h"
#include "platform/Cp1252Literal.h"
#include "platform/IniFile.h"
#include "support/FakeHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace velquin;
using namespace velquin::test;

namespace {

// Follows settings from the ini file into the dialog's fields and back on saving. A test stores
// values first, then calls Start() and Open(), because the running program takes its values at the
// start and the dialog reads the store when it is shown. Raw() looks at the file as written, while
// ReadSetting() gives the clear text of a sealed password. A successful save ends in one
// confirmation box and one counted restart; a refused one leaves an error box and no restart.
const char* const Confirmation =
    "Die Einstellungen wurden gespeichert. Velquin macht nun einen Neustart.";

class SettingsDialog : public GuiTest {
protected:
    // Reads the ini file directly, so a sealed password comes back sealed. A name that is not
    // stored gives an empty string, which the tests use to show that nothing was saved.
    std::string Raw(std::string_view name) const {
        return TIniFile(SettingsFile().string()).ReadString(SettingsKey, name);
    }
    // Looks the field up by its object name below settingsForm, so Start() must have made the
    // windows.
    QLineEdit& Edit(const char* name) {
        auto* edit = W().settingsForm->findChild<QLineEdit*>(name);
        EXPECT_TRUE(edit) << name;
        return *edit;
    }
    // Returns nothing because ASSERT_TRUE can only be used in a void function.
    void Open() {
        Main().Einstellungen1->trigger();
        ASSERT_TRUE(W().settingsForm->isVisible());
    }
};

TEST_F(SettingsDialog, ShowsTheStoredValuesAndSavesAllOfThemSealedThenRestarts) {
    Store("web_server_path", "http://shop.example.org/velquin/");
    Store("web_host", "localhost");
    Store("ftp_pass", "ftp-geheim");
    Store("web_proxy_auth", "0");
    // The type is stored as an index into the list: 3 shows "Site" below, and choosing entry 6
    // later stores "6".
    Store("ftp_proxy_type", "3");
    Store("ftp_proxy_port", "2121");
    // A password an earlier release stored in clear.
    TIniFile(SettingsFile().string()).WriteString(SettingsKey, "web_pass", "alt-klar");
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;

    EXPECT_EQ(LogLines(), std::vector<std::string>{"Lade Einstellungen"});
    ASSERT_EQ(s.PageControl->count(), 3);
    EXPECT_EQ(s.PageControl->tabText(0), "WebServices");
    EXPECT_EQ(s.PageControl->tabText(1), "FTPServices");
    EXPECT_EQ(s.PageControl->tabText(2), "Export && Zustellung"); // "&" shown, no mnemonic
    EXPECT_EQ(Edit("edit_serverpath").text(), "http://shop.example.org/velquin/");
    EXPECT_EQ(Edit("edit_host").text(), "localhost");
    EXPECT_EQ(Edit("edit_kennwort").text(), "alt-klar");
    EXPECT_EQ(Edit("edit_ftp_pass").text(), "ftp-geheim");
    EXPECT_EQ(Edit("edit_ftp_proxy_port").text(), "2121");
    EXPECT_EQ(Edit("edit_database").text(), "");
    EXPECT_TRUE(s.radio_nein->isChecked());
    EXPECT_FALSE(s.radio_ja->isChecked());
    EXPECT_EQ(s.combo_ftp_proxy_type->currentText(), "Site");
    for (const char* password :
         {"edit_kennwort", "edit_proxy_kennwort", "edit_ftp_pass", "edit_ftp_proxy_kennwort"}) {
        EXPECT_EQ(Edit(password).echoMode(), QLineEdit::Password) << password;
        // 42 is the character code of "*", so typed passwords appear as asterisks.
        EXPECT_TRUE(Edit(password).styleSheet().contains("password-character: 42"));
    }
    EXPECT_EQ(Edit("edit_host").echoMode(), QLineEdit::Normal);

    // The user changes three values and saves from the second page.
    Edit("edit_host").clear();
    // Sends key events as typing does. Typing adds to what is there, so without the clear() before
    // it the field would hold "localhostdb.example.org".
    QTest::keyClicks(&Edit("edit_host"), "db.example.org");
    QTest::keyClicks(&Edit("edit_proxy_kennwort"), "proxy-pw");
    s.combo_ftp_proxy_type->setCurrentIndex(6);
    // The edits above were made on the first page; saving from the second shows that either button
    // stores the fields of both.
    s.PageControl->setCurrentIndex(1);
    Click(s.button_save_ftp);

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{Confirmation});
    EXPECT_EQ(boxes[0].Type, mtInformation);
    EXPECT_EQ(boxes[0].Buttons, mbOKOnly);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(Raw("web_host"), "db.example.org");
    EXPECT_EQ(Raw("web_proxy_auth"), "0");
    EXPECT_EQ(Raw("ftp_proxy_type"), "6");
    EXPECT_EQ(Raw("web_server_path"), "http://shop.example.org/velquin/");
    // web_pass was stored in clear and not touched by the user, yet the save seals it as well. The
    // sealed text is checked by its prefix only, and ReadSetting() must still return the password.
    for (const auto& [name, clear] : {std::pair{"web_pass", "alt-klar"},
                                      {"web_proxy_pass", "proxy-pw"},
                                      {"ftp_pass", "ftp-geheim"}}) {
        EXPECT_TRUE(Raw(name).starts_with("sealed:")) << name << ": " << Raw(name);
        EXPECT_EQ(ReadSetting(SettingsKey, name), clear);
    }
    // The running instance keeps the values it applied at its start.
    EXPECT_EQ(Main().Workflow.Clients.Gateway.Host, "localhost");
}

TEST_F(SettingsDialog, WithNothingStoredJaIsChosenAndSavingStoresMinusOne) {
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;
    EXPECT_TRUE(s.radio_ja->isChecked());
    // No stored type means no entry is selected, and saving writes that index as it is, "-1".
    EXPECT_EQ(s.combo_ftp_proxy_type->currentIndex(), -1);
    ASSERT_EQ(s.combo_ftp_proxy_type->count(), 7);
    EXPECT_EQ(s.combo_ftp_proxy_type->itemText(1), "HttpProxyWithFtp");
    EXPECT_EQ(s.combo_ftp_proxy_type->itemText(6), "UserSite");
    EXPECT_EQ(s.button_save->text(), "&Speichern");
    EXPECT_EQ(s.button_save_ftp->text(), "&Speichern");
    Click(s.button_save);
    // The default is written out: "ja" was never stored but is saved as "1".
    EXPECT_EQ(Raw("web_proxy_auth"), "1");
    EXPECT_EQ(Raw("ftp_proxy_type"), "-1");
    EXPECT_EQ(Raw("web_pass"), ""); // an empty password stays empty
    EXPECT_EQ(restarts, 1);
    // The column-names box left off writes nothing: the file stays as before it existed.
    EXPECT_FALSE(s.check_column_names->isChecked());
    // Counts the stored names. If the unticked box wrote its setting too, there would be 20.
    EXPECT_EQ(TIniFile(SettingsFile().string()).ReadSection(SettingsKey).size(), 19u);

    // Shown again, the dialog reads the store anew.
    Store("web_proxy_auth", "0");
    // The store is read when the dialog is shown, so it has to be closed before Open() can pick up
    // the new value.
    s.close();
    Open();
    EXPECT_TRUE(s.radio_nein->isChecked());
}

TEST_F(SettingsDialog, TheColumnNamesBoxSavesAndLoads) {
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;
    QCheckBox* box = s.check_column_names;
    EXPECT_EQ(box->text(), QString::fromUtf8("Spaltennamen und Typen \u00fcbernehmen"));
    // In free room of the first page: inside the window, clear of the groups and the button.
    EXPECT_EQ(box->parentWidget(), s.button_save->parentWidget());
    // Only siblings are compared: a widget's geometry is relative to its parent, so the rectangles
    // of nested widgets could not be set against the box's.
    for (QWidget* other : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != box) {
            EXPECT_FALSE(box->geometry().intersects(other->geometry())) << other;
        }
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry()));
    // Narrower than its size hint, the box would cut off its text.
    EXPECT_GE(box->width(), box->sizeHint().width());

    // Aims near the left edge at half height, where the tick mark sits, so the mouse has to reach
    // the box itself.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    Click(s.button_save);
    EXPECT_EQ(Raw("column_names"), "1");
    s.close();
    Open();
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    Click(s.button_save_ftp);
    // Once the setting has been stored, unticking writes "0"; only a box that was never stored
    // leaves the file without the name.
    EXPECT_EQ(Raw("column_names"), "0");
    // Changed behind the open dialog; the box follows only after closing and opening again.
    Store("column_names", "1");
    s.close();
    Open();
    EXPECT_TRUE(box->isChecked());
}

// The third page is made from the settings table: every setting without a
// place on the first two has its field there, of its kind, and a row added to
// a table shows up without dialog code of its own.
TEST_F(SettingsDialog, TheThirdPageIsMadeFromTheSettingsTable) {
    Store("web_timeout", "30");
    Store("csv_encoding", "ansi");
    Store("json_lines", "1");
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;
    for (const TSettingRow& row : SettingTable()) {
        // A row with a Field value has its place on the first two pages and is skipped here.
        if (row.Field != TSettingField::None) continue;
        const std::string name(row.Name);
        // The kind decides which map holds the widget: Bool in Checks, Choice in Lists, and the
        // remaining kinds in Edits.
        const bool found = row.Kind == TSettingKind::Bool     ? s.Checks.contains(name)
                           : row.Kind == TSettingKind::Choice ? s.Lists.contains(name)
                                                              : s.Edits.contains(name);
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(s.Edits.at("web_timeout")->text(), "30");
    EXPECT_EQ(s.Edits.at("smtp_pass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.Lists.at("csv_encoding")->currentText(), "ansi");
    EXPECT_EQ(s.Lists.at("web_method")->currentText(), "POST"); // empty: the default
    EXPECT_TRUE(s.Checks.at("json_lines")->isChecked());
    EXPECT_FALSE(s.Checks.at("multiple_runs")->isChecked());
    // The tooltip is made of the setting's name, the allowed values and what an empty field means,
    // here 600.
    EXPECT_EQ(gui::FromQt(s.Edits.at("web_timeout")->toolTip()),
              "web_timeout: eine ganze Zahl von Sekunden ab 0 (0: ohne Grenze); leer bedeutet 600");

    // A wrong value is refused with what is allowed, before anything is saved.
    s.PageControl->setCurrentIndex(2);
    s.Edits.at("web_timeout")->setText("zehn");
    // Ticked together with the wrong number to show that a save is all or nothing: multiple_runs
    // is valid but stays unwritten while web_timeout is refused.
    s.Checks.at("multiple_runs")->setChecked(true);
    Click(s.button_save_more);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_TRUE(boxes[0].Text.starts_with("Ungültiger Wert für web_timeout: 'zehn'"_cp1252))
        << boxes[0].Text;
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(Raw("multiple_runs"), "");
    // Only the number is corrected. The tick survived the refusal, so the second save stores both.
    s.Edits.at("web_timeout")->setText("45");
    Click(s.button_save_more);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(Raw("web_timeout"), "45");
    EXPECT_EQ(Raw("multiple_runs"), "1");

    static constexpr TSettingChoice Papers[] = {{"a4", "A4"}, {"letter", "Letter"}};
    static constexpr TSettingRow Added[] = {
        {"pdf_paper", TSettingKind::Choice, "PDF-Papier:", "a4", Papers},
        {"web_host", TSettingKind::Text, "Host:", {}, {}, TSettingField::Always}, // has its place
    };
    // Builds a page from a table of the test's own. pdf_paper has no Field and gets a list with
    // its two choices, also entered in Lists; web_host has one and is left out.
    QWidget* page = s.SettingsPage(Added);
    auto* paper = page->findChild<QComboBox*>("pdf_paper");
    ASSERT_TRUE(paper);
    EXPECT_EQ(s.Lists.at("pdf_paper"), paper);
    EXPECT_EQ(paper->count(), 2);
    EXPECT_EQ(page->findChild<QWidget*>("web_host"), nullptr);
    delete page;
}

// While the result comes over HTTP the FTP settings are greyed, on both pages,
// and follow the list at once.
TEST_F(SettingsDialog, ResultOverHttpGreysTheFtpSettings) {
    Store("result_transfer", "http");
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;
    // Returns the names whose state is wrong, so an empty list means success and a failure prints
    // the culprits. With ftp false, "ftp_pass" must be disabled and "web_timeout" enabled; with
    // ftp true both must be enabled.
    auto enabled = [&s](bool ftp) {
        std::vector<std::string> wrong;
        for (const auto& [name, field] : s.Edits)
            if (field->isEnabled() != (!name.starts_with("ftp_") || ftp)) wrong.push_back(name);
        // The "r" stands for result_transfer, which must stay enabled in both states, or the user
        // could not switch back to FTP. ftp_proxy_type follows ftp.
        for (const char* name : {"ftp_proxy_type", "result_transfer"})
            if (s.Lists.at(name)->isEnabled() != (name[0] == 'r' || ftp)) wrong.emplace_back(name);
        if (s.button_test_ftp->isEnabled() != ftp) wrong.emplace_back("button_test_ftp");
        return wrong;
    };
    EXPECT_EQ(enabled(false), std::vector<std::string>{});
    EXPECT_FALSE(Edit("edit_ftp_host").isEnabled());
    // Entry 0 is the transfer over FTP. Nothing is saved here; the change of the list alone
    // enables the fields.
    s.Lists.at("result_transfer")->setCurrentIndex(0);
    EXPECT_EQ(enabled(true), std::vector<std::string>{});
}

// "Verbindung testen" tries the values as typed, not yet saved, and shows
// what a run would say.
TEST_F(SettingsDialog, ConnectionTestsUseTheTypedValuesAndSayWhatTheyFound) {
    // Answers as the gateway would for one column and one record, the counts the first message
    // repeats.
    FakeHttpServer gateway(FakeHttpServer::Ok("1,1,exportcsv-0123456789abcdef0123456789abcdef.csv"));
    Start();
    Open();
    gui::TsettingsForm& s = *W().settingsForm;
    Edit("edit_serverpath").setText(QString::fromStdString(gateway.url()));
    // Port 1 on loopback, where no server is expected, so the connection is refused at once and
    // needs no network.
    Edit("edit_ftp_host").setText("127.0.0.1:1");
    s.Edits.at("smtp_server")->clear();
    Click(s.button_test_web);
    Click(s.button_test_ftp);
    Click(s.button_test_smtp);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Type, mtInformation);
    EXPECT_EQ(boxes[0].Text,
              "Das Gateway und die Datenbank antworten: SELECT 1 ergab 1 Spalte, 1 Datensatz.");
    EXPECT_NE(gateway.request().find("state=1&tables=DUAL"), std::string::npos)
        << gateway.request();
    EXPECT_EQ(boxes[1].Type, mtError);
    EXPECT_EQ(boxes[1].Text,
              "Verbindung zu 127.0.0.1:1 abgelehnt – FTP-Host in den Einstellungen prüfen"_cp1252);
    EXPECT_EQ(boxes[2].Text, "Die Einstellung smtp_server (SMTP-Server) fehlt");
    EXPECT_EQ(Raw("web_server_path"), "") << "nothing was saved";
    EXPECT_EQ(restarts, 0);
}

TEST_F(SettingsDialog, ARefusedWriteShowsTheErrorAndNeitherConfirmsNorRestarts) {
    Start();
    Open();
    // From now on the configuration folder cannot be made, not even by root.
    WriteFile(dir / "plain", "");
    // Switched only after the dialog is open: loading still used the good folder, and only the
    // save fails.
    SetConfigDirectory(dir.path() / "plain" / "config");
    Click(W().settingsForm->button_save);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(boxes[0].Caption, "Fehler");
    EXPECT_NE(boxes[0].Text.find("kann nicht geschrieben werden"), std::string::npos)
        << boxes[0].Text;
    EXPECT_EQ(restarts, 0);
    // The dialog stays open after the failure, so the typed values are not lost.
    EXPECT_TRUE(W().settingsForm->isVisible());
}

} // namespace
