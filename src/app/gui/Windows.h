#pragma once

#include "app/core/Curl.h"
#include "app/core/LogBook.h"
#include "app/core/Progress.h"
#include "app/core/Statements.h"
#include "export/engine/TarvexStat.h"
#include "platform/Ports.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace velquin::gui {

class TForm1;
class TStatus;
class TprocessForm;
class TsettingsForm;
class TQueryEdit;
class TNewStateDialog;
class TQtProcessWindow;
class TRunHistory;
class TSchedules;

// Velquin's six windows, created once in this order and kept until the
// application ends, and what they share: the log book, the progress state,
// the statement file and the desktop services the engine calls.
class TWindows : public QObject {
public:
    // `created` is told of each window right after its creation (the main
    // window is shown by then).
    explicit TWindows(const std::function<void(QWidget*)>& created = {});
    ~TWindows() override;

    TLogBook Log;
    TProgress Progress;
    TStatementFile Statements;

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TStatus> Status;
    std::unique_ptr<TprocessForm> processForm;
    std::unique_ptr<TsettingsForm> settingsForm;
    std::unique_ptr<TQueryEdit> QueryEdit;
    std::unique_ptr<TNewStateDialog> NewStateDialog;
    // Added windows, made after the six.
    std::unique_ptr<TRunHistory> RunHistory;
    std::unique_ptr<TSchedules> Schedules;

    // The export's own progress window.
    TQtProcessWindow& ProcessWindow() const { return *processWindow_; }

    // While a run blocks the event loop, the window system's requests to
    // close one of the six windows are refused, and mouse and keys reach
    // only the progress window (its "Abbrechen") and a modal window of the
    // export; the rest is held back and delivered when the run ends.
    class TRunScope {
    public:
        explicit TRunScope(TWindows& w);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TWindows& w_;
    };
    bool Running() const { return running_; }

    // The user cancelled the run from the progress window; set back when the
    // next run starts.
    bool CancelRequested() const { return cancelRequested_; }
    void RequestCancel() { cancelRequested_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsOneOfTheSix(const QObject* object) const;
    // Input during a run: true when it was held back or dropped.
    bool HoldInput(QObject* receiver, QEvent* event);

    bool running_ = false;
    bool cancelRequested_ = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> heldInput_;
    std::shared_ptr<TQtProcessWindow> processWindow_;
    std::shared_ptr<IMessageBoxes> oldBoxes_;
    std::shared_ptr<IScreenCursor> oldCursor_;
    std::shared_ptr<IClipboard> oldClipboard_;
    std::shared_ptr<IProcessWindowView> oldProcessWindow_;
    TTransferHook oldTransferHook_;
    TTransferCancel oldTransferCancel_;
};

} // namespace velquin::gui
