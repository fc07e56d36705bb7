/*
 * Shows the progress of a run in a small window that stays on top. The figures live in
 * w_.Progress, whose two hooks call this window; it then reads the state afresh and paints at once
 * rather than waiting for the event loop. Cancelling is passed on to w_ as a request, and closing
 * is refused until the progress state allows it.
 */
#include "app/gui/processframe.h"

#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"
#include "platform/Cp1252Literal.h"

#include <QCloseEvent>
#include <QPushButton>
#include <chrono>

namespace velquin::gui {

TprocessForm::TprocessForm(TWindows& windows) : w_(windows) {
    setObjectName("processForm");
    setWindowTitle(ToQt("Processing - Bitte warten..."));
    // The picture takes the upper 214 pixels. The 54 below hold the status line (219 to 233) and
    // the button (238 to 262).
    MakeToolWindow(this, QSize(198, 214 + 54), Qt::WindowStaysOnTopHint);
    ProcessImage_Background = new TImage(this, "ProcessImage_Background",
                                         ":/pictures/process-background.svg", QRect(0, 0, 198, 214));
    ProcessImage_Cow =
        new TImage(this, "ProcessImage_Cow", ":/pictures/cow.svg",
                   QRect(TProgressState::StartLeft, TProgressState::StartTop, 77, 72));
    Process_Label = MakeLabel(this, "Process_Label", {}, QRect(24, 200, 168, 13));
    Process_Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Process_Percent = MakeLabel(this, "Process_Percent", {}, QRect(8, 200, 48, 13));
    // These two labels lie on the background picture, so they get a light colour of their own; the
    // status line sits below it.
    for (QLabel* label : {Process_Label, Process_Percent})
        label->setStyleSheet("color: #f4efe3");
    Process_Status = MakeLabel(this, "Process_Status", {}, QRect(8, 219, 182, 14));
    Process_Status->setAlignment(Qt::AlignCenter);
    button_cancel = new QPushButton(ToQt("Abbrechen"), this);
    button_cancel->setObjectName("button_cancel");
    button_cancel->setGeometry(57, 238, 84, 24);
    button_cancel->setAutoDefault(false);
    connect(button_cancel, &QPushButton::clicked, this, [this] { button_cancelClick(); });
    // Both hooks capture this window, so they must not outlive it; the destructor clears them.
    w_.Progress.OnPictureMoved = [this] { MovePicture(); };
    w_.Progress.OnLabelChanged = [this] { ShowLabels(); };
    CenterOnScreen(this);
}

TprocessForm::~TprocessForm() {
    w_.Progress.OnPictureMoved = nullptr;
    w_.Progress.OnLabelChanged = nullptr;
}

void TprocessForm::MovePicture() {
    const TProgressState& s = w_.Progress.State();
    // Taken before the move, because the repaint covers both places: a picture 77 wide going from
    // left 10 to 14 repaints from 10 to 87 joined with 14 to 91.
    const QRect before = ProcessImage_Cow->geometry();
    ProcessImage_Cow->move(s.PictureLeft, s.PictureTop);
    // The place it left is painted too, so no trace of it stays behind.
    if (isVisible()) repaint(before | ProcessImage_Cow->geometry());
}

void TprocessForm::SetLabelTexts() {
    const TProgressState& s = w_.Progress.State();
    Process_Label->setText(ToQt(s.Label()));
    Process_Percent->setText(ToQt(s.PercentText()));
    // Once a cancel is requested the phase text is no longer written, otherwise the next label
    // change would replace the notice set by button_cancelClick.
    if (!w_.CancelRequested())
        Process_Status->setText(ToQt(s.PhaseText(std::chrono::steady_clock::now())));
}

// Asks for the cancel but does not close the window. The button stays disabled until ShowNow
// enables it for the next showing.
void TprocessForm::button_cancelClick() {
    w_.RequestCancel();
    button_cancel->setEnabled(false);
    Process_Status->setText(ToQt("Breche ab …"_cp1252));
}

void TprocessForm::ShowLabels() {
    SetLabelTexts();
    PaintNow(Process_Label);
    PaintNow(Process_Percent);
    PaintNow(Process_Status);
    // The hook fires at most every 100 ms or on a new percentage: often
    // enough for the window manager's ping during a long load or export,
    // while mouse and keys stay queued until the run ends.
    PumpPaintEvents();
}

void TprocessForm::ShowNow() {
    button_cancel->setEnabled(true);
    ShowWindow(this);
    PumpPaintEvents(); // lets the window system map it before it is painted
    PaintNow(this);
}

// The labels are created empty and the state may have moved on while the window was hidden, so
// both are brought up to date before the first paint.
void TprocessForm::showEvent(QShowEvent* event) {
    const TProgressState& s = w_.Progress.State();
    ProcessImage_Cow->move(s.PictureLeft, s.PictureTop);
    SetLabelTexts();
    QWidget::showEvent(event);
}

// Applies to close() calls from code as well as to the user's: ProgressMayClose has to be set
// first, or the window stays open.
void TprocessForm::closeEvent(QCloseEvent* event) {
    if (w_.Progress.State().ProgressMayClose)
        event->accept();
    else
        event->ignore();
}

} // namespace velquin::gui
