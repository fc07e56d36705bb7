#include "cli/TerminalRun.h"

#include "cli/Commands.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velquin::cli {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> gExporting{false};
std::atomic<int> gSignal{0}; // the signal that asked to cancel the export
// Written by the handler that ends the run; set before the run starts.
std::string gEndedLogFile, gEndedLogLine;

// During an export the first signal cancels it at the next record, so the
// export removes its own files. Otherwise (loading, downloading, a second
// signal) the run ends here; no half-written file may stay behind. An export
// through an office application waits on it, for minutes in one call: there
// the first signal ends the office and the run at once.
extern "C" void OnEndingSignal(int signal) {
    int none = 0;
    if (gExporting && !ProcessGroupHeld() && gSignal.compare_exchange_strong(none, signal)) return;
    RemoveTemporaryFiles();
    if (!gEndedLogFile.empty())
        if (const int fd = ::open(gEndedLogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                                  0600);
            fd >= 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(fd, gEndedLogLine.data(), gEndedLogLine.size());
            ::close(fd);
        }
    static constexpr char kText[] = "\nAbgebrochen.\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, kText, sizeof kText - 1);
    ::_exit(128 + signal);
}

// The input file is read through a mapping: when someone else shortens it
// while it is read, or its pages cannot be read from the disk, the next look
// at them raises SIGBUS. The run cannot go on; it ends without leaving
// half-written files.
extern "C" void OnInputLost(int) {
    RemoveTemporaryFiles();
    static constexpr char8_t kText[] =
        u8"\nDie Eingabedatei kann nicht mehr gelesen werden (während des Lesens verkürzt "
        u8"oder ein Lesefehler); es wurde nichts exportiert.\n";
    [[maybe_unused]] const ssize_t ignored = ::write(2, kText, sizeof kText - 1);
    ::_exit(ExitFailure);
}

void HandleInputLost(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

void HandleEndingSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TTerminalRun::TTerminalRun(bool quiet) : quiet_(quiet), bar_(!quiet && ::isatty(2)) {
    previousBoxes_ = SetMessageBoxes(std::shared_ptr<IMessageBoxes>(this, [](IMessageBoxes*) {}));
    // Quiet, the log book is only said when the run fails (see Finish).
    if (!quiet_)
        Log.OnLineAdded = [this](const std::string& line) {
            EndBar();
            PrintErrorLine(Shown(line));
        };
    // Without a bar nobody reads the label: no hook, so it is never formatted.
    if (bar_) {
        Progress.OnLabelChanged = [this] { DrawBar(false); };
        // The seconds of a wait for the server count on while libcurl waits.
        previousHook_ = SetTransferProgressHook([this] { Progress.Tick(); });
    }
    Workflow.CancelRequested = [] { return gSignal.load() != 0; };
    gSignal = 0;
    HandleEndingSignals(OnEndingSignal);
    HandleInputLost(OnInputLost);
}

TTerminalRun::~TTerminalRun() {
    if (bar_) SetTransferProgressHook(previousHook_);
    HandleEndingSignals(SIG_DFL);
    gEndedLogFile.clear();
    HandleInputLost(SIG_DFL);
    gExporting = false;
    SetMessageBoxes(previousBoxes_);
}

void TTerminalRun::LogWhenEnded(const std::filesystem::path& file, const std::string& line) {
    // Set while no handler can read them: the signals wait meanwhile.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (int signal : kEndingSignals)
        sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &previous);
    gEndedLogFile = file.string();
    gEndedLogLine = line;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TTerminalRun::ShowFolderAs(const std::string& folder, const std::string& shown) {
    folder_ = folder;
    folderShown_ = shown;
}

std::string TTerminalRun::Shown(std::string text) const {
    if (folder_.empty()) return text;
    const std::string named = "die Datei " + folder_ + "/";
    for (std::size_t at; (at = text.find(named)) != std::string::npos;) {
        const std::size_t end = text.find(' ', at + named.size());
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, folderShown_);
    }
    return text;
}

void TTerminalRun::RepaintProgressWindow() {
    // The export starts: from here a signal cancels instead of ending the program.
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
    const bool done = Workflow.ExportsDone();
    if (quiet_ && done) return ExitOk;
    for (const auto& text : boxes_)
        PrintErrorLine(Shown(text));
    if (done) return ExitOk;
    // The log book's last line says why the run failed.
    if (quiet_ && boxes_.empty() && Log.Lines().Count() > 0)
        PrintErrorLine(Shown(Log.Lines()[Log.Lines().Count() - 1]));
    const int signal = gSignal.load();
    return signal ? 128 + signal : ExitFailure;
}

void TTerminalRun::DrawBar(bool force) {
    if (!bar_) return;
    const auto now = std::chrono::steady_clock::now();
    const TProgressState& state = Progress.State();
    const TRunPhase phase = exporting_ ? TRunPhase::Exporting : state.Phase;
    // A new phase keeps the last bar of the one before on its line, and
    // shows at once.
    const bool newPhase = phase != barPhase_;
    if (barShown_ && newPhase) EndBar();
    const bool waiting = !state.Counted;
    if (waiting && (phase == TRunPhase::Loading || phase == TRunPhase::Exporting)) return;
    // The finished download's bar stays until the load's begins.
    if (waiting && barShown_ && !transient_) return;
    if (!force && !newPhase && state.ProgressPercent < 100 &&
        now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    std::string line;
    if (waiting) {
        line = state.PhaseText(now); // "Warte auf den Server … 12 s"
    } else {
        const std::string current = std::to_string(state.Current);
        const std::string total = std::to_string(state.Total);
        const bool bytes = phase == TRunPhase::Fetching;
        line = exporting_ ? "Export" : bytes ? "Download" : "Laden";
        if (state.Total == 0) {
            line += ": " + current + (bytes ? " Bytes" : " Datensätze"_cp1252);
        } else {
            const int percent = std::min(state.ProgressPercent, 100);
            line += ": [" + std::string(static_cast<size_t>(percent / 5), '#') +
                    std::string(static_cast<size_t>(20 - percent / 5), '.') + "] " +
                    std::to_string(percent) + " % (" + current + "/" + total +
                    (bytes ? " Bytes)" : ")");
        }
    }
    if (line.empty()) return;
    lastDraw_ = now;
    const std::string out = "\r" + Cp1252ToUtf8(line) + "\x1b[K";
    std::fwrite(out.data(), 1, out.size(), stderr);
    barShown_ = true;
    transient_ = waiting;
    barPhase_ = phase;
}

void TTerminalRun::EndBar() {
    if (!barShown_) return;
    std::fputs(transient_ ? "\r\x1b[K" : "\n", stderr);
    barShown_ = false;
}

} // namespace velquin::cli
