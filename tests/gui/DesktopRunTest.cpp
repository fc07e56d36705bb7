// Desktop runs against a fake gateway and FTP server: the folders checked
// before the server is asked, the run log and its history window, another run
// without a restart, and the progress window's status line and cancel.

#include "GuiFixture.h"
#include "app/core/ClientSettings.h"
#include "app/core/Curl.h"
#include "app/core/RunLog.h"
#include "app/gui/historyframe.h"
#include "platform/Cp1252Literal.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptServer.h"
#include "support/Webhook.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <qpa/qwindowsysteminterface.h>
#include <sstream>

using namespace velquin;
using namespace velquin::test;

namespace {

// The desktop's opener, recording what it was asked to open.
class OpenedShell : public IShell {
public:
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    std::vector<std::string> opened;
};

// A click as the window system delivers it: queued, not sent at once.
void QueueClick(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, window->mapToGlobal(at),
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
}

class DesktopRun : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        WriteStatements("[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=*\r\n[FROM]\r\n0=kunden\r\n");
    }
    // A gateway announcing `rows` rows of two fields and an FTP server
    // serving them; the settings point to both (applied again, as after the
    // restart that saving the settings makes).
    struct Shop {
        Shop(const std::filesystem::path& dir, int rows,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0))
            : gateway(FakeHttpServer::Ok("2," + std::to_string(rows)), delay),
              ftp(Serve(dir, rows)) {}
        static std::string Serve(const std::filesystem::path& dir, int rows) {
            std::string csv;
            for (int i = 1; i <= rows; ++i)
                csv += "\"" + std::to_string(i) + "\",\"x\"\r\n";
            const std::filesystem::path served = dir / ("result" + std::to_string(rows) + ".csv");
            WriteFile(served, csv);
            return "/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/e2e/fake_ftpd.py ok " +
                   served.string();
        }
        FakeHttpServer gateway;
        ScriptServer ftp;
    };
    void UseShop(const Shop& shop) {
        ASSERT_NE(shop.ftp.port, 0) << "the fake FTP server did not start";
        Store("web_server_path", shop.gateway.url());
        Store("ftp_server", "127.0.0.1:" + std::to_string(shop.ftp.port));
        if (windows) ApplySettings(Main().Workflow.Clients);
    }
    void StartAndPick() {
        Start();
        Pick(*Main().importBox, 0);
        Pick(*Main().exportBox, 16); // text
    }
    std::vector<std::string> RunLogFields(size_t line) const {
        const std::vector<std::string> lines = ReadRunLog();
        std::vector<std::string> fields;
        if (line >= lines.size()) return fields;
        std::stringstream in(lines[line]);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        return fields;
    }
    const std::string exported = (std::filesystem::current_path() / "export/Export.TXT").string();
    const std::string success =
        "Der Datenexport in die Datei export/Export.TXT wurde erfolgreich beendet.";
};

// Like the command line, the desktop checks import/ and export/ before it asks
// the server, and makes them when the user says so.
TEST_F(DesktopRun, MissingFoldersAreOfferedBeforeTheServerIsAsked) {
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::remove_all("import");
    std::filesystem::remove_all("export");
    {
        FakeHttpServer untouched(FakeHttpServer::Ok("2,1"));
        Store("web_server_path", untouched.url());
        StartAndPick();
        answers = {mrNo};
        Click(Main().button_eye);
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{"Die Ordner import und export fehlen in " + here +
                                           ". Sollen sie jetzt angelegt werden?"});
        EXPECT_EQ(boxes.at(0).Buttons, mbYesNo);
        EXPECT_EQ(LogLines(),
                  std::vector<std::string>{"Fehler: Ordner import und export fehlen in " + here});
        EXPECT_FALSE(std::filesystem::exists("import"));
        EXPECT_EQ(gui::FromQt(Main().Label_Version->text()),
                  "Fehler – siehe LogBuch (Strg+L)"_cp1252);
        EXPECT_TRUE(ReadRunLog().empty()) << "no run was made";
    }
    EXPECT_TRUE(std::filesystem::create_directory("import"));
    Shop shop(dir.path(), 3);
    UseShop(shop);
    boxes.clear();
    answers = {mrYes};
    Click(Main().button_eye);
    ASSERT_EQ(BoxTexts(), (std::vector<std::string>{"Der Ordner export fehlt in " + here +
                                                        ". Soll er jetzt angelegt werden?",
                                                    success}));
    EXPECT_EQ(ReadFile("export/Export.TXT").substr(0, 5), "1\tx\r\n");
    EXPECT_NE(shop.gateway.request().find("state=%2A"), std::string::npos);
}

