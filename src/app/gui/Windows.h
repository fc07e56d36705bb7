#pragma once

#include "app/core/Curl.h"
#include "app/core/LogBook.h"
#include "app/core/Progress.h"
#include "app/core/Statements.h"
#include "export/engine/TarvexStat.h"
#include "platform/Ports.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace velquin::gui {

class TForm1;
class TStatus;
class TprocessForm;
class TsettingsForm;
class TQueryEdit;
class TNewStateDialog;
class TQtProcessWindow;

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

    // The export's own progress window.
    TQtProcessWindow& ProcessWindow() const { return *processWindow_; }

    // While a run blocks the event loop, the window system's requests to
    // close one of the six windows are refused.
    class TRunScope {
    public:
        explicit TRunScope(TWindows& w) : w_(w) { w_.running_ = true; }
        ~TRunScope() { w_.running_ = false; }
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TWindows& w_;
    };
    bool Running() const { return running_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsOneOfTheSix(const QObject* object) const;

    bool running_ = false;
    std::shared_ptr<TQtProcessWindow> processWindow_;
    std::shared_ptr<IMessageBoxes> oldBoxes_;
    std::shared_ptr<IScreenCursor> oldCursor_;
    std::shared_ptr<IClipboard> oldClipboard_;
    std::shared_ptr<IProcessWindowView> oldProcessWindow_;
    TTransferHook oldTransferHook_;
};

} // namespace velquin::gui
