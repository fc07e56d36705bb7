// The schedule window: the list of schedules with their next run and last
// result, "Neu" writing the units the command line writes, "Entfernen".
// systemctl and crontab are stand-ins that record what they are asked.

#include "GuiFixture.h"
#include "app/core/ExportFormats.h"
#include "app/core/ExportPath.h"
#include "app/core/RunLog.h"
#include "app/gui/scheduleframe.h"
#include "platform/Cp1252Literal.h"
#include "support/FakeSystemPrograms.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <cstdlib>
#include <optional>

using namespace velquin;
using namespace velquin::test;
using velquin::gui::FromQt;

namespace {

class ScheduleWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Kunden is entry 0, the one Fill picks, and its texts hold no parameter, which the
        // refusal of "bis=heute" relies on.
        WriteStatements("[NAMES]\r\n0=Kunden\r\n1=Umsatz\r\n[SELECT]\r\n0=kundennr\r\n1=summe\r\n"
                        "[FROM]\r\n0=kunden\r\n1=umsatz\r\n");
        UsePrograms(systemctl);
        // Copied into a string because setenv may invalidate the pointer getenv returned. A
        // variable that was not set leaves oldXdg_ without a value, which TearDown tells apart
        // from an empty one.
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = xdg;
        ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        // The lambda looks up play when the dialog opens, so a test can assign it after SetUp. An
        // empty play would throw std::bad_function_call.
        oldHook_ = gui::SetScheduleDialogHook([this](gui::TScheduleDialog& d) { return play(d); });
    }
    void TearDown() override {
        // The installed hook captures this, so it must be gone before the fixture is destroyed.
        gui::SetScheduleDialogHook(oldHook_);
        ::setenv("PATH", oldPath_.c_str(), 1);
        if (oldXdg_)
            ::setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        GuiTest::TearDown();
    }
    // The stand-ins first on PATH.
    void UsePrograms(const FakeSystemPrograms& programs) {
        if (oldPath_.empty()) oldPath_ = std::getenv("PATH");
        ::setenv("PATH", (programs.Bin() + ":" + oldPath_).c_str(), 1);
    }
    std::filesystem::path Units() const { return dir.path() / "xdg/systemd/user"; }
    gui::TSchedules& Window() { return *W().Schedules; }
    // The texts of a row of the list.
    std::vector<std::string> Row(int row) {
        // item() returns null for a cell without an item, so the row must exist and be filled in
        // each column.
        std::vector<std::string> texts;
        for (int c = 0; c < Window().ScheduleTable->columnCount(); ++c)
            texts.push_back(FromQt(Window().ScheduleTable->item(row, c)->text()));
        return texts;
    }
    // The user's answers in the dialog: Kunden as xlsx, werktags at 06:30.
    static void Fill(gui::TScheduleDialog& d, const char* name) {
        // ParamsField is left alone, so a caller that typed parameters has to clear them itself.
        d.NameField->setText(name);
        d.StatementBox->setCurrentIndex(0);
        d.FormatBox->setCurrentIndex(FindExportFormat("xlsx"));
        d.OutputField->setText("Berichte/{statement}-{date}.{ext}");
        d.MailField->setText("a@example.org");
        d.RepeatBox->setCurrentIndex(1);
        d.TimeField->setTime(QTime(6, 30));
    }

    FakeSystemPrograms systemctl;
    // Plays the user in the dialog; what it returns is passed back as the dialog's result.
    std::function<int(gui::TScheduleDialog&)> play;

private:
    std::string oldPath_;
    std::optional<std::string> oldXdg_;
    gui::TScheduleDialogHook oldHook_;
};

