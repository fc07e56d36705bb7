#pragma once

#include "platform/Ports.h"

namespace velquin::gui {

// The engine's message boxes as Qt message boxes (through ShowMessageBox).
class TQtMessageBoxes : public IMessageBoxes {
public:
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                            TMsgDlgButtons buttons) override;
};

// The hourglass as Qt's application-wide wait cursor.
class TQtScreenCursor : public IScreenCursor {
public:
    ~TQtScreenCursor() override;
    void SetCursor(TCursor cursor) override;
    TCursor Cursor() const override { return cursor_; }

private:
    TCursor cursor_ = crDefault;
};

// The desktop's clipboard, as plain text.
class TQtClipboard : public IClipboard {
public:
    std::string GetText() override;
    void SetText(const std::string& text) override;
};

} // namespace velquin::gui
