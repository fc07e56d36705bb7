#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velquin {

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
    std::string Label; // "current - total"
};

class TProgress {
public:
    const TProgressState& State() const { return state_; }
    TProgressState& State() { return state_; }

    // One progress step: the picture moves 2 pixels right when the
    // percentage rose, and climbs at the thresholds; the label shows
    // "current - total". A total of 0 counts as complete (100 %).
    void AdvanceProgress(std::int64_t current, std::int64_t total);
    // Picture back to its start, label empty, both percentages 0.
    void Restart();

    std::function<void()> OnPictureMoved; // repaint the picture now
    std::function<void()> OnLabelChanged; // repaint the label now

private:
    TProgressState state_;
};

} // namespace velquin