TEST_F(ScheduleWindow, NewWritesTheUnitsOfTheCommandLineAndTheListShowsThem) {
    Start();
    Main().Zeitplaene1->trigger();
    ASSERT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().ScheduleTable->rowCount(), 0);
    std::vector<std::string> titles;
    for (int c = 0; c < Window().ScheduleTable->columnCount(); ++c)
        titles.push_back(FromQt(Window().ScheduleTable->horizontalHeaderItem(c)->text()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Statement", "Format", "Wann",
                                                "Nächster Lauf"_cp1252, "Letztes Ergebnis"}));

    // One opening of the dialog covers three attempts. A refused accept() leaves the result at
    // Rejected and the dialog usable, so the lambda corrects the fields and tries again; only the
    // last attempt passes.
    play = [&](gui::TScheduleDialog& d) {
        Fill(d, "");
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected) << "a schedule without a name must not pass";
        Fill(d, "kunden-werktags");
        d.ParamsField->setText("bis=heute");
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected) << "Kunden has no parameter :bis";
        d.ParamsField->clear();
        d.accept();
        return d.result();
    };
    Window().button_new->click();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Der Name des Zeitplans braucht Buchstaben oder Ziffern",
                              "Das Statement hat keine Parameter, also auch nicht :bis"}));
    // The reload comes before the enable because the user manager must first read the new unit
    // files. The last two calls are the list being read again; list-timers is asked only now that
    // a unit exists.
    EXPECT_EQ(systemctl.Calls(), "crontab -l\n" // the empty list
                                 "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-kunden-werktags.timer\n"
                                 "systemctl --user list-timers --all --no-legend --no-pager "
                                 "velquin-*\n"
                                 "crontab -l\n");
    // The units `schedule add kunden-werktags --statement Kunden --format
    // xlsx --on 'werktags 06:30' ...` writes in this folder.
    TScheduleRequest cli;
    cli.Name = "kunden-werktags";
    cli.Statement = "Kunden";
    cli.Format = FindExportFormat("xlsx");
    cli.On = "werktags 06:30";
    cli.Output = "Berichte/{statement}-{date}.{ext}";
    cli.MailTo = "a@example.org";
    TStatementFile statements;
    // Plans the same request directly, so the files the dialog wrote can be compared with the
    // planned texts as a whole.
    const TSchedulePlan plan =
        PlanSchedule(cli, statements, "0=Kunden", std::filesystem::current_path());
    EXPECT_EQ(ReadFile(Units() / "velquin-kunden-werktags.timer"), plan.TimerText);
    EXPECT_EQ(ReadFile(Units() / "velquin-kunden-werktags.service"), plan.ServiceText);
    EXPECT_NE(plan.TimerText.find("\nOnCalendar=Mon..Fri *-*-* 06:30\n"), std::string::npos);

    ASSERT_EQ(Window().ScheduleTable->rowCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"kunden-werktags", "Kunden", "xlsx",
                                                "werktags 06:30", "-", "noch kein Lauf"}));

    // The next run from the user manager, the last result from the run log.
    systemctl.Answer("systemctl",
                     "Mon 2026-12-21 06:30:00 UTC 2 days left - - "
                     "velquin-kunden-werktags.timer velquin-kunden-werktags.service\n");
    // The entry names no schedule; statement and format are what it has in common with the one in
    // the list.
    TRunLogEntry run;
    run.Time = LocalNow();
    run.Statement = "Kunden";
    run.Format = "xlsx";
    run.Result = "Fehler: Der Server antwortet nicht";
    AppendRunLog(run);
    // Triggering the menu item again refreshes the list. Of "Mon 2026-12-21 06:30:00 UTC" the row
    // keeps date, hour and minute; the result starts with the time of the run, which differs each
    // time, so only its end is compared.
    Main().Zeitplaene1->trigger();
    const std::vector<std::string> row = Row(0);
    EXPECT_EQ(row[4], "2026-12-21 06:30");
    EXPECT_TRUE(row[5].ends_with(" Fehler: Der Server antwortet nicht")) << row[5];

    // Removing asks first: "No" keeps the timer, and the same click answered with "Yes" deletes
    // both units.
    answers = {mrNo};
    Window().button_remove->click();
    EXPECT_TRUE(std::filesystem::exists(Units() / "velquin-kunden-werktags.timer"));
    answers = {mrYes};
    Window().button_remove->click();
    EXPECT_FALSE(std::filesystem::exists(Units() / "velquin-kunden-werktags.timer"));
    EXPECT_FALSE(std::filesystem::exists(Units() / "velquin-kunden-werktags.service"));
    EXPECT_EQ(Window().ScheduleTable->rowCount(), 0);
    EXPECT_TRUE(
        systemctl.Calls().ends_with("systemctl --user disable --now velquin-kunden-werktags.timer\n"
                                    "systemctl --user daemon-reload\n"
                                    "crontab -l\n"))
        << systemctl.Calls();
}

