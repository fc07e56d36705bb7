#pragma once

#include "app/core/Curl.h"
#include "app/core/RunWorkflow.h"
#include "platform/Ports.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquin::cli {

// A run on the terminal: the log lines and a progress line go to standard
// error (the line only when it is a terminal and not quiet: the seconds of
// waiting for the gateway, then bars of the download's bytes, the load's and
// the export's records), message boxes are collected and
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
    // Messages name a file in this folder as shown instead ("die Datei
    // FOLDER/x.txt" becomes "die Standardausgabe"): the export's temporary
    // file stands for where it goes.
    void ShowFolderAs(const std::string& folder, const std::string& shown);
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
    std::string Shown(std::string text) const;
    void EndBar();

    bool quiet_;
    bool bar_;
    bool exporting_ = false;
    bool barShown_ = false;
    bool transient_ = false; // the line shown says how long a wait lasts; it goes at its end
    TRunPhase barPhase_ = TRunPhase::None; // of the line shown
    std::chrono::steady_clock::time_point lastDraw_{};
    std::vector<std::string> boxes_;
    std::string folder_, folderShown_;
    std::shared_ptr<IMessageBoxes> previousBoxes_;
    TTransferHook previousHook_;
};

} // namespace velquin::cli
