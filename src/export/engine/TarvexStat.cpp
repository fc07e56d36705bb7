/*
 * Keeps the state of a single progress window and passes its display to an exchangeable view.
 * ShowProcessWindow opens it, updates and the cancel flag act on it, and CloseProcessWindow ends
 * it. The state lives here and not in the view, so cancelling works without a desktop too.
 */
#include "export/engine/TarvexStat.h"

#include "platform/Error.h"
#include "platform/Ports.h"

#include <exception>

namespace velquin {

namespace {

// Without a desktop the window has no pixels; its state still counts.
class HeadlessProcessWindow : public IProcessWindowView {
public:
    void Show(const std::string&, const std::string&, const std::string&, int, int, int,
              bool) override {}
    void Update(const std::string&, int) override {}
    void Close() override {}
    void RunModal(const std::function<void()>& procedure) override { procedure(); }
};

std::shared_ptr<IProcessWindowView> gView = std::make_shared<HeadlessProcessWindow>();

struct WindowState {
    bool exists = false;
    bool cancelled = false;
    int max = 0;
};
WindowState gWindow;
bool gProcessCancelled = false;

} // namespace

std::shared_ptr<IProcessWindowView> SetProcessWindowView(std::shared_ptr<IProcessWindowView> view) {
    // Handed back so that the caller can put the earlier view in place again.
    auto previous = gView;
    gView = std::move(view);
    return previous;
}

bool ShowProcessWindow(const std::string& Caption, const std::string& Status,
                       const std::string& ButtonCaption, int Min, int Max, int Position) {
    // Only one window exists at a time, so one still open is closed first.
    CloseProcessWindow();
    gProcessCancelled = false;
    try {
        gWindow = WindowState{true, false, Max};
        gView->Show(Caption, Status, ButtonCaption, Min, Max, Position, Min != 0 || Max != 0);
        return true;
    } catch (const std::exception&) {
        // Show may fail after the state was set; resetting it keeps later updates from reaching a
        // window that was not created.
        gWindow = WindowState{};
        MessageBoxes().MessageDlg("Kann den Prozess-Dialog nicht erzeugen", mtError, mbOKOnly);
        return false;
    }
}

void UpdateProcessWindow(const std::string& Text, int N) {
    if (!gWindow.exists) return;
    // With text "Rows", N 3 and a maximum of 10 the view gets "Rows (3/10)".
    gView->Update(Text + " (" + std::to_string(N) + "/" + std::to_string(gWindow.max) + ")", N);
}

void CloseProcessWindow() {
    if (!gWindow.exists) return;
    // Cleared before the view closes, so a nested call returns at once.
    gWindow.exists = false;
    gView->Close();
}

void RunInProcessWindow(const std::function<void()>& procedure) {
    // An exception is held until RunModal has returned and rethrown then, so it does not pass
    // through the view's own code.
    std::exception_ptr failure;
    gView->RunModal([&] {
        try {
            procedure();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

bool ProcessWindowExists() {
    return gWindow.exists;
}

bool ProcessCancelled() {
    // An open window has its own flag, which no longer counts once it closes; the global one
    // applies then.
    return gWindow.exists ? gWindow.cancelled : gProcessCancelled;
}

void SetProcessCancelled(bool value) {
    if (gWindow.exists)
        gWindow.cancelled = value;
    else
        gProcessCancelled = value;
}

} // namespace velquin
