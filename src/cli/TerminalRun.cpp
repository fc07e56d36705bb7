#include "cli/TerminalRun.h"

#include "cli/Commands.h"
#include "platform/CodePage.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace velquin::cli {

namespace {

std::atomic<bool> gExporting{false};
std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int signal) {
    if (!gExporting) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gInterrupted = true;
}

} // namespace

TTerminalRun::TTerminalRun(bool quiet) : quiet_(quiet), bar_(!quiet && ::isatty(2)) {
    previousBoxes_ = SetMessageBoxes(std::shared_ptr<IMessageBoxes>(this, [](IMessageBoxes*) {}));
    Log.OnLineAdded = [this](const std::string& line) {
        EndBar();
        PrintErrorLine(line);
    };
    // Without a bar nobody reads the label: no hook, so it is never formatted.
    if (bar_) Progress.OnLabelChanged = [this] { DrawBar(false); };
    Workflow.CancelRequested = [] { return gInterrupted.load(); };
    gInterrupted = false;
    std::signal(SIGINT, OnInterrupt);
}

TTerminalRun::~TTerminalRun() {
    std::signal(SIGINT, SIG_DFL);
    gExporting = false;
    SetMessageBoxes(previousBoxes_);
}

void TTerminalRun::RepaintProgressWindow() {
    // The export starts: from here Ctrl-C cancels instead of ending the program.
    EndBar();
    exporting_ = true;
    gExporting = true;
}

void TTerminalRun::CloseProgressWindow() {
    DrawBar(true);
    EndBar();
}

TModalResult TTerminalRun::MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    boxes_.push_back(text);
    return mrOk;
}

int TTerminalRun::Finish() {
    EndBar();
    const auto& component = Workflow.Components[Workflow.ExportIndex];
    const bool done = component.ExportState == xsDone;
    for (const auto& text : boxes_)
        if (!(quiet_ && done)) PrintErrorLine(text);
    return done ? ExitOk : ExitFailure;
}

void TTerminalRun::DrawBar(bool force) {
    if (!bar_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const TProgressState& state = Progress.State();
    if (!state.Counted) return;
    const std::string current = std::to_string(state.Current);
    const std::string total = std::to_string(state.Total);
    std::string line = exporting_ ? "Export" : "Laden";
    if (state.Total == 0) {
        line += ": " + current + " Datens\xE4tze";
    } else {
        const int percent = std::min(state.ProgressPercent, 100);
        line += ": [" + std::string(static_cast<size_t>(percent / 5), '#') +
                std::string(static_cast<size_t>(20 - percent / 5), '.') + "] " +
                std::to_string(percent) + " % (" + current + "/" + total + ")";
    }
    const std::string out = "\r" + Cp1252ToUtf8(line) + "\x1b[K";
    std::fwrite(out.data(), 1, out.size(), stderr);
    barShown_ = true;
}

void TTerminalRun::EndBar() {
    if (!barShown_) return;
    std::fputc('\n', stderr);
    barShown_ = false;
}

} // namespace velquin::cli
