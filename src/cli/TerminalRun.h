#pragma once

#include "app/core/RunWorkflow.h"
#include "platform/Ports.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquin::cli {

// A run on the terminal: the log lines and a progress bar go to standard
// error (the bar only when it is a terminal), message boxes are collected and
// printed when the export is over. SIGINT, SIGTERM and SIGHUP cancel an
// export at the next record (exit code 128 + the signal); before the export,
// at a second signal, or while an office process runs the export, they end
// the program at once with that code after ending the office and removing the
// temporary files. An input file that can no longer be read
// (SIGBUS from its mapping) ends the program the same way with exit code 1.
class TTerminalRun : public IRunView, public IMessageBoxes {
public:
    explicit TTerminalRun(bool quiet);
    ~TTerminalRun() override;
    TTerminalRun(const TTerminalRun&) = delete;
    TTerminalRun& operator=(const TTerminalRun&) = delete;

    TLogBook Log;
    TProgress Progress;
    TRunWorkflow Workflow{Log, Progress, *this};

    // Prints the collected message texts (the success report not when
    // quiet) and answers the exit code: 0 when the exports ended done, 128 +
    // the signal when one cancelled it.
    int Finish();
    // The line a signal that ends the run at once appends to this log file
    // (the file's folder must exist), so the run is not missing from it; an
    // empty file: none.
    void LogWhenEnded(const std::filesystem::path& file, const std::string& line);
    // The message texts of the export, in order.
    const std::vector<std::string>& Messages() const { return boxes_; }
    // Drops them: a run of several statements reports its last one's.
    void ForgetMessages() { boxes_.clear(); }

    void ShowProgressWindow() override {}
    void CloseProgressWindow() override;
    void RepaintProgressWindow() override;
    void DisableInputs() override {}
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                            TMsgDlgButtons buttons) override;

private:
    void DrawBar(bool force);
    void EndBar();

    bool quiet_;
    bool bar_;
    bool exporting_ = false;
    bool barShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::vector<std::string> boxes_;
    std::shared_ptr<IMessageBoxes> previousBoxes_;
};

} // namespace velquin::cli
