// A run over many records keeps answering the window system (paint, timers,
// the window manager's requests) at each progress step, while mouse and keys
// wait until the run has ended.

#include "GuiFixture.h"
#include "support/FakeHttpServer.h"
#include "support/ScriptServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <set>

using namespace velquin;
using namespace velquin::test;

namespace {

// A window that counts the mouse presses it is given.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A click as the window system delivers it: queued, not sent at once.
void QueueClick(QWindow* window) {
    const QPointF at(10, 10);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, window->mapToGlobal(at),
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
            type);
}

TEST_F(GuiTest, ALongRunKeepsAnsweringTheWindowSystemButHoldsBackInput) {
    constexpr int rows = 5000;
    std::string csv;
    for (int i = 1; i <= rows; ++i)
        csv += "\"" + std::to_string(i) + "\",\"x\"\r\n";
    const std::filesystem::path served = dir.path() / "result.csv";
    WriteFile(served, csv);
    ScriptServer ftp("/usr/bin/python3 " VELQUIN_SOURCE_DIR "/tests/e2e/fake_ftpd.py ok " +
                     served.string());
    ASSERT_NE(ftp.port, 0) << "the fake FTP server did not start";
    FakeHttpServer gateway(FakeHttpServer::Ok("2," + std::to_string(rows)));
    Store("web_server_path", gateway.url());
    Store("ftp_server", "127.0.0.1:" + std::to_string(ftp.port));
    WriteStatements("[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=*\r\n[FROM]\r\n0=kunden\r\n");
    Start();
    Pick(*Main().importBox, 0);
    Pick(*Main().exportBox, 16);

    PressCounter target;
    target.setGeometry(0, 0, 40, 40);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

    // A timer that runs whenever events get through: what the window shows
    // at that moment.
    struct Tick {
        int loaded;
        bool exporting;
        std::string percent;
    };
    std::vector<Tick> ticks;
    const gui::TprocessForm& p = *W().processForm;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const TProgressState& s = W().Progress.State();
        const int loaded = Main().Workflow.LoadedRecords;
        if (loaded > 0 && ticks.empty()) QueueClick(target.windowHandle());
        if (loaded > 0)
            ticks.push_back({loaded, loaded == rows && s.Counted && s.ProgressPercent < 100,
                             gui::FromQt(p.Process_Percent->text())});
    });
    timer.start();
    Click(Main().button_eye);
    timer.stop();
    const int pressesDuringRun = target.presses;
    ftp.Output();

    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Der Datenexport in die Datei "
                                                   "export/Export.TXT wurde erfolgreich beendet."})
        << testing::PrintToString(LogLines());
    int loadTicks = 0, exportTicks = 0;
    std::set<std::string> loadPercents;
    for (const Tick& t : ticks) {
        if (t.exporting) ++exportTicks;
        if (t.loaded == rows) continue;
        ++loadTicks;
        loadPercents.insert(t.percent);
        // The percentage beside the counter is the load's as it stands.
        EXPECT_EQ(t.percent, std::to_string(t.loaded * 100 / rows) + " %");
    }
    EXPECT_GE(loadTicks, 20) << "the load let no events through";
    EXPECT_GE(loadPercents.size(), 20u);
    EXPECT_GT(exportTicks, 0) << "the export let no events through";
    EXPECT_EQ(p.Process_Label->text(), QString("%1 - %1").arg(rows));
    EXPECT_EQ(p.Process_Percent->text(), "100 %");

    // The click made during the load reaches its window only now.
    EXPECT_EQ(pressesDuringRun, 0);
    QApplication::processEvents();
    EXPECT_EQ(target.presses, 1);
}

} // namespace