// A desktop run leaves its line in the run log like a command-line run; the
// history shows the runs, newest first, and opens a run's file or folder.
TEST_F(DesktopRun, RunsGoToTheRunLogAndTheHistoryOpensTheirFiles) {
    auto shell = std::make_shared<OpenedShell>();
    const auto oldShell = SetShell(shell);
    {
        Shop shop(dir.path(), 3);
        UseShop(shop);
        StartAndPick();
        Click(Main().button_eye);
    }
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{success});
    FakeHttpServer failing(FakeHttpServer::Ok("failed mysql"));
    Store("web_server_path", failing.url());
    ApplySettings(Main().Workflow.Clients);
    // Without "mehrere Läufe" a finished run leaves the inputs disabled; the
    // next run is started as after a restart.
    EXPECT_FALSE(Main().button_eye->isEnabled());
    Main().button_eye->setEnabled(true);
    Click(Main().button_eye);

    const std::vector<std::string> ok = RunLogFields(0), failed = RunLogFields(1);
    ASSERT_EQ(ok.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(ok.begin() + 1, ok.end()),
              (std::vector<std::string>{"Kunden", "txt", "3", exported, "OK"}));
    ASSERT_EQ(failed.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(failed.begin() + 1, failed.end()),
        (std::vector<std::string>{"Kunden", "txt", "0", exported, "Fehler: Falsches Statement."}));

    const QList<QAction*> items = Main().PopupMenu->actions();
    ASSERT_TRUE(items.contains(Main().Verlauf1));
    EXPECT_EQ(Main().Verlauf1->text(), "Verlauf");
    Main().Verlauf1->trigger();
    gui::TRunHistory& h = *W().RunHistory;
    ASSERT_TRUE(h.isVisible());
    ASSERT_EQ(h.RunTable->rowCount(), 2);
    std::vector<std::string> titles, newest;
    for (int c = 0; c < h.RunTable->columnCount(); ++c) {
        titles.push_back(gui::FromQt(h.RunTable->horizontalHeaderItem(c)->text()));
        newest.push_back(gui::FromQt(h.RunTable->item(0, c)->text()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Zeit", "Statement", "Format", "Parameter",
                                                "Datensätze"_cp1252, "Datei", "Ergebnis"}));
    EXPECT_EQ(newest[0], failed[0]);
    EXPECT_EQ(std::vector<std::string>(newest.begin() + 1, newest.end()),
              (std::vector<std::string>{"Kunden", "txt", "", "0", exported,
                                        "Fehler: Falsches Statement."}));
    EXPECT_EQ(gui::FromQt(h.RunTable->item(0, 6)->toolTip()), "Fehler: Falsches Statement.");

    h.RunTable->selectRow(1);
    Click(h.button_open_file);
    Click(h.button_open_folder);
    EXPECT_EQ(shell->opened,
              (std::vector<std::string>{exported,
                                        std::filesystem::path(exported).parent_path().string()}));
    // A file that is gone is said, not handed to the opener.
    std::filesystem::remove(exported);
    boxes.clear();
    Click(h.button_open_file);
    EXPECT_EQ(shell->opened.size(), 2u);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Die Datei " + exported + " gibt es nicht (mehr)."});
    SetShell(oldShell);
}

