/*
 * Drives TProgress step by step and checks the state it keeps: percentage, picture position, label
 * and phase text. AdvanceProgress takes the current record and the total; the callbacks report
 * picture moves and label changes, which the tests count. Where time matters, the tests shift
 * PhaseStart or pass in a point in time instead of waiting. A last test checks that TLogBook keeps
 * its lines and passes them on to its callbacks.
 */
#include "app/core/Progress.h"

#include "app/core/LogBook.h"
#include "platform/CodePage.h"

#include <chrono>
#include <gtest/gtest.h>
#include <utility>

using namespace velquin;

namespace {

// Counts the callbacks of one TProgress. The lambdas hold this, so a copy would go on counting
// into the original; the tests build it in place.
struct Counted {
    TProgress progress;
    int moves = 0;
    int labels = 0;
    Counted() {
        progress.OnPictureMoved = [this] { ++moves; };
        progress.OnLabelChanged = [this] { ++labels; };
    }
};

TEST(AdvanceProgress, TenRecordsMoveThePictureTenTimesAndClimbAtFortyAndFifty) {
    Counted c;
    std::vector<int> tops;
    for (int i = 1; i <= 10; ++i) {
        c.progress.AdvanceProgress(i, 10);
        tops.push_back(c.progress.State().PictureTop);
    }
    EXPECT_EQ(c.moves, 10);
    EXPECT_EQ(c.labels, 10);
    // Each of the ten moves shifts the picture by 2 from its start at -80.
    EXPECT_EQ(c.progress.State().PictureLeft, -80 + 20);
    // The top changes after the steps from 40 and from 50 only.
    EXPECT_EQ(tops, (std::vector<int>{66, 66, 66, 66, 45, 40, 40, 40, 40, 40}));
    EXPECT_EQ(c.progress.State().ProgressPercent, 100);
    EXPECT_EQ(c.progress.State().Label(), "10 - 10");
}

TEST(AdvanceProgress, OneHundredTwentyRecordsMoveThePictureOneHundredTimes) {
    Counted c;
    for (int i = 1; i <= 120; ++i)
        c.progress.AdvanceProgress(i, 120);
    // One record is about 0.83 percent, so the 120 calls pass through each whole percent from 1 to
    // 100 and 20 of them change nothing. The picture follows the percentage, not the records: -80
    // + 100 * 2 = 120.
    EXPECT_EQ(c.moves, 100);
    EXPECT_EQ(c.progress.State().PictureLeft, 120);
    EXPECT_EQ(c.progress.State().PictureTop, 30);
    EXPECT_EQ(c.progress.State().Label(), "120 - 120");
}

TEST(AdvanceProgress, MoreRecordsThanAnnouncedGoOnAboveOneHundred) {
    Counted c;
    for (int i = 1; i <= 4; ++i)
        c.progress.AdvanceProgress(i, 2);
    // The steps give 50, 100, 150 and 200 percent; the value is not capped, and the picture moves
    // on each change.
    EXPECT_EQ(c.progress.State().ProgressPercent, 200);
    EXPECT_EQ(c.moves, 4);
    EXPECT_EQ(c.progress.State().Label(), "4 - 2");
    EXPECT_EQ(c.progress.State().PercentText(), "200 %");
}

TEST(AdvanceProgress, ATotalOfZeroCountsAsComplete) {
    Counted c;
    c.progress.AdvanceProgress(0, 0);
    EXPECT_EQ(c.progress.State().ProgressPercent, 100);
    EXPECT_EQ(c.moves, 1);
    EXPECT_EQ(c.progress.State().Label(), "0 - 0");
    // The percentage is already 100 and stays there, so the picture does not move again.
    c.progress.AdvanceProgress(5, 0);
    EXPECT_EQ(c.moves, 1);
}

TEST(AdvanceProgress, TheLabelIsToldOnPercentageChangesAndEveryIntervalOnly) {
    // (records, total): a known total tells once per percent, an unknown
    // total (0) once per interval; the label always reads the latest step.
    for (const auto& [records, total] : {std::pair<int, int>{100000, 100000}, {100000, 0}}) {
        Counted c;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= records; ++i)
            c.progress.AdvanceProgress(i, total);
        // The number of interval-driven calls depends on how fast the machine runs, so the upper
        // bound comes from the measured time, with 1 added for the interval begun. With a total of
        // 0 the percentage changes just once, to 100.
        const auto intervals =
            (std::chrono::steady_clock::now() - start) / TProgress::LabelInterval + 1;
        const int percents = total == 0 ? 1 : 100;
        EXPECT_GE(c.labels, percents);
        EXPECT_LE(c.labels, percents + intervals);
        EXPECT_EQ(c.progress.State().Label(), std::to_string(records) + " - " + std::to_string(total));
    }
}

