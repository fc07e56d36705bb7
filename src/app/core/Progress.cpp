/*
 * Keeps the state behind the progress display: counts, percentage, phase and the picture's place.
 * AdvanceProgress, SetPhase and Restart change that state and call the hooks, while Tick only
 * watches the clock; Label, PercentText and PhaseText make the texts from the state on demand.
 */
#include "app/core/Progress.h"

#include "platform/Cp1252Literal.h"

#include <algorithm>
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
    // The product is formed in double, so large counts cannot overflow; 2 of 3 gives 66.67, cut to
    // 66. The limits below are needed because casting a double outside int's range is undefined.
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

std::string TProgressState::PhaseText(std::chrono::steady_clock::time_point now) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - PhaseStart).count();
    // A count beyond its total, say 3 of 2, makes 150 percent; here it is shown as 100, while
    // PercentText leaves it.
    const int percent = Counted ? std::clamp(ProgressPercent, 0, 100) : 0;
    switch (Phase) {
    case TRunPhase::Waiting:
        return fmt::format("Warte auf den Server … {} s"_cp1252, seconds);
    case TRunPhase::Fetching:
        // The share of the announced bytes, once any arrived.
        if (Counted) return fmt::format("Lade vom Server … {} %"_cp1252, percent);
        return fmt::format("Lade vom Server … {} s"_cp1252, seconds);
    case TRunPhase::Loading:
        return fmt::format("Lade … {} %"_cp1252, percent);
    case TRunPhase::Exporting:
        return fmt::format("Exportiere … {} %"_cp1252, percent);
    case TRunPhase::None:
        break;
    }
    return {};
}

void TProgress::AdvanceProgress(std::int64_t current, std::int64_t total) {
    // Read before Counted is set: the first count after a Restart has to reach the label at once.
    const bool first = !state_.Counted;
    state_.Counted = true;
    state_.Current = current;
    state_.Total = total;
    state_.ProgressPercent = Percent(current, total);
    // Only a new highest percentage moves the picture. ThresholdTop gets the old ShownPercent, so
    // a step from 15 to 16 sets the top to 60; ShownPercent must be updated after it.
    if (state_.ProgressPercent > state_.ShownPercent) {
        state_.PictureLeft += 2;
        state_.PictureTop = ThresholdTop(state_.ShownPercent, state_.PictureTop);
        if (OnPictureMoved) OnPictureMoved();
        state_.ShownPercent = state_.ProgressPercent;
    }
    if (!OnLabelChanged) return;
    const auto now = std::chrono::steady_clock::now();
    // Limits how often the label is redrawn when counts come quickly; the state itself is current
    // either way.
    if (first || state_.ProgressPercent != labelPercent_ || now - labelTime_ >= LabelInterval) {
        labelPercent_ = state_.ProgressPercent;
        labelTime_ = now;
        OnLabelChanged();
    }
}

void TProgress::SetPhase(TRunPhase phase) {
    state_.Phase = phase;
    state_.PhaseStart = std::chrono::steady_clock::now();
    // Tick then stays silent through second 0, which the call below already announces.
    labelSeconds_ = {};
    if (OnLabelChanged) OnLabelChanged();
}

void TProgress::Tick() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - state_.PhaseStart);
    if (seconds == labelSeconds_) return;
    labelSeconds_ = seconds;
    if (OnLabelChanged) OnLabelChanged();
}

void TProgress::Restart() {
    state_.PictureLeft = TProgressState::StartLeft;
    state_.PictureTop = TProgressState::StartTop;
    // With Counted false the next AdvanceProgress reports whatever labelPercent_ still holds; the
    // phase and its start are left alone.
    state_.Counted = false;
    state_.Current = state_.Total = 0;
    state_.ProgressPercent = 0;
    state_.ShownPercent = 0;
    if (OnPictureMoved) OnPictureMoved();
    if (OnLabelChanged) OnLabelChanged();
}

} // namespace velquin