// The delivery settings act on a desktop run as on a command-line run: the
// file packed, a result without records left out, and the webhook told.
TEST_F(DesktopRun, TheDeliverySettingsActOnADesktopRun) {
    Webhook hook(200);
    ASSERT_NE(hook.port, 0);
    Store("compress", "gzip");
    Store("notify_url", hook.Url());
    Store("notify_on", "immer");
    {
        Shop shop(dir.path(), 2);
        UseShop(shop);
        StartAndPick();
        Click(Main().button_eye);
    }
    EXPECT_FALSE(std::filesystem::exists("export/Export.TXT"));
    const ShellResult unpacked = RunShell("/usr/bin/python3 -c 'import gzip, sys; "
                                          "sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())' "
                                          "export/Export.TXT.gz");
    EXPECT_EQ(unpacked.out, "1\tx\r\n2\tx\r\n");

    Store("compress", "");
    Store("skip_empty", "1");
    {
        Shop shop(dir.path(), 0);
        UseShop(shop);
        Main().button_eye->setEnabled(true);
        Click(Main().button_eye);
    }
    EXPECT_FALSE(std::filesystem::exists("export/Export.TXT"));
    EXPECT_EQ(RunLogFields(1).back(), "leer: keine Datei");
    const std::string notices = hook.Notices();
    EXPECT_NE(notices.find("\"result\": \"ok\", \"rows\": 2, \"statement\": \"Kunden\""),
              std::string::npos)
        << notices;
    EXPECT_NE(notices.find("\"result\": \"leer\", \"rows\": 0"), std::string::npos) << notices;
}

// With "mehrere Läufe" a finished run leaves the lists and the eye enabled,
// and the next run exports its own rows from a fresh table.
TEST_F(DesktopRun, WithMultipleRunsTheNextRunNeedsNoRestart) {
    Store("multiple_runs", "1");
    {
        Shop shop(dir.path(), 3);
        UseShop(shop);
        StartAndPick();
        Click(Main().button_eye);
    }
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{success});
    for (QWidget* input :
         {static_cast<QWidget*>(Main().importBox), static_cast<QWidget*>(Main().exportBox),
          static_cast<QWidget*>(Main().button_eye)})
        EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString();
    Shop second(dir.path(), 2);
    UseShop(second);
    Click(Main().button_eye);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{success, success}));
    EXPECT_EQ(Main().Workflow.LoadedRecords, 2);
    EXPECT_EQ(ReadFile("export/Export.TXT").find("3    x"), std::string::npos)
        << "rows of the first run";
    EXPECT_EQ(ReadRunLog().size(), 2u);
}

// The status line says what the run waits for; "Abbrechen", clicked as the
// window system delivers clicks, ends the run the way SIGINT ends one on the
// command line: no export file, the earlier one unchanged, "abgebrochen" in
// the run log.
TEST_F(DesktopRun, TheProgressWindowSaysWhatItWaitsForAndCancels) {
    WriteFile("export/Export.TXT", "earlier");
    Shop shop(dir.path(), 3000, std::chrono::milliseconds(300));
    UseShop(shop);
    StartAndPick();
    gui::TprocessForm& p = *W().processForm;
    EXPECT_EQ(p.button_cancel->text(), "Abbrechen");
    EXPECT_EQ(p.size(), QSize(198, 268));
    EXPECT_EQ(p.ProcessImage_Background->geometry(), QRect(0, 0, 198, 214));

    std::vector<std::string> statuses; // the texts shown, each once
    bool clicked = false;
    W().Progress.OnLabelChanged = [&, show = W().Progress.OnLabelChanged] {
        show();
        const std::string status = gui::FromQt(p.Process_Status->text());
        if (!status.empty() && (statuses.empty() || statuses.back() != status))
            statuses.push_back(status);
        if (!clicked && Main().Workflow.LoadedRecords > 100) {
            clicked = true;
            QueueClick(p.button_cancel);
        }
    };
    Click(Main().button_eye);
    ASSERT_TRUE(clicked);
    // Waiting, downloading, loading, in this order, and then cancelling.
    ASSERT_GE(statuses.size(), 4u) << testing::PrintToString(statuses);
    EXPECT_EQ(statuses.front(), "Warte auf den Server … 0 s"_cp1252);
    std::vector<std::string> phases;
    for (const std::string& status : statuses) {
        const std::string phase = status.substr(0, status.find(" …"_cp1252));
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"Warte auf den Server", "Lade vom Server", "Lade",
                                                "Breche ab"}));
    EXPECT_LT(Main().Workflow.LoadedRecords, 3000);
    EXPECT_EQ(LogLines().back(), "Fehler: Abgebrochen");
    EXPECT_EQ(ReadFile("export/Export.TXT"), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("export"),
                            std::filesystem::directory_iterator{}),
              1)
        << "a temporary file stayed";
    EXPECT_EQ(RunLogFields(0).back(), "abgebrochen");
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(BoxTexts());
}

} // namespace
