// Runs that fail: the log line, the progress window shown and closed again,
// the inputs left enabled. While a run blocks, the windows refuse to close.

#include "GuiFixture.h"
#include "app/core/ClientSettings.h"
#include "app/core/Curl.h"
#include "app/gui/Controls.h"
#include "support/FakeHttpServer.h"

using namespace velquin;
using namespace velquin::test;

namespace {

class FailingRun : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        WriteStatements("[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=*\r\n[FROM]\r\n0=kunden\r\n");
    }
    // Starts Velquin, picks the statement and the text format and clicks.
    void StartAndRun() {
        Start();
        Pick(*Main().importBox, 0);
        Pick(*Main().exportBox, 16);
        progress = std::make_unique<ShowRecorder>(W().processForm.get());
        Click(Main().button_eye);
    }
    void ExpectEndedCleanly() {
        EXPECT_EQ(progress->Events, (std::vector<std::string>{"show", "hide"}));
        EXPECT_FALSE(W().processForm->isVisible());
        EXPECT_TRUE(W().Progress.State().ProgressMayClose);
        EXPECT_TRUE(Main().importBox->isEnabled());
        EXPECT_TRUE(Main().exportBox->isEnabled());
        EXPECT_TRUE(Main().button_eye->isEnabled());
        EXPECT_TRUE(boxes.empty()) << "a run reports in the log book only";
        EXPECT_FALSE(W().Running());
    }
    std::unique_ptr<ShowRecorder> progress;
};

TEST_F(FailingRun, AFailureAnswerOfTheGatewayEndsTheRunWithItsLine) {
    FakeHttpServer gateway(FakeHttpServer::Ok("failed mysql"));
    Store("web_server_path", gateway.url());
    StartAndRun();
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Fehler: Falsches Statement."});
    ExpectEndedCleanly();
    EXPECT_NE(gateway.request().find("&state=%2A&tables=kunden"), std::string::npos)
        << gateway.request();
}

TEST_F(FailingRun, AFailedDownloadEndsTheRunAfterTheFtpLine) {
    FakeHttpServer gateway(FakeHttpServer::Ok("2,3"));
    Store("web_server_path", gateway.url());
    Store("ftp_server", "127.0.0.1:1");
    StartAndRun();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Lese mySQL ergebnis.");
    EXPECT_EQ(lines[1], "Verbinde mit FTP");
    EXPECT_TRUE(lines[2].starts_with("Fehler: ")) << lines[2];
    ExpectEndedCleanly();
    EXPECT_FALSE(std::filesystem::exists("export/Export.TXT"));
}

// The main window's status line points to the log book after a failure,
// from the run's end until the next run starts; the text fits the line.
TEST_F(FailingRun, AFailedRunPointsToTheLogBookUntilTheNextRun) {
    const std::string pointer = "Fehler \x96 siehe LogBuch (Strg+L)";
    FakeHttpServer first(FakeHttpServer::Ok("failed mysql"));
    Store("web_server_path", first.url());
    StartAndRun();
    QLabel& status = *Main().Label_Version;
    EXPECT_EQ(gui::FromQt(status.text()), pointer);
    EXPECT_LE(status.fontMetrics().horizontalAdvance(status.text()), status.width());
    ExpectEndedCleanly();

    FakeHttpServer second(FakeHttpServer::Ok("failed connect"), std::chrono::milliseconds(300));
    Store("web_server_path", second.url());
    ApplySettings(Main().Workflow.Clients); // as after the restart that saving the settings makes
    std::vector<std::string> whileRunning;
    TTransferHook paint = SetTransferProgressHook({});
    SetTransferProgressHook([&] {
        whileRunning.push_back(gui::FromQt(status.text()));
        paint();
    });
    Click(Main().button_eye);
    SetTransferProgressHook(paint);
    ASSERT_FALSE(whileRunning.empty());
    EXPECT_EQ(whileRunning.front(), "Velquin Version 1.0");
    EXPECT_EQ(gui::FromQt(status.text()), pointer);
    EXPECT_TRUE(boxes.empty());
}

// While the gateway keeps the run waiting, the windows are repainted, but a
// request of the window system to close them is refused.
TEST_F(FailingRun, WhileTheRunWaitsWindowsRepaintButDoNotClose) {
    FakeHttpServer gateway(FakeHttpServer::Ok("failed connect"), std::chrono::milliseconds(800));
    Store("web_server_path", gateway.url());
    Start();
    Pick(*Main().importBox, 0);
    Pick(*Main().exportBox, 16);
    gui::ShowWindow(W().settingsForm.get());
    ShowRecorder settings(W().settingsForm.get());

    int pumps = 0;
    bool closeRefused = false;
    TTransferHook paint = SetTransferProgressHook({});
    SetTransferProgressHook([&] {
        if (pumps++ == 0) {
            W().settingsForm->update();
            closeRefused = !CloseByUser(W().settingsForm.get());
        }
        paint();
    });
    Click(Main().button_eye);
    SetTransferProgressHook(paint);

    EXPECT_GT(pumps, 0);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(W().settingsForm->isVisible());
    EXPECT_GT(settings.PaintsWhileShown, 0) << "no repaint while the request was waiting";
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{
                  "Fehler: Es konnte keine Verbindung zum mySQL Server aufgebaut werden."});
    // After the run the same request closes the window.
    W().settingsForm->close();
    EXPECT_FALSE(W().settingsForm->isVisible());
}

} // namespace
