/*
 * Runs the desktop program inside a test, with its configuration redirected to the test's own
 * folder and its message boxes and restarts answered by callbacks. SetUp must install these before
 * Start builds the windows, since the windows may use them from then on. Tests then drive widgets
 * through simulated input and read back the recorded boxes, log lines and restart count.
 */
#include "GuiFixture.h"

#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

namespace velquin::test {

ShowRecorder::ShowRecorder(QWidget* window) {
    window->installEventFilter(this);
}

// Records and lets the event through: returning false leaves the window to handle it as usual.
bool ShowRecorder::eventFilter(QObject* watched, QEvent* event) {
    auto* window = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        Events.push_back("show");
        if (OnShow) OnShow();
        break;
    case QEvent::Hide:
        Events.push_back("hide");
        break;
    case QEvent::Paint:
        if (window->isVisible()) ++PaintsWhileShown;
        break;
    default:
        break;
    }
    return false;
}

void GuiTest::SetUp() {
    configDir = dir.path() / "config";
    SetConfigDirectory(configDir);
    // Answers are used up in order, one per box; once none are left, a box gets mrOk.
    oldAnswerer_ = gui::SetMessageBoxAnswerer([this](const gui::TMessageBoxRequest& r) {
        boxes.push_back(r);
        if (answers.empty()) return mrOk;
        TModalResult answer = answers.front();
        answers.pop_front();
        return answer;
    });
    oldRestarter_ = gui::SetRestarter([this] { ++restarts; });
}

void GuiTest::TearDown() {
    // The windows go first, while the recording callbacks are still installed.
    windows.reset();
    QApplication::processEvents();
    gui::SetRestarter(oldRestarter_);
    gui::SetMessageBoxAnswerer(oldAnswerer_);
    SetConfigDirectory({});
}

void GuiTest::Start() {
    gui::TStartupHooks hooks;
    hooks.Pause = [](std::chrono::milliseconds) {};
    windows = gui::StartUp(hooks);
    QApplication::processEvents();
}

// Needs Start first, as windows is empty until then.
std::vector<std::string> GuiTest::LogLines() const {
    const TStringList& lines = windows->Log.Lines();
    return {lines.begin(), lines.end()};
}

std::vector<std::string> GuiTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes)
        texts.push_back(b.Text);
    return texts;
}

std::vector<std::string> GuiTest::Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i)
        items.push_back(gui::FromQt(box.itemText(i)));
    return items;
}

void GuiTest::Pick(QComboBox& box, int index) {
    // Moves one key press at a time, so from 0 to 2 takes two Downs. The step limit ends the loop
    // if the index can't be reached, and the assertion then fails.
    for (int step = 0; step <= box.count() && box.currentIndex() != index; ++step)
        QTest::keyClick(&box, box.currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(box.currentIndex(), index) << box.objectName().toStdString();
}

void GuiTest::Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// False means the window refused to close.
bool GuiTest::CloseByUser(QWidget* window) {
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    QApplication::instance()->notify(window, &request); // sendEvent would drop the flag
    return request.isAccepted();
}

void GuiTest::WriteStatements(const std::string& ini) const {
    std::filesystem::create_directories(configDir);
    WriteFile(configDir / "statement.ini", ini);
}

void GuiTest::Store(std::string_view name, std::string_view value) {
    WriteSetting(SettingsKey, name, value);
}

} // namespace velquin::test
