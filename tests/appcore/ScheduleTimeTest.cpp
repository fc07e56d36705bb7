// The common times in German: what systemd makes of their calendar, and the
// next run worked out for cron against systemd's own next elapse.

#include "app/core/Schedules.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <ctime>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace velquin;

namespace {

struct Analyzed {
    std::string normalized, next;
};

// systemd-analyze calendar seen from `base`: the normalized form and the
// next elapse as "YYYY-MM-DD HH:MM".
Analyzed SystemdCalendar(const std::string& calendar, std::time_t base) {
    const auto r = velquin::test::RunShell("systemd-analyze calendar --base-time=@" +
                                           std::to_string(base) + " '" + calendar + "' 2>&1");
    std::smatch normalized, next;
    std::regex_search(r.out, normalized, std::regex("Normalized form: (.*)"));
    std::regex_search(r.out, next, std::regex(R"(Next elapse: \S+ (\S+ \d\d:\d\d))"));
    return {normalized[1].str(), next[1].str()};
}

std::string MinuteText(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// A point in local time.
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(ScheduleTime, GermanFormsMeanWhatSystemdAndCronMakeOfThem) {
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    struct Case {
        const char* german; // as typed, UTF-8
        const char* normalized;
        const char* cron;
        const char* shown; // how the list says it
    };
    const Case cases[] = {
        {"täglich 06:00", "*-*-* 06:00:00", "0 6 * * *", "täglich 06:00"},
        {"Täglich um 6 Uhr", "*-*-* 06:00:00", "0 6 * * *", "täglich 06:00"},
        {"werktags 07:30", "Mon..Fri *-*-* 07:30:00", "30 7 * * 1-5", "werktags 07:30"},
        {"montags 06:00", "Mon *-*-* 06:00:00", "0 6 * * 1", "montags 06:00"},
        {"dienstags 00:05", "Tue *-*-* 00:05:00", "5 0 * * 2", "dienstags 00:05"},
        {"mittwochs 12:00", "Wed *-*-* 12:00:00", "0 12 * * 3", "mittwochs 12:00"},
        {"donnerstags 23:59", "Thu *-*-* 23:59:00", "59 23 * * 4", "donnerstags 23:59"},
        {"freitags um 18:15", "Fri *-*-* 18:15:00", "15 18 * * 5", "freitags 18:15"},
        {"samstags 8:00", "Sat *-*-* 08:00:00", "0 8 * * 6", "samstags 08:00"},
        {"sonntags 20:00", "Sun *-*-* 20:00:00", "0 20 * * 0", "sonntags 20:00"},
        {"monatlich 1. 06:00", "*-*-01 06:00:00", "0 6 1 * *", "monatlich 1. 06:00"},
        {"monatlich 15 um 9:45", "*-*-15 09:45:00", "45 9 15 * *", "monatlich 15. 09:45"},
        {"monatlich 31. 06:00", "*-*-31 06:00:00", "0 6 31 * *", "monatlich 31. 06:00"},
        {"stündlich", "*-*-* *:00:00", "0 * * * *", "stündlich"},
    };
    // Friday, 18 December 2026, and a base in February for the 31st.
    const std::time_t bases[] = {Local(2026, 12, 18, 10, 0, 30), Local(2027, 2, 27, 23, 59, 59)};
    for (const Case& c : cases) {
        const std::string calendar = ScheduleCalendar(c.german);
        const std::string cron = CronTime(calendar);
        EXPECT_EQ(cron, c.cron) << c.german;
        EXPECT_EQ(Cp1252ToUtf8(DescribeCalendar(calendar)), c.shown) << c.german;
        for (const std::time_t base : bases) {
            const Analyzed systemd = SystemdCalendar(calendar, base);
            EXPECT_EQ(systemd.normalized, c.normalized) << c.german << " as " << calendar;
            const std::optional<std::time_t> next = NextCronRun(cron, base);
            ASSERT_TRUE(next) << c.german;
            EXPECT_EQ(MinuteText(*next), systemd.next) << c.german << " from " << MinuteText(base);
        }
    }
}

TEST(ScheduleTime, OtherTextsAreNoGermanForm) {
    for (const char* text : {"täglich 24:00", "täglich 06:60", "montags", "monatlich 32. 06:00",
                             "monatlich 0. 06:00", "monatlich 06:00", "stündlich 06:00",
                             "jeden Tag 06:00", "Mon *-*-* 06:00", "täglich 06:00 07:00"}) {
        EXPECT_FALSE(ParseGermanTime(Utf8ToCp1252(text))) << text;
        EXPECT_EQ(ScheduleCalendar(text), text); // left to systemd's own forms
    }
    // A calendar in systemd's own forms is shown in German where it is one
    // of the common times, else as it is.
    const std::pair<const char*, const char*> shown[] = {
        {"Mon *-*-* 06:00:00", "montags 06:00"},
        {"daily", "täglich 00:00"},
        {"06:30", "täglich 06:30"},
        {"Sat,Sun 8,20:05", "Sat,Sun 8,20:05"},
        {"*-12-24 18:00", "*-12-24 18:00"},
        {"Mon *-*-01 06:00", "Mon *-*-01 06:00"},
    };
    for (const auto& [calendar, german] : shown)
        EXPECT_EQ(Cp1252ToUtf8(DescribeCalendar(calendar)), german) << calendar;
}

// Cron's own rule, which systemd does not share: with day of month and
// weekday both given, either one names a day.
TEST(ScheduleTime, TheNextCronRunTakesEitherDayField) {
    const std::time_t base = Local(2026, 12, 18, 10, 0, 30); // a Friday
    const std::pair<const char*, const char*> cases[] = {
        {"0 6 24 12 *", "2026-12-24 06:00"},
        {"0 6 1 * 1", "2026-12-21 06:00"}, // Monday before the first
        {"5 8,20 * * 6,0", "2026-12-19 08:05"},
        {"0 10 * * 5", "2026-12-25 10:00"}, // 10:00 today has passed
        {"* * * * *", "2026-12-18 10:01"},
    };
    for (const auto& [fields, next] : cases) {
        const std::optional<std::time_t> t = NextCronRun(fields, base);
        ASSERT_TRUE(t) << fields;
        EXPECT_EQ(MinuteText(*t), next) << fields;
    }
    EXPECT_FALSE(NextCronRun("0 6 31 2 *", base)); // never
    EXPECT_FALSE(NextCronRun("0 6 * *", base));
}

} // namespace
