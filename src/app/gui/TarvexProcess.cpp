/*
 * Shows the export's progress in a small modal window and turns the user's wish to stop into a
 * process-wide cancel flag. TQtProcessWindow owns the dialog: Show creates it and disables the
 * other windows, Update refreshes it and lets events through, and Close destroys it and enables
 * those windows again. The dialog never closes itself, so its end depends on its owner.
 */
#include "app/gui/TarvexProcess.h"

#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace velquin::gui {

TfrmTarvexProcess::TfrmTarvexProcess() {
    setObjectName("frmTarvexProcess");
    MakeToolWindow(this, QSize(354, 55), Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    // Created before the other children, so they are stacked above it and stay visible.
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel");
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bevel->setGeometry(rect());
    StatusLabel = MakeLabel(this, "StatusLabel", {}, QRect(8, 8, 339, 13));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(8, 22, 257, 10);
    ProgressBar->setTextVisible(false);
    CancelButton = new QPushButton(ToQt("&Abbrechen"), this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(275, 23, 75, 25);
    // Otherwise Enter would press the button and cancel the export.
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, [] { SetProcessCancelled(true); });
    CenterOnScreen(this);
}

// Escape ends up here. The base method is not called, because it would hide the dialog while the
// export still runs.
void TfrmTarvexProcess::reject() {
    SetProcessCancelled(true);
}

void TfrmTarvexProcess::closeEvent(QCloseEvent* event) {
    // Only a close request from the window system counts as the user's cancel; one made by code
    // sets no flag, though it is ignored as well.
    if (event->spontaneous()) SetProcessCancelled(true);
    event->ignore();
}

TQtProcessWindow::~TQtProcessWindow() {
    Close();
}

void TQtProcessWindow::Show(const std::string& caption, const std::string& status,
                            const std::string& buttonCaption, int min, int max, int position,
                            bool barVisible) {
    // A second Show replaces the first window and enables what that one had disabled, so the list
    // below starts empty.
    Close();
    try {
        window_ = std::make_unique<TfrmTarvexProcess>();
        window_->show();
        QCoreApplication::processEvents();
        // A widget that still holds the mouse would keep receiving the clicks meant for the Cancel
        // button.
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        window_->setWindowTitle(ToQt(caption));
        window_->StatusLabel->setText(ToQt(status));
        window_->CancelButton->setText(ToQt(buttonCaption));
        window_->ProgressBar->setRange(min, max);
        window_->ProgressBar->setValue(position);
        window_->ProgressBar->setVisible(barVisible);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Windows that are already disabled are left out of the list, so Close doesn't enable
            // something that was disabled before the export.
            if (w == window_.get() || !w->isVisible() || !w->isEnabled()) continue;
            w->setEnabled(false);
            disabled_.emplace_back(w);
        }
        QCoreApplication::processEvents();
    } catch (...) {
        // Without this a failure halfway would leave the application's windows disabled.
        Close();
        throw;
    }
}

void TQtProcessWindow::Update(const std::string& status, int position) {
    if (!window_) return;
    window_->StatusLabel->setText(ToQt(status));
    window_->ProgressBar->setValue(position);
    PaintNow(window_.get());
    // Lets a click on Cancel arrive between two steps of the export.
    QCoreApplication::processEvents();
}

void TQtProcessWindow::Close() {
    // A window destroyed in the meantime has turned its QPointer null and is skipped.
    for (const QPointer<QWidget>& w : disabled_)
        if (w) w->setEnabled(true);
    disabled_.clear();
    if (!window_) return;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    window_.reset();
    QCoreApplication::processEvents();
}

void TQtProcessWindow::RunModal(const std::function<void()>& procedure) {
    if (!window_) return procedure();
    // The procedure runs once the modal window is up and its loop turns;
    // afterwards the loop ends by itself, which sets no cancel flag.
    QEventLoop loop;
    // The captures by reference hold because exec() returns only after quit(), when the procedure
    // has finished.
    QTimer::singleShot(0, &loop, [&] {
        procedure();
        loop.quit();
    });
    loop.exec();
}

} // namespace velquin::gui
