#include "app/core/Progress.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace velquin {

namespace {

// The picture's new top when ShownPercent stood exactly on a threshold.
int ThresholdTop(int shownPercent, int top) {
    switch (shownPercent) {
    case 15:
        return 60;
    case 23:
        return 55;
    case 28:
        return 50;
    case 40:
        return 45;
    case 50:
        return 40;
    case 55:
        return 34;
    case 65:
        return 30;
    default:
        return top;
    }
}

int Percent(std::int64_t current, std::int64_t total) {
    if (total == 0) return 100;
    double p = std::trunc(static_cast<double>(current) * 100.0 / static_cast<double>(total));
    if (p > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (p < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(p);
}

} // namespace

std::string TProgressState::Label() const {
    return Counted ? fmt::format("{} - {}", Current, Total) : std::string();
}

std::string TProgressState::PercentText() const {
    return Counted ? fmt::format("{} %", ProgressPercent) : std::string();
}

void TProgress::AdvanceProgress(std::int64_t current, std::int64_t total) {
    const bool first = !state_.Counted;
    state_.Counted = true;
    state_.Current = current;
    state_.Total = total;
    state_.ProgressPercent = Percent(current, total);
    if (state_.ProgressPercent > state_.ShownPercent) {
        state_.PictureLeft += 2;
        state_.PictureTop = ThresholdTop(state_.ShownPercent, state_.PictureTop);
        if (OnPictureMoved) OnPictureMoved();
        state_.ShownPercent = state_.ProgressPercent;
    }
    if (!OnLabelChanged) return;
    const auto now = std::chrono::steady_clock::now();
    if (first || state_.ProgressPercent != labelPercent_ || now - labelTime_ >= LabelInterval) {
        labelPercent_ = state_.ProgressPercent;
        labelTime_ = now;
        OnLabelChanged();
    }
}

void TProgress::Restart() {
    state_.PictureLeft = TProgressState::StartLeft;
    state_.PictureTop = TProgressState::StartTop;
    state_.Counted = false;
    state_.Current = state_.Total = 0;
    state_.ProgressPercent = 0;
    state_.ShownPercent = 0;
    if (OnPictureMoved) OnPictureMoved();
    if (OnLabelChanged) OnLabelChanged();
}

} // namespace velquin
