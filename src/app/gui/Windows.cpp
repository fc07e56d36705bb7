#include "app/gui/Windows.h"

#include "app/gui/Controls.h"
#include "app/gui/QtPorts.h"
#include "app/gui/TarvexProcess.h"
#include "app/gui/mainframe.h"
#include "app/gui/processframe.h"
#include "app/gui/settingsframe.h"
#include "app/gui/stateDLG.h"
#include "app/gui/stateeditor.h"
#include "app/gui/statusframe.h"

#include <QApplication>
#include <QCloseEvent>

namespace velquin::gui {

TWindows::TWindows(const std::function<void(QWidget*)>& created) {
    oldBoxes_ = SetMessageBoxes(std::make_shared<TQtMessageBoxes>());
    oldCursor_ = SetScreenCursor(std::make_shared<TQtScreenCursor>());
    oldClipboard_ = SetClipboard(std::make_shared<TQtClipboard>());
    processWindow_ = std::make_shared<TQtProcessWindow>();
    oldProcessWindow_ = SetProcessWindowView(processWindow_);
    oldTransferHook_ = SetTransferProgressHook(PumpPaintEvents);
    QApplication::instance()->installEventFilter(this);

    auto done = [&](QWidget* window) {
        if (created) created(window);
    };
    Form1 = std::make_unique<TForm1>(*this);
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
}

TWindows::~TWindows() {
    QApplication::instance()->removeEventFilter(this);
    NewStateDialog.reset();
    QueryEdit.reset();
    settingsForm.reset();
    processForm.reset();
    Status.reset();
    Form1.reset();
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

bool TWindows::eventFilter(QObject* watched, QEvent* event) {
    if (running_ && event->type() == QEvent::Close && event->spontaneous() &&
        IsOneOfTheSix(watched)) {
        event->ignore();
        return true;
    }
    return false;
}

} // namespace velquin::gui
