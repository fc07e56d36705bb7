#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace velquin {

// What a run is doing, for the progress window's status line.
enum class TRunPhase { None, Waiting, Fetching, Loading, Exporting };

// The state of the progress window as plain data: the moving picture's
// place, the record label and the percentages. The window (or the command
// line's progress bar) follows it through the hooks.
struct TProgressState {
    static constexpr int StartLeft = -80; // just outside the left edge
    static constexpr int StartTop = 66;

    int ProgressPercent = 0; // of the latest step
    int ShownPercent = 0;    // at which the picture last moved
    bool ProgressMayClose = false;
    int PictureLeft = StartLeft;
    int PictureTop = StartTop;
    bool Counted = false; // a step was made since the start
    std::int64_t Current = 0;
    std::int64_t Total = 0;
    TRunPhase Phase = TRunPhase::None;
    std::chrono::steady_clock::time_point PhaseStart{};

    // "current - total", empty before the first step. Formatted on request
    // only: a load or export steps once per record, the label is shown far
    // more rarely.
    std::string Label() const;
    // "47 %" beside the record counter, empty before the first step.
    std::string PercentText() const;
    // What the run waits for: "Warte auf den Server … 12 s", "Lade vom
    // Server … 3 s" (or "… 20 %" of the announced bytes), "Lade … 45 %",
    // "Exportiere … 37 %"; empty outside a run.
    std::string PhaseText(std::chrono::steady_clock::time_point now) const;
};

class TProgress {
public:
    const TProgressState& State() const { return state_; }
    TProgressState& State() { return state_; }

    // One progress step: the picture moves 2 pixels right when the
    // percentage rose, and climbs at the thresholds; the label shows
    // "current - total". A total of 0 counts as complete (100 %). The label
    // hook is told on a percentage change and otherwise at most every
    // LabelInterval.
    void AdvanceProgress(std::int64_t current, std::int64_t total);
    // Picture back to its start, label empty, both percentages 0.
    void Restart();
    // The run goes on to its next phase; the label hook is told.
    void SetPhase(TRunPhase phase);
    // While the run waits (a transfer): the label hook is told when the
    // seconds shown change.
    void Tick();

    std::function<void()> OnPictureMoved; // repaint the picture now
    std::function<void()> OnLabelChanged; // repaint the label now

    static constexpr std::chrono::milliseconds LabelInterval{100};

private:
    TProgressState state_;
    int labelPercent_ = 0; // percentage when the label hook was last told
    std::chrono::seconds labelSeconds_{}; // seconds of the phase when last told
    std::chrono::steady_clock::time_point labelTime_{};
};

} // namespace velquin
