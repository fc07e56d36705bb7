#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Services of the desktop the engine and the application call. Each has a
// headless implementation (installed by default); the GUI and the tests put
// their own in place. All texts are Windows-1252.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };
enum TMsgDlgButtons { mbOKOnly, mbYesNo, mbOKCancel };

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons) = 0;
};

enum TCursor { crDefault, crHourGlass };

class IScreenCursor {
public:
    virtual ~IScreenCursor() = default;
    virtual void SetCursor(TCursor cursor) = 0;
    virtual TCursor Cursor() const = 0;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Plain text; both raise Error when no clipboard can be reached.
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
};

class IShell {
public:
    virtual ~IShell() = default;
    // Opens a file with the program registered for it; false when that failed.
    virtual bool Open(const std::string& target) = 0;
};

struct TMailMessage {
    std::string Subject;
    std::string Body;
    std::optional<std::string> Attachment; // a file path
    std::string Recipient;                 // empty: none
    bool ShowDialog = true;
};

class IMail {
public:
    virtual ~IMail() = default;
    // Hands the message to the user's mail program; -1 when there is none,
    // otherwise the mail program's result (0 is success).
    virtual int Send(const TMailMessage& message) = 0;
};

// The ports in force. Setting a port returns the previous one, so a caller
// (a test, the GUI) can put it back.
IMessageBoxes& MessageBoxes();
IScreenCursor& ScreenCursor();
IClipboard& Clipboard();
IShell& Shell();
IMail& Mail();
std::shared_ptr<IMessageBoxes> SetMessageBoxes(std::shared_ptr<IMessageBoxes> port);
std::shared_ptr<IScreenCursor> SetScreenCursor(std::shared_ptr<IScreenCursor> port);
std::shared_ptr<IClipboard> SetClipboard(std::shared_ptr<IClipboard> port);
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> port);
std::shared_ptr<IMail> SetMail(std::shared_ptr<IMail> port);

// Runs a program (no shell) with the given arguments, feeding `input` to its
// standard input and collecting its standard output. Returns the exit status,
// or -1 when the program cannot be started.
int RunProgram(const std::vector<std::string>& argv, const std::string& input,
               std::string* output = nullptr);
// Whether a program is found on PATH.
bool ProgramExists(const std::string& name);

} // namespace velquin
