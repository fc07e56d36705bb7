// Start-up: the splash window, the six windows in their order, the first show.

#include "GuiFixture.h"
#include "app/core/Version.h"
#include "platform/Cp1252Literal.h"

#include <QApplication>
#include <QLabel>

using namespace velquin;
using namespace velquin::test;
using namespace std::chrono_literals;

namespace {

// Checks the program's start from the splash window to the filled main window. This test calls
// StartUp() itself with hooks that note each window as it is made and the pause that is asked for,
// then compares the windows' captions, sizes and flags. The other two write the statement file and
// the settings before Start(), because the first show reads them. They check what reaches the
// lists and the clients, and what is left out when a setting cannot be converted.
TEST_F(GuiTest, TheSplashStaysForTheWholePauseAndTheSixWindowsFollowInOrder) {
    std::vector<std::string> made;
    // A QPointer becomes null when its widget is deleted, so the later check holds whether the
    // splash window was destroyed or only hidden.
    QPointer<QWidget> splash;
    bool splashAloneDuringPause = false;
    std::vector<std::chrono::milliseconds> pauses;
    gui::TStartupHooks hooks;
    hooks.Created = [&](QWidget* w) {
        // The first window reported is taken as the splash; the order check on made confirms that
        // it is.
        if (!splash) splash = w;
        made.push_back(w->metaObject()->className());
    };
    // Only notes the time and does not wait, so the test runs without the delay. The splash has to
    // be examined here, while it is up; made.size() == 1 shows that no other window was made
    // before the pause.
    hooks.Pause = [&](std::chrono::milliseconds time) {
        pauses.push_back(time);
        splashAloneDuringPause = splash && splash->isVisible() && made.size() == 1 &&
                                 (splash->windowFlags() & Qt::WindowStaysOnTopHint) &&
                                 (splash->windowFlags() & Qt::FramelessWindowHint);
    };
    windows = gui::StartUp(hooks);

    EXPECT_EQ(made,
              (std::vector<std::string>{"velquin::gui::TSplashForm", "velquin::gui::TForm1",
                                        "velquin::gui::TStatus", "velquin::gui::TprocessForm",
                                        "velquin::gui::TsettingsForm", "velquin::gui::TQueryEdit",
                                        "velquin::gui::TNewStateDialog",
                                        // added after the six
                                        "velquin::gui::TRunHistory",
                                        "velquin::gui::TSchedules"}));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{1500ms});
    EXPECT_TRUE(splashAloneDuringPause);
    EXPECT_TRUE(!splash || !splash->isVisible()) << "the splash window is still up";
    EXPECT_EQ(QApplication::applicationName(), "Velquin");

    // Only the main window is showing; every window has its caption, size and look.
    const struct {
        QWidget* window;
        const char* caption;
        QSize size;
        bool tool;
        bool onTop;
    } expected[] = {
        {W().Form1.get(), "Velquin", {351, 150}, false, false},
        {W().Status.get(), "", {400, 200}, true, false},
        // The status line and "Abbrechen" below the picture's 198 x 214.
        {W().processForm.get(), "Processing - Bitte warten...", {198, 268}, true, true},
        {W().settingsForm.get(), "Einstellungen", {476, 315}, true, false},
        {W().QueryEdit.get(), "mySQL - Statement Editor", {488, 400}, true, false},
        {W().NewStateDialog.get(), "Name des neuen Statements", {233, 57}, true, true},
    };
    for (const auto& e : expected) {
        const std::string name = e.window->objectName().toStdString();
        EXPECT_EQ(e.window->isVisible(), e.window == W().Form1.get()) << name;
        EXPECT_EQ(gui::FromQt(e.window->windowTitle()), e.caption) << name;
        EXPECT_EQ(e.window->size(), e.size) << name;
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        EXPECT_EQ(e.window->minimumSize(), e.window->maximumSize()) << name << " is sizeable";
        const Qt::WindowFlags flags = e.window->windowFlags();
        // The type has to be masked out and compared as a whole: Qt::Tool shares bits with
        // Qt::Dialog and Qt::Popup, so a plain "&" would also be true for an ordinary dialog.
        EXPECT_EQ((flags & Qt::WindowType_Mask) == Qt::Tool, e.tool) << name;
        EXPECT_EQ(bool(flags & Qt::WindowStaysOnTopHint), e.onTop) << name;
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << name;
    }
}

