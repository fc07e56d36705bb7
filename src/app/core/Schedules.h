#pragma once

// Runs on a calendar: a systemd user timer and service per schedule, or a
// crontab line where no user systemd is reachable. The command line and the
// desktop's schedule window write, list and remove them through here.

#include "app/core/Statements.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The common times, as people say them: "täglich 06:00", "werktags 06:00",
// "montags 06:00" (every weekday), "monatlich 1. 06:00", "stündlich".
struct TScheduleTime {
    enum class TRepeat { Hourly, Daily, Workdays, Weekly, Monthly };
    TRepeat Repeat = TRepeat::Daily;
    int Weekday = 0; // Weekly: 0 Monday .. 6 Sunday
    int Day = 1;     // Monthly: 1..31
    int Hour = 0;
    int Minute = 0;
};

// A German form (Windows-1252, any case, "um" and "Uhr" allowed:
// "werktags um 6:30 Uhr"); nullopt when the text is none.
std::optional<TScheduleTime> ParseGermanTime(std::string_view text);
// A calendar of the forms CalendarText writes (and daily, hourly, seconds
// ":00"); nullopt for any other.
std::optional<TScheduleTime> ParseCalendarTime(std::string_view calendar);
// As systemd's OnCalendar: "*-*-* 06:00", "Mon..Fri *-*-* 06:00",
// "Mon *-*-* 06:00", "*-*-01 06:00", "hourly".
std::string CalendarText(const TScheduleTime& time);
// As people say it (Windows-1252): "täglich 06:00", ...
std::string GermanText(const TScheduleTime& time);

// The calendar of --on (UTF-8): a German form translated, any other text as
// it is (systemd's calendar forms).
std::string ScheduleCalendar(std::string_view on);
// The calendar in German where it is one of the common times, else as it is.
std::string DescribeCalendar(std::string_view calendar);

// The five time fields of a crontab line for a systemd calendar of the forms
// "[Weekdays] [*-MM-DD] HH:MM[:00]", daily, weekly, monthly and hourly; any
// other raises Error.
std::string CronTime(const std::string& calendar);
// The first minute after `after` that the five time fields name, local time;
// nullopt when none within a year or the fields are not understood.
std::optional<std::time_t> NextCronRun(std::string_view fields, std::time_t after);

// A value for a line of a unit file or of the crontab: a line break would add
// directives or a second job, and no other control character belongs there.
// Raises Error naming `what`.
void CheckScheduleValue(std::string_view what, std::string_view value);

// "velquin-NAME": the name with letters, digits, "-" and "_" only; a name
// with none of them raises Error.
std::string ScheduleUnitName(const std::string& name);

// A new schedule. Texts are UTF-8, as the scheduled run's command line gets
// them; Statement as the user named it (key or name).
struct TScheduleRequest {
    std::string Name;
    std::string Statement;
    int Format = -1; // index of the export format table
    std::string On;  // a German form or a systemd calendar
    std::string Output;
    std::string MailTo;
    std::string MailSubject;
    bool Names = false;
    std::vector<std::string> Params; // NAME=EXPRESSION, evaluated at each run
};

// A schedule checked and ready to be written, for the folder it runs in.
struct TSchedulePlan {
    std::string Unit;        // velquin-NAME
    std::string Calendar;    // OnCalendar
    std::string ServiceText; // the unit files' texts
    std::string TimerText;
    std::string CronLine;    // without a line end; empty when the calendar has no cron form
    std::string CronProblem; // why it has none
};

// Checks the request (the statement's entry found by the caller) for a run in
// `folder`: its parameters resolve, no value breaks a line, the mail fields
// and the calendar are valid. A wrong one raises Error, nothing is written.
TSchedulePlan PlanSchedule(const TScheduleRequest& request, const TStatementFile& statements,
                           const std::string& entry, const std::filesystem::path& folder);

struct TScheduleResult {
    enum class TOutcome {
        Written,      // the unit files only (not switched on)
        Enabled,      // written and switched on
        EnableFailed, // written; switching on failed (EnableCommand says how, later)
        Cron,         // no user systemd, no unit left: the plan's CronLine belongs in the
                      // crontab (where the calendar has none, its CronProblem says why)
    };
    TOutcome Outcome = TOutcome::Written;
    std::filesystem::path TimerFile;
    std::string EnableCommand;
    bool SystemctlMissing = false; // Cron: there is no systemctl at all
};

// Writes the units and, with `enable`, switches the timer on. Where
// systemctl is missing or its user manager does not answer, no unit stays:
// the outcome is Cron. A unit that cannot be written raises Error.
TScheduleResult InstallSchedule(const TSchedulePlan& plan, bool enable);

// One schedule as listed: a unit pair, or a line of the user's crontab that
// runs this program with this configuration.
struct TScheduleEntry {
    std::string Name;      // UTF-8; a crontab line's --schedule mark or "crontab"
    std::string Calendar;  // OnCalendar, or the crontab's five fields
    std::string Command;   // ExecStart, or the crontab line's command
    std::string Statement; // Windows-1252: the statement's name
    std::string Format;    // the format's key
    std::string When;      // Windows-1252: the calendar in German where it can be
    std::string NextRun;   // "YYYY-MM-DD HH:MM"; empty when none is due
    std::string LastRun;   // time and result of the run log's last run of it; empty: none
    bool FromCrontab = false;
};

// The schedules, units by name first, then the crontab's lines.
std::vector<TScheduleEntry> ListSchedules(const TStatementFile& statements);

// Switches the timer off and removes its units; a name without units raises
// Error.
void RemoveSchedule(const std::string& name);

} // namespace velquin