TEST(AdvanceProgress, RestartPutsThePictureBack) {
    Counted c;
    for (int i = 1; i <= 3; ++i)
        c.progress.AdvanceProgress(i, 3);
    c.progress.Restart();
    const TProgressState& s = c.progress.State();
    EXPECT_EQ(s.PictureLeft, -80);
    EXPECT_EQ(s.PictureTop, 66);
    EXPECT_EQ(s.Label(), "");
    EXPECT_EQ(s.PercentText(), "");
    EXPECT_EQ(s.ShownPercent, 0);
    EXPECT_EQ(s.ProgressPercent, 0);
}

// The status line of each phase, at a given time after the phase began.
TEST(AdvanceProgress, ThePhaseTextSaysWhatTheRunWaitsFor) {
    using std::chrono::milliseconds;
    // Seconds are cut, not rounded: 999 ms is 0 s and 12500 ms is 12 s. Fetching shows seconds
    // until a step arrives, then a percentage: 40 of 200 is 20 %. Unlike ProgressPercent, the
    // phase text stops at 100 %.
    const struct {
        TRunPhase phase;
        milliseconds after;
        int records; // of 200, 0: no step
        const char* text;
    } cases[] = {
        {TRunPhase::None, milliseconds(0), 0, ""},
        {TRunPhase::Waiting, milliseconds(999), 0, "Warte auf den Server … 0 s"},
        {TRunPhase::Waiting, milliseconds(12500), 0, "Warte auf den Server … 12 s"},
        {TRunPhase::Fetching, milliseconds(3000), 0, "Lade vom Server … 3 s"},
        {TRunPhase::Fetching, milliseconds(3000), 40, "Lade vom Server … 20 %"}, // bytes
        {TRunPhase::Loading, milliseconds(0), 0, "Lade … 0 %"},
        {TRunPhase::Loading, milliseconds(0), 90, "Lade … 45 %"},
        {TRunPhase::Exporting, milliseconds(0), 74, "Exportiere … 37 %"},
        {TRunPhase::Exporting, milliseconds(0), 300, "Exportiere … 100 %"}, // more than announced
    };
    for (const auto& c : cases) {
        TProgress progress;
        int told = 0;
        progress.OnLabelChanged = [&] { ++told; };
        progress.SetPhase(c.phase);
        // SetPhase itself tells the label once, even for None; this is checked before the steps
        // add calls of their own.
        EXPECT_EQ(told, 1);
        for (int i = 1; i <= c.records; ++i)
            progress.AdvanceProgress(i, 200);
        const TProgressState& s = progress.State();
        EXPECT_EQ(s.PhaseText(s.PhaseStart + c.after), Utf8ToCp1252(c.text)) << c.text;
    }
}

TEST(AdvanceProgress, TicksTellTheLabelOncePerSecond) {
    TProgress progress;
    int told = 0;
    progress.OnLabelChanged = [&] { ++told; };
    progress.SetPhase(TRunPhase::Waiting);
    // Moving the start back stands in for waiting. The count of 1 comes from SetPhase; at 0.4 s
    // the tick has nothing new to tell. At 1.4 s the first tick reports second 1 and the next one
    // finds it already told.
    progress.State().PhaseStart -= std::chrono::milliseconds(400);
    progress.Tick();
    EXPECT_EQ(told, 1) << "still second 0";
    progress.State().PhaseStart -= std::chrono::seconds(1);
    progress.Tick();
    progress.Tick();
    EXPECT_EQ(told, 2);
}

TEST(LogBook, AppendsLinesAndTellsItsViews) {
    TLogBook log;
    std::vector<std::string> seen;
    int cleared = 0;
    log.OnLineAdded = [&](const std::string& line) { seen.push_back(line); };
    log.OnCleared = [&] { ++cleared; };
    log.AddLogLine("Starte LogBuch");
    log.AddLogLine("Verbinde mit FTP");
    EXPECT_EQ(log.Lines(), (TStringList{"Starte LogBuch", "Verbinde mit FTP"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Starte LogBuch", "Verbinde mit FTP"}));
    log.Clear();
    EXPECT_TRUE(log.Lines().Empty());
    EXPECT_EQ(cleared, 1);
}

} // namespace
