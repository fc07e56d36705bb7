#pragma once

#include <QWidget>
#include <array>

class QPlainTextEdit;

namespace velquin::gui {

class TImage;
class TWindows;

// The lines of the About view.
extern const std::array<const char*, 22> AboutLines;

// The log book and About window: one text field shows either the log book
// (every line Velquin writes) or the About text.
class TStatus : public QWidget {
    Q_OBJECT
public:
    explicit TStatus(TWindows& windows);
    ~TStatus() override;

    TImage* StatusImage;
    QPlainTextEdit* StatusMemo;
    TImage* StatusImage_Debug;
    TImage* StatusImage_About;

    void OpenLogBook(); // LogBuch1Click
    void OpenAbout();   // AboutVelquin1Click

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindows& w_;
};

} // namespace velquin::gui