TEST_F(GuiTest, TheFirstShowFillsTheListsWithNothingSelectedAndAppliesTheSettings) {
    // The keys 0, 2 and 3 have a gap, so a name's place in the list is not its key: Artikel has
    // key 2 but position 1.
    WriteStatements("[NAMES]\r\n0=Kunden\r\n2=Artikel\r\n3=Bestellungen\r\n"
                    "[SELECT]\r\n0=*\r\n[FROM]\r\n0=kunden\r\n");
    Store("web_server_path", "http://shop.example.org/velquin/");
    Store("web_pass", "geheim");
    Store("ftp_proxy_port", "2121");
    Store("ftp_proxy_type", "3");
    Start();
    gui::TForm1& m = Main();
    // The names, without the key the file stores them under.
    EXPECT_EQ(Items(*m.importBox),
              (std::vector<std::string>{"Kunden", "Artikel", "Bestellungen"}));
    // -1 means no entry is selected, which goes with StatementChosen and FormatChosen being false
    // below.
    EXPECT_EQ(m.importBox->currentIndex(), -1);
    EXPECT_EQ(m.importBox->currentText(), "");
    ASSERT_EQ(m.exportBox->count(), 22);
    EXPECT_EQ(gui::FromQt(m.exportBox->itemText(0)), "Acrobat (.pdf)");
    EXPECT_EQ(gui::FromQt(m.exportBox->itemText(3)), "LDAP (.ldif)");
    EXPECT_EQ(gui::FromQt(m.exportBox->itemText(18)), "Zwischenablage");
    EXPECT_EQ(gui::FromQt(m.exportBox->itemText(19)), "MS Excel 2007+ (.xlsx)");
    EXPECT_EQ(gui::FromQt(m.exportBox->itemText(21)), "JSON (.json)");
    EXPECT_EQ(m.exportBox->currentIndex(), -1);
    EXPECT_EQ(m.VersionText, kVersionText);
    EXPECT_EQ(m.Label_Version->text(), "Velquin Version 1.0");
    EXPECT_FALSE(m.Workflow.StatementChosen);
    EXPECT_FALSE(m.Workflow.FormatChosen);
    EXPECT_FALSE(W().Progress.State().ProgressMayClose);
    EXPECT_EQ(m.Workflow.Clients.Gateway.ServerPath, "http://shop.example.org/velquin/");
    EXPECT_EQ(m.Workflow.Clients.Gateway.Password, "geheim");
    // Stored as the text "2121" and converted to a number when applied; the type "3" likewise
    // becomes fpcmSite.
    EXPECT_EQ(m.Workflow.Clients.Ftp.ProxyPort, 2121);
    EXPECT_EQ(m.Workflow.Clients.Ftp.ProxyType, fpcmSite);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(GuiTest, AnErrorAtTheFirstShowGoesToTheErrorBoxAndSkipsTheRest) {
    WriteStatements("[NAMES]\r\n0=Kunden\r\n");
    Store("web_host", "db.example.org");
    // Not a whole number, so its conversion fails. The three settings show where applying stops:
    // web_host comes before the port and is applied, ftp_server comes after it and is not.
    Store("web_proxy_port", "80a");
    Store("ftp_server", "ftp.example.org");
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, "Fehler");
    EXPECT_EQ(boxes[0].Type, mtError);
    EXPECT_EQ(boxes[0].Text, "'80a' ist kein gültiger Integerwert"_cp1252);
    EXPECT_EQ(Main().Workflow.Clients.Gateway.Host, "db.example.org");
    EXPECT_EQ(Main().Workflow.Clients.Ftp.Host, ""); // after the bad port: not applied
    // The error concerns the settings only; the list of statements is filled all the same.
    EXPECT_EQ(Items(*Main().importBox), std::vector<std::string>{"Kunden"});
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(W().NewStateDialog); // the start went on
}

} // namespace
