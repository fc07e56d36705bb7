/*
 * Adapts the engine's message boxes, screen cursor and clipboard to Qt. Message boxes end in
 * ShowMessageBox, and clipboard text is converted between Windows-1252 and Unicode on its way
 * through. The cursor adapter remembers the last cursor set, in step with Qt's stack of override
 * cursors.
 */
#include "app/gui/QtPorts.h"

#include "app/gui/GuiSupport.h"
#include "platform/Error.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

namespace velquin::gui {

namespace {

QClipboard& DesktopClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw Error("Die Zwischenablage ist nicht erreichbar.");
    return *clipboard;
}

} // namespace

TModalResult TQtMessageBoxes::MessageDlg(const std::string& text, TMsgDlgType type,
                                         TMsgDlgButtons buttons) {
    return ShowMessageBox({MessageBoxCaption(type), text, type, buttons});
}

TQtScreenCursor::~TQtScreenCursor() {
    SetCursor(crDefault);
}

void TQtScreenCursor::SetCursor(TCursor cursor) {
    // Qt stacks override cursors: a second hourglass pushed here would survive the single restore.
    if (cursor == cursor_) return;
    if (cursor == crHourGlass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    cursor_ = cursor;
}

std::string TQtClipboard::GetText() {
    return FromQt(DesktopClipboard().text());
}

void TQtClipboard::SetText(const std::string& text) {
    DesktopClipboard().setText(ToQt(text));
}

} // namespace velquin::gui
