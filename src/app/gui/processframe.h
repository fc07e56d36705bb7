#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velquin::gui {

class TImage;
class TWindows;

// The progress window of a run: the picture moves across it as records are
// loaded and exported, the label counts them. It refuses to close until the
// run lets it.
class TprocessForm : public QWidget {
    Q_OBJECT
public:
    explicit TprocessForm(TWindows& windows);
    ~TprocessForm() override;

    TImage* ProcessImage_Background;
    TImage* ProcessImage_Cow;
    QLabel* Process_Label;
    QLabel* Process_Percent; // the percentage, left of the record counter
    // Below the picture: what the run waits for, and its cancel.
    QLabel* Process_Status;
    QPushButton* button_cancel;

    // Shows the window and paints it at once.
    void ShowNow();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery

private:
    void MovePicture();
    void SetLabelTexts();
    void ShowLabels(); // the texts set and painted at once
    void button_cancelClick();

    TWindows& w_;
};

} // namespace velquin::gui
