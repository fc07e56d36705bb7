#pragma once

#include <QWidget>

class QFrame;
class QLineEdit;
class QPushButton;

namespace velquin::gui {

class TWindows;

// Asks for the name of a new statement; always on top of the other windows.
class TNewStateDialog : public QWidget {
    Q_OBJECT
public:
    explicit TNewStateDialog(TWindows& windows);

    QFrame* Bevel;
    QLineEdit* StateName;
    QPushButton* button_ok;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void button_okClick();

    TWindows& w_;
};

} // namespace velquin::gui
