/*
 * Creates the application's windows, puts the Qt versions of the desktop services in place, and
 * controls user input while a run blocks the event loop. A TRunScope marks the run; while it
 * lives, the application-wide event filter refuses close requests and holds back clicks and keys
 * meant for other windows. The scope's end posts the held events again. The cancel flag set during
 * the run is read by the transfer hook, and the destructor puts back the earlier services.
 */
#include "app/gui/Windows.h"

#include "app/gui/Controls.h"
#include "app/gui/QtPorts.h"
#include "app/gui/TarvexProcess.h"
#include "app/gui/historyframe.h"
#include "app/gui/mainframe.h"
#include "app/gui/processframe.h"
#include "app/gui/scheduleframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/stateDLG.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

namespace velquin::gui {

TWindows::TWindows(const std::function<void(QWidget*)>& created) {
    // The services go in before the first window exists, so the windows' constructors and the main
    // window's first show already use them. The earlier ones are kept for the destructor.
    oldBoxes_ = SetMessageBoxes(std::make_shared<TQtMessageBoxes>());
    oldCursor_ = SetScreenCursor(std::make_shared<TQtScreenCursor>());
    oldClipboard_ = SetClipboard(std::make_shared<TQtClipboard>());
    processWindow_ = std::make_shared<TQtProcessWindow>();
    oldProcessWindow_ = SetProcessWindowView(processWindow_);
    // While a transfer waits, the progress window counts the seconds; a
    // cancel from it ends the transfer.
    oldTransferHook_ = SetTransferProgressHook([this] {
        Progress.Tick();
        PumpPaintEvents();
    });
    // The flag stays set after a cancelled run until the next one starts; the test of running_
    // keeps it from ending a transfer made in between.
    oldTransferCancel_ = SetTransferCancel([this] { return running_ && cancelRequested_; });
    QApplication::instance()->installEventFilter(this);

    auto done = [&](QWidget* window) {
        if (created) created(window);
    };
    Form1 = std::make_unique<TForm1>(*this);
    // The windows below are still null during this first show, so code reached from it must not
    // use them.
    Form1->show(); // visible from its creation: its first show runs now
    done(Form1.get());
    Status = std::make_unique<TStatus>(*this);
    done(Status.get());
    processForm = std::make_unique<TprocessForm>(*this);
    done(processForm.get());
    settingsForm = std::make_unique<TsettingsForm>(*this);
    done(settingsForm.get());
    QueryEdit = std::make_unique<TQueryEdit>(*this);
    done(QueryEdit.get());
    NewStateDialog = std::make_unique<TNewStateDialog>(*this);
    done(NewStateDialog.get());
    RunHistory = std::make_unique<TRunHistory>(*this);
    done(RunHistory.get());
    Schedules = std::make_unique<TSchedules>(*this);
    done(Schedules.get());
}

TWindows::~TWindows() {
    // Goes first, as the filter compares against windows that are about to be destroyed. The
    // windows then go in reverse order of creation, and the hooks, which capture this object, are
    // replaced before it is gone.
    QApplication::instance()->removeEventFilter(this);
    Schedules.reset();
    RunHistory.reset();
    NewStateDialog.reset();
    QueryEdit.reset();
    settingsForm.reset();
    processForm.reset();
    Status.reset();
    Form1.reset();
    SetTransferCancel(oldTransferCancel_);
    SetTransferProgressHook(oldTransferHook_);
    SetProcessWindowView(oldProcessWindow_);
    SetClipboard(oldClipboard_);
    SetScreenCursor(oldCursor_);
    SetMessageBoxes(oldBoxes_);
}

bool TWindows::IsOneOfTheSix(const QObject* o) const {
    return o == Form1.get() || o == Status.get() || o == processForm.get() ||
           o == settingsForm.get() || o == QueryEdit.get() || o == NewStateDialog.get();
}

TWindows::TRunScope::TRunScope(TWindows& w) : w_(w) {
    w_.running_ = true;
    w_.cancelRequested_ = false;
    SetPumpInput(true);
}

// Posted events are delivered later by the event loop; with running_ already false, the filter
// lets them pass instead of holding them again.
TWindows::TRunScope::~TRunScope() {
    SetPumpInput(false);
    w_.running_ = false;
    // A receiver deleted during the run is null here, and its event is freed by clear(). For the
    // others postEvent takes ownership, hence release().
    for (auto& [receiver, event] : w_.heldInput_)
        if (receiver) QCoreApplication::postEvent(receiver, event.release());
    w_.heldInput_.clear();
}

namespace {

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// The receiver is, or lies in, the window.
bool Inside(const QObject* receiver, const QWidget* window) {
    if (!window) return false;
    // Qt hands input first to the native QWindow and then to a widget in it, so both kinds of
    // receiver must be recognised.
    if (receiver == static_cast<const QObject*>(window->windowHandle())) return true;
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget && widget->window() == window;
}

} // namespace

// Returning true ends the delivery of the event. A clone is stored because the original belongs to
// Qt and doesn't outlive its delivery.
bool TWindows::HoldInput(QObject* receiver, QEvent* event) {
    if (!IsUserInput(event->type())) return false;
    if (Inside(receiver, processForm.get()) ||
        Inside(receiver, QApplication::activeModalWidget()))
        return false;
    // Moves only matter as they happen; the rest waits for the run's end.
    if (event->type() != QEvent::MouseMove) heldInput_.emplace_back(receiver, event->clone());
    return true;
}

bool TWindows::eventFilter(QObject* watched, QEvent* event) {
    if (!running_) return false;
    // Only requests from the window system are spontaneous, so the program itself can still close
    // these windows during a run, as it does with the progress window.
    if (event->type() == QEvent::Close && event->spontaneous() && IsOneOfTheSix(watched)) {
        event->ignore();
        return true;
    }
    return HoldInput(watched, event);
}

} // namespace velquin::gui
