#pragma once

#include "app/gui/Application.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "app/gui/mainframe.h"
#include "app/gui/processframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/stateDLG.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velquin::test {

// Records the show and hide events of a window, in order.
class ShowRecorder : public QObject {
public:
    explicit ShowRecorder(QWidget* window);
    std::vector<std::string> Events; // "show", "hide"
    int PaintsWhileShown = 0;
    std::function<void()> OnShow; // called as the window is shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Velquin's windows on the offscreen platform, in a fresh configuration
// folder and a fresh working folder with "import" and "export". Message
// boxes are answered without being shown (mrOk unless Answers says
// otherwise) and recorded; a restart is only counted.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts Velquin as the application does, without the 1500 ms pause.
    void Start();
    gui::TWindows& W() { return *windows; }
    gui::TForm1& Main() { return *windows->Form1; }

    // The log book's lines.
    std::vector<std::string> LogLines() const;
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const;
    // The entries of a list, as Windows-1252.
    static std::vector<std::string> Items(const QComboBox& box);
    // The user picks entry `index` of a list with the arrow keys.
    static void Pick(QComboBox& box, int index);
    // A left click in the middle of a widget.
    static void Click(QWidget* widget);
    // The window system asks the window to close (its close button); true
    // when the window agreed.
    static bool CloseByUser(QWidget* window);
    // Writes a statement file.
    void WriteStatements(const std::string& ini) const;
    // Stores a setting as the settings dialog would.
    static void Store(std::string_view name, std::string_view value);

    TempDir dir;
    WorkFolder work; // the application's import/ and export/ below the current folder
    std::filesystem::path configDir;
    std::unique_ptr<gui::TWindows> windows;
    std::vector<gui::TMessageBoxRequest> boxes;
    std::deque<TModalResult> answers; // the next answers; mrOk when empty
    int restarts = 0;

private:
    gui::TMessageBoxAnswerer oldAnswerer_;
    gui::TRestarter oldRestarter_;
};

} // namespace velquin::test