// The time picker's cases: each shows the picker it needs and gives the
// calendar of the German form.
TEST_F(ScheduleWindow, TheTimePickerCoversTheCommonCases) {
    Start();
    struct Case {
        // Indexes into the pickers: repeat 0 is daily, 1 Monday to Friday, 2 one weekday, 3 a day
        // of the month. Weekdays count from Monday as 0, so 2 gives Wed and 6 gives Sun.
        int repeat, weekday, day;
        const char* calendar;
        bool weekdayShown, dayShown;
    };
    const Case cases[] = {
        {0, 0, 1, "*-*-* 18:05", false, false},    {1, 0, 1, "Mon..Fri *-*-* 18:05", false, false},
        {2, 2, 1, "Wed *-*-* 18:05", true, false}, {2, 6, 1, "Sun *-*-* 18:05", true, false},
        {3, 0, 15, "*-*-15 18:05", false, true},
    };
    play = [&](gui::TScheduleDialog& d) {
        d.TimeField->setTime(QTime(18, 5));
        for (const Case& c : cases) {
            d.RepeatBox->setCurrentIndex(c.repeat);
            d.WeekdayBox->setCurrentIndex(c.weekday);
            d.DayBox->setValue(c.day);
            EXPECT_EQ(CalendarText(d.Time()), c.calendar);
            // isVisibleTo answers relative to the dialog, so it does not matter whether the dialog
            // itself is on screen.
            EXPECT_EQ(d.WeekdayBox->isVisibleTo(&d), c.weekdayShown) << c.calendar;
            EXPECT_EQ(d.DayBox->isVisibleTo(&d), c.dayShown) << c.calendar;
        }
        return QDialog::Rejected;
    };
    Main().Zeitplaene1->trigger();
    Window().button_new->click();
    // A rejected dialog writes nothing, not even the folder for the units.
    EXPECT_FALSE(std::filesystem::exists(Units()));
}

// Where the user's systemd does not answer, no unit stays: the crontab line
// is shown instead.
TEST_F(ScheduleWindow, WithoutAUserSystemdTheCrontabLineIsShown) {
    const FakeSystemPrograms refusing(1);
    UsePrograms(refusing);
    Start();
    play = [&](gui::TScheduleDialog& d) {
        Fill(d, "kunden");
        d.accept();
        return d.result();
    };
    Main().Zeitplaene1->trigger();
    Window().button_new->click();
    ASSERT_EQ(boxes.size(), 1u);
    // 06:30 from Monday to Friday in crontab order: minute 30, hour 6, any day, any month,
    // weekdays 1-5. The cd is needed because cron starts jobs in the home folder, while the output
    // path is relative.
    EXPECT_NE(boxes[0].Text.find("crontab -e):\n\n30 6 * * 1-5 cd '"), std::string::npos)
        << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("'run' '--statement' 'Kunden' '--format' 'xlsx'"),
              std::string::npos)
        << boxes[0].Text;
    EXPECT_FALSE(std::filesystem::exists(Units() / "velquin-kunden.timer"));
    EXPECT_FALSE(std::filesystem::exists(Units() / "velquin-kunden.service"));
    // After the failed reload no enable is tried. The closing crontab -l is the list being read
    // again, without list-timers because no unit stayed.
    EXPECT_EQ(refusing.Calls(), "crontab -l\nsystemctl --user daemon-reload\ncrontab -l\n");
}

} // namespace
