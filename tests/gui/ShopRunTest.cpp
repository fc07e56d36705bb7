// A whole run from the click on the run picture against the shop stack:
// MariaDB, the gateway on PHP's web server and an FTP server on loopback.

#include "GuiFixture.h"
#include "app/core/Curl.h"
#include "e2e/ShopStackEnv.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

#include <QLineEdit>
#include <QPushButton>

using namespace velquin;
using namespace velquin::test;

namespace {

TEST_F(GuiTest, AClickRunsTheStatementAndExportsTheResult) {
    ASSERT_FALSE(StackValue("HTTP_PORT").empty())
        << "the shop stack is not running: its fixture (scripts/shop-stack) failed to start; "
           "see the shop_stack_start test's output";
    WriteStackSettings();
    const std::string select = "kundennr, vorname, nachname, ort";
    const std::string from = "kunden WHERE kundennr <= 40 ORDER BY kundennr";
    WriteStatements("[NAMES]\r\n0=Artikel\r\n1=Kunden\r\n[SELECT]\r\n0=*\r\n1=" + select +
                    "\r\n[FROM]\r\n0=artikel\r\n1=" + from + "\r\n");
    Start();
    gui::TForm1& m = Main();
    Pick(*m.importBox, 1);
    Pick(*m.exportBox, 16); // Text (.txt)

    ShowRecorder progress(W().processForm.get());
    int transferSteps = 0;
    TTransferHook paint = SetTransferProgressHook({});
    ASSERT_TRUE(paint) << "the windows do not repaint during transfers";
    SetTransferProgressHook([&] {
        ++transferSteps;
        paint();
    });
    Click(m.button_eye);
    SetTransferProgressHook(paint);

    EXPECT_EQ(progress.Events, (std::vector<std::string>{"show", "hide"}));
    EXPECT_GT(progress.PaintsWhileShown, 40) << "the load and the export paint each step";
    EXPECT_GT(transferSteps, 0);
    EXPECT_FALSE(m.importBox->isEnabled());
    EXPECT_FALSE(m.exportBox->isEnabled());
    EXPECT_FALSE(m.button_eye->isEnabled());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Lese mySQL ergebnis.", "Verbinde mit FTP"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Der Datenexport in die Datei export/Export.TXT "
                                                   "wurde erfolgreich beendet."});
    EXPECT_EQ(m.Workflow.RecordCount, 40);
    EXPECT_EQ(m.Workflow.LoadedRecords, 40);
    EXPECT_EQ(W().processForm->Process_Label->text(), "40 - 40");
    const std::string file = ReadFile("export/Export.TXT");
    EXPECT_EQ(file, DatabaseLines("SELECT " + select + " FROM " + from).Text());
    EXPECT_TRUE(file.starts_with("1\tK\xE4the\tSch\xE4"
                                 "fer\tK\xF6ln\r\n"))
        << file.substr(0, 60);

    // The inputs stay disabled: the next query needs a new start.
    Click(m.button_eye);
    EXPECT_EQ(LogLines().size(), 2u);
}

} // namespace

namespace {

// "Verbindung testen" of the settings dialog against the real gateway,
// database and FTP server: SELECT 1 answers, the FTP folder is listed, and a
// wrong FTP password is said with the setting to check.
TEST_F(GuiTest, TheSettingsDialogsConnectionTestsReachTheShop) {
    ASSERT_FALSE(StackValue("HTTP_PORT").empty()) << "the shop stack is not running";
    WriteStackSettings();
    Start();
    Main().Einstellungen1->trigger();
    gui::TsettingsForm& s = *W().settingsForm;
    Click(s.button_test_web);
    Click(s.button_test_ftp);
    s.Edits.at("ftp_pass")->setText("falsch");
    Click(s.button_test_ftp);
    ASSERT_EQ(boxes.size(), 3u) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(boxes[0].Type, mtInformation) << boxes[0].Text;
    EXPECT_EQ(boxes[0].Text,
              "Das Gateway und die Datenbank antworten: SELECT 1 ergab 1 Spalte, 1 Datensatz.");
    EXPECT_EQ(boxes[1].Type, mtInformation) << boxes[1].Text;
    EXPECT_TRUE(boxes[1].Text.starts_with("Die FTP-Anmeldung an ")) << boxes[1].Text;
    EXPECT_EQ(boxes[2].Type, mtError);
    EXPECT_TRUE(boxes[2].Text.starts_with("Anmeldung abgelehnt")) << boxes[2].Text;
    EXPECT_TRUE(boxes[2].Text.ends_with("FTP-Login in den Einstellungen prüfen"_cp1252))
        << boxes[2].Text;
}

} // namespace
