#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velquin {

// What shows the export's progress window: a dialog under the GUI, nothing
// (or a terminal line) headless. The engine keeps the window's state and the
// cancel flag; the view only presents them.
class IProcessWindowView {
public:
    virtual ~IProcessWindowView() = default;
    // Creates and shows the window (other windows disabled); may raise Error.
    virtual void Show(const std::string& caption, const std::string& status,
                      const std::string& buttonCaption, int min, int max, int position,
                      bool barVisible) = 0;
    virtual void Update(const std::string& status, int position) = 0;
    virtual void Close() = 0; // re-enables the other windows
    // Shows the window modally, calls `procedure` once it is active, then closes it.
    virtual void RunModal(const std::function<void()>& procedure) = 0;
};

std::shared_ptr<IProcessWindowView> SetProcessWindowView(std::shared_ptr<IProcessWindowView> view);

// Shows the window; on failure shows "Kann den Prozess-Dialog nicht erzeugen"
// and answers false (the run then goes on without it).
bool ShowProcessWindow(const std::string& Caption, const std::string& Status,
                       const std::string& ButtonCaption, int Min, int Max, int Position);
// Status line "Text (N/Max)" and bar position N; nothing without a window.
void UpdateProcessWindow(const std::string& Text, int N);
void CloseProcessWindow();
// Runs `procedure` inside the modal window; its exception comes out of here.
void RunInProcessWindow(const std::function<void()>& procedure);
bool ProcessWindowExists();

// The one cancel flag: the window's while it exists, else the process's.
bool ProcessCancelled();
void SetProcessCancelled(bool value);

} // namespace velquin
