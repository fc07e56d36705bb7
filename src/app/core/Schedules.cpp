/*
 * Turns a request for a recurring export into systemd user units or a crontab line, and lists and
 * removes what was installed. PlanSchedule checks the request, converts its time through
 * ScheduleCalendar and CronTime, and returns the finished texts without writing a file;
 * InstallSchedule then writes the units and asks systemctl to run them, or reports that cron is to
 * be used. ListSchedules goes the other way: it reads the units and crontab lines back, splits
 * their commands with the inverse of the quoting used for writing, and adds next and last runs.
 * The writing and reading halves are therefore tied to the same prefix, quoting and argument
 * order. Requests arrive in UTF-8, while messages and German time texts are CP1252.
 */
#include "app/core/Schedules.h"

#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/RunLog.h"
#include "app/core/Settings.h"
#include "app/core/SmtpMail.h"
#include "app/core/StatementParams.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Ports.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace velquin {

namespace fs = std::filesystem;

namespace {

// ScheduleUnitName puts this in front, TimerNextRuns and ListSchedules select units by it, and
// ListSchedules strips it again. Changing it hides the schedules already installed.
constexpr std::string_view kUnitPrefix = "velquin-";

// systemd's weekday names, Monday first, as GermanWeekdays.
constexpr std::array<std::string_view, 7> kCalendarDays = {"Mon", "Tue", "Wed", "Thu",
                                                           "Fri", "Sat", "Sun"};

// Runs of blanks count as one separator, so no word is empty, and a blank text gives an empty
// list.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "6", "06:30" as hour and minute.
bool ParseClock(const std::string& text, TScheduleTime& time) {
    // The whole text must match: "6" gives 6:00 and "06:30" gives 6:30, while "6:5" fails because
    // minutes need two digits. For "24:00" the result is false although time has already been
    // changed, so a caller must drop time on false.
    static const std::regex form(R"((\d{1,2})(?::(\d{2}))?)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    time.Hour = StrToInt(m[1].str());
    time.Minute = m[2].matched ? StrToInt(m[2].str()) : 0;
    return time.Hour < 24 && time.Minute < 60;
}

// The weekly form's day names, Monday first.
const std::vector<std::string>& GermanWeekdays() {
    // The order is shared with kCalendarDays: a position here is the Weekday value that
    // CalendarText uses as an index there.
    static const std::vector<std::string> days = {
        "montags", "dienstags", "mittwochs", "donnerstags", "freitags", "samstags", "sonntags"};
    return days;
}

} // namespace

// Works on lower-case CP1252 words with "um" and "uhr" dropped, so "Montags um 6 Uhr" becomes
// {"montags", "6"} and gives Weekly, Weekday 0, 6:00. Text that does not fit completely gives
// nullopt, which ScheduleCalendar takes as a sign that it is already a systemd expression.
std::optional<TScheduleTime> ParseGermanTime(std::string_view text) {
    std::vector<std::string> words;
    for (const std::string& word : Words(AnsiLowerCase(text)))
        if (word != "um" && word != "uhr") words.push_back(word);
    if (words.empty()) return std::nullopt;
    TScheduleTime time;
    using R = TScheduleTime::TRepeat;
    const std::string& first = words[0];
    if (first == "stündlich"_cp1252) {
        if (words.size() != 1) return std::nullopt;
        return TScheduleTime{R::Hourly};
    }
    // Index of the word that must hold the time of day; the monthly form moves it to 2 because the
    // day number stands in between.
    size_t clock = 1;
    const auto day = std::find(GermanWeekdays().begin(), GermanWeekdays().end(), first);
    if (first == "täglich"_cp1252) {
        time.Repeat = R::Daily;
    } else if (first == "werktags") {
        time.Repeat = R::Workdays;
    } else if (day != GermanWeekdays().end()) {
        time.Repeat = R::Weekly;
        time.Weekday = static_cast<int>(day - GermanWeekdays().begin());
    } else if (first == "monatlich" && words.size() > 1) {
        time.Repeat = R::Monthly;
        std::string number = words[1];
        if (number.ends_with('.')) number.pop_back();
        // For "monatlich 1. 06:00" the number is "1" once its dot is gone. The length limit also
        // turns away longer spellings of a valid day, such as "001".
        if (!TryStrToInt(number, time.Day) || number.size() > 2 || time.Day < 1 || time.Day > 31)
            return std::nullopt;
        clock = 2;
    } else {
        return std::nullopt;
    }
    // The time must be the last word: "täglich" alone and "täglich 06:00 foo" both fail here.
    if (words.size() != clock + 1 || !ParseClock(words[clock], time)) return std::nullopt;
    return time;
}

// Reads back the forms CalendarText writes, plus a few close variants. It is deliberately narrow:
// nullopt means there is no German wording for the text, not that systemd would refuse it.
std::optional<TScheduleTime> ParseCalendarTime(std::string_view calendar) {
    using R = TScheduleTime::TRepeat;
    std::vector<std::string> words = Words(calendar);
    if (words.size() == 1 && words[0] == "hourly") return TScheduleTime{R::Hourly};
    if (words.size() == 1 && words[0] == "daily") return TScheduleTime{R::Daily};
    if (words.empty() || words.size() > 3) return std::nullopt;
    TScheduleTime time;
    size_t at = 0;
    if (words[0] == "Mon..Fri") {
        time.Repeat = R::Workdays;
        ++at;
    } else if (const auto d = std::find(kCalendarDays.begin(), kCalendarDays.end(), words[0]);
               d != kCalendarDays.end()) {
        time.Repeat = R::Weekly;
        time.Weekday = static_cast<int>(d - kCalendarDays.begin());
        ++at;
    }
    static const std::regex date(R"(\*-\*-(\*|\d{2}))");
    std::smatch m;
    // A word before the last one must be the date. In "Mon *-*-* 06:00" at is 1 of 3 words, so
    // "*-*-*" is tested; in "Mon 06:00" at + 1 is already 2 and the date is skipped.
    if (at + 1 < words.size()) {
        if (!std::regex_match(words[at], m, date)) return std::nullopt;
        if (m[1].str() != "*") {
            // A fixed day of the month together with weekdays, as in "Mon *-*-01 06:00", has no
            // counterpart in TScheduleTime, which holds a single kind of repetition.
            if (time.Repeat != R::Daily) return std::nullopt;
            time.Repeat = R::Monthly;
            time.Day = StrToInt(m[1].str());
            if (time.Day < 1 || time.Day > 31) return std::nullopt;
        }
        ++at;
    }
    if (at + 1 != words.size()) return std::nullopt;
    std::string clock = words[at];
    // "06:00:00" is cut to "06:00"; other seconds keep their eight characters and fail the length
    // test on the next line.
    if (clock.size() == 8 && clock.ends_with(":00")) clock.resize(5);
    if (clock.size() != 5 || !ParseClock(clock, time)) return std::nullopt;
    return time;
}

// Weekly on Weekday 0 at 6:00 becomes "Mon *-*-* 06:00", and Monthly on day 1 becomes "*-*-01
// 06:00". ParseCalendarTime relies on the two-digit padding of day and clock, so both functions
// have to change together.
std::string CalendarText(const TScheduleTime& t) {
    using R = TScheduleTime::TRepeat;
    const std::string clock = fmt::format("{:02}:{:02}", t.Hour, t.Minute);
    switch (t.Repeat) {
    case R::Hourly:
        return "hourly";
    case R::Daily:
        return "*-*-* " + clock;
    case R::Workdays:
        return "Mon..Fri *-*-* " + clock;
    case R::Weekly:
        return std::string(kCalendarDays[static_cast<size_t>(t.Weekday)]) + " *-*-* " + clock;
    case R::Monthly:
        return fmt::format("*-*-{:02} {}", t.Day, clock);
    }
    return {};
}

// The words are those ParseGermanTime accepts, so a listed time can be entered again, for example
// "monatlich 1. 06:00". The result is CP1252.
std::string GermanText(const TScheduleTime& t) {
    using R = TScheduleTime::TRepeat;
    const std::string clock = fmt::format("{:02}:{:02}", t.Hour, t.Minute);
    switch (t.Repeat) {
    case R::Hourly:
        return "stündlich"_cp1252;
    case R::Daily:
        return "täglich "_cp1252 + clock;
    case R::Workdays:
        return "werktags " + clock;
    case R::Weekly:
        return GermanWeekdays()[static_cast<size_t>(t.Weekday)] + " " + clock;
    case R::Monthly:
        return fmt::format("monatlich {}. {}", t.Day, clock);
    }
    return {};
}

// The German form is parsed in CP1252 because its umlauts are compared in that code page. Text
// that is not German passes through unchanged in UTF-8 and is left for PlanSchedule to check.
std::string ScheduleCalendar(std::string_view on) {
    const std::optional<TScheduleTime> german = ParseGermanTime(Utf8ToCp1252(on));
    return german ? CalendarText(*german) : std::string(on);
}

std::string DescribeCalendar(std::string_view calendar) {
    const std::optional<TScheduleTime> time = ParseCalendarTime(calendar);
    return time ? GermanText(*time) : Utf8ToCp1252(calendar);
}

// Rewrites a systemd calendar text as the five crontab time fields: "Mon..Fri *-*-* 06:30" becomes
// "30 6 * * 1-5". The form it takes is smaller than systemd's, and it raises for the rest;
// PlanSchedule keeps that message instead of failing.
std::string CronTime(const std::string& on) {
    static const std::map<std::string, std::string> shortcuts = {{"hourly", "0 * * * *"},
                                                                 {"daily", "0 0 * * *"},
                                                                 {"weekly", "0 0 * * 1"},
                                                                 {"monthly", "0 0 1 * *"}};
    if (auto s = shortcuts.find(Trim(on)); s != shortcuts.end()) return s->second;
    static const std::map<std::string, std::string> days = {
        {"Mon", "1"}, {"Tue", "2"}, {"Wed", "3"}, {"Thu", "4"},
        {"Fri", "5"}, {"Sat", "6"}, {"Sun", "0"}};
    // Groups: 1 weekdays, 2 month, 3 day, 4 hours (a comma list is allowed), 5 a single minute.
    // Seconds are accepted only as zero, since cron has none.
    static const std::regex form(
        R"(^\s*(?:([A-Za-z.,]+)\s+)?(?:\*-(\*|\d{1,2})-(\*|\d{1,2})\s+)?(\*|[\d,]+):(\d{1,2})(?::0{1,2})?\s*$)");
    std::smatch m;
    if (!std::regex_match(on, m, form))
        throw Error("Die Zeitangabe \"" + Utf8ToCp1252(on) +
                    "\" lässt sich nicht als crontab-Zeile "
                    "schreiben (Form: \"Mon *-*-* 06:00\")"_cp1252);
    std::string dow = "*";
    if (m[1].matched) {
        dow = m[1].str();
        // Names are replaced inside the text, so "Mon,Wed" becomes "1,3" and "Mon..Fri" first
        // "1..5", then "1-5". A long name leaves letters behind ("Monday" gives "1day") and is
        // refused by the character test below.
        for (const auto& [name, number] : days)
            dow = StringReplaceAll(dow, name, number);
        dow = StringReplaceAll(dow, "..", "-");
        if (dow.find_first_not_of("0123456789,-") != std::string::npos)
            throw Error("Unbekannter Wochentag in \"" + Utf8ToCp1252(on) + "\"");
    }
    // Passing through an integer drops leading zeros: "06" becomes "6".
    auto number = [](const std::string& s) { return s == "*" ? s : IntToStr(StrToInt(s)); };
    std::string hours;
    std::stringstream hourList(m[4].str());
    for (std::string h; std::getline(hourList, h, ',');)
        hours += (hours.empty() ? "" : ",") + number(h);
    // Crontab order is minute, hour, day, month, weekday, so day (group 3) comes before month
    // (group 2), the reverse of the calendar text. Without a date part both are "*".
    return number(m[5].str()) + " " + hours + " " + (m[3].matched ? number(m[3].str()) : "*") +
           " " + (m[2].matched ? number(m[2].str()) : "*") + " " + dow;
}

namespace {

// The values a crontab time field allows ("*", "5", "1-5", "8,20"); empty
// when it is not understood.
std::set<int> CronValues(const std::string& field, int low, int high) {
    std::set<int> values;
    std::stringstream parts(field);
    for (std::string part; std::getline(parts, part, ',');) {
        int from = low, to = high;
        const size_t dash = part.find('-');
        if (part != "*" &&
            !(dash == std::string::npos ? TryStrToInt(part, from) && TryStrToInt(part, to)
                                        : TryStrToInt(part.substr(0, dash), from) &&
                                              TryStrToInt(part.substr(dash + 1), to)))
            return {};
        // Limits are clipped to the field's range: hour "25" runs from 25 to 23 and adds nothing,
        // which NextCronRun treats like a field it cannot read.
        for (int v = std::max(from, low); v <= std::min(to, high); ++v)
            values.insert(v);
    }
    return values;
}

} // namespace

// Finds the next matching local minute by jumping over days, hours and minutes that cannot match,
// which keeps the search short. It gives nullopt for a line without exactly five fields, for a
// field CronValues does not understand, and when nothing matches within 366 days.
std::optional<std::time_t> NextCronRun(std::string_view fields, std::time_t after) {
    const std::vector<std::string> f = Words(fields);
    if (f.size() != 5) return std::nullopt;
    const std::set<int> minutes = CronValues(f[0], 0, 59), hours = CronValues(f[1], 0, 23),
                        days = CronValues(f[2], 1, 31), months = CronValues(f[3], 1, 12);
    // The upper limit is 7 so that ranges such as "5-7" can be read: {5, 6, 7} becomes {0, 5, 6},
    // the numbering tm_wday uses.
    std::set<int> weekdays = CronValues(f[4], 0, 7);
    if (weekdays.erase(7) > 0) weekdays.insert(0); // 7 is Sunday too
    if (minutes.empty() || hours.empty() || days.empty() || months.empty() || weekdays.empty())
        return std::nullopt;
    // With both day fields restricted, either one names a day (crontab(5)).
    const bool eitherDay = f[2] != "*" && f[4] != "*";
    // Rounds to the next full minute, strictly later than after: both 120 and 125 give 180. A run
    // due in the current minute is therefore not reported again.
    std::time_t t = after - after % 60 + 60;
    for (const std::time_t end = after + 366L * 24 * 3600; t <= end;) {
        std::tm tm{};
        ::localtime_r(&t, &tm);
        // A field of "*" holds its full range, so in the "and" case it is true for each day and
        // the other field decides. For "0 6 1 * 1" both are restricted, and the 1st as well as
        // Mondays match.
        const bool dom = days.contains(tm.tm_mday), dow = weekdays.contains(tm.tm_wday);
        // Used to jump to midnight: at 22:30 it is 1350, leaving 90 minutes. The loop then reads
        // the local time afresh, so the place it lands on is tested like the others.
        const int minuteOfDay = tm.tm_hour * 60 + tm.tm_min;
        if (!months.contains(tm.tm_mon + 1) || !(eitherDay ? dom || dow : dom && dow))
            t += (24 * 60 - minuteOfDay) * 60L; // the next day
        else if (!hours.contains(tm.tm_hour))
            t += (60 - tm.tm_min) * 60L;
        else if (!minutes.contains(tm.tm_min))
            t += 60;
        else
            return t;
    }
    return std::nullopt;
}

// Schedule values end up on single lines of unit files and crontabs, where a line break would
// start a new entry of its own. The parameter what only names the value in the message.
void CheckScheduleValue(std::string_view what, std::string_view value) {
    for (const char c : value) {
        // Where char is signed, the bytes of UTF-8 umlauts are negative and would compare as below
        // 0x20 without this cast.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F)
            throw Error(fmt::format("Ungültiger Wert für {}: ein Zeitplan nimmt keine "
                                    "Zeilenumbrüche oder anderen Steuerzeichen (hier "
                                    "{:#04x})"_cp1252,
                                    what, code));
    }
}

// Works byte by byte, so a UTF-8 umlaut becomes two underscores: "Täglich 1" gives
// "velquin-T__glich_1". Names already made of the kept characters do not change, which lets a
// listed name be passed to RemoveSchedule.
std::string ScheduleUnitName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    // Also true for an empty name, so a unit is not named by the prefix and underscores alone.
    if (out.find_first_not_of('_') == std::string::npos)
        throw Error("Der Name des Zeitplans braucht Buchstaben oder Ziffern");
    return std::string(kUnitPrefix) + out;
}

namespace {

// An empty XDG_CONFIG_HOME counts as unset. Writing, listing and removing all go through this
// folder, so a different environment at listing time shows different schedules.
fs::path UnitFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path config = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "") / ".config";
    return config / "systemd" / "user";
}

std::string OwnExecutable() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("velquin-cli") : self.string();
}

// The command-line program beside this one: the desktop application
// schedules runs of velquin-cli.
std::string CliExecutable() {
    // The path becomes the first word of the scheduled command and of the pattern CrontabEntries
    // searches for, so the desktop and command-line programs have to arrive at the same one.
    const fs::path self = OwnExecutable();
    if (self.filename() == "velquin-cli") return self.string();
    const fs::path beside = self.parent_path() / "velquin-cli";
    std::error_code ec;
    return fs::exists(beside, ec) ? beside.string() : std::string("velquin-cli");
}

// Absolute because the scheduled run starts in the schedule's work folder, where a relative path
// would point elsewhere.
std::string ConfigArgument() {
    return fs::absolute(ConfigDirectory()).string();
}

// The command line of the scheduled run (UTF-8 arguments). A statement with
// :letzter_lauf runs with the schedule's own mark.
std::vector<std::string> RunCommand(const TScheduleRequest& r, bool ownMark) {
    // CrontabEntries recognises its lines by the words up to "run", so their order must stay in
    // step with the pattern there. Format is used as an index unchecked; PlanSchedule tests its
    // range before calling.
    std::vector<std::string> argv = {
        CliExecutable(),  "--config",
        ConfigArgument(), "run",
        "--statement",    r.Statement,
        "--format",       std::string(ExportFormatTable()[static_cast<size_t>(r.Format)].Key),
        "--quiet"};
    const std::pair<const char*, const std::string*> optional[] = {
        {"--output", &r.Output}, {"--mail-to", &r.MailTo}, {"--mail-subject", &r.MailSubject}};
    for (const auto& [option, value] : optional)
        if (!value->empty()) argv.insert(argv.end(), {option, *value});
    if (r.Names) argv.push_back("--names");
    for (const std::string& param : r.Params)
        argv.insert(argv.end(), {"--param", param});
    if (ownMark) argv.insert(argv.end(), {"--schedule", r.Name});
    return argv;
}

// Text in a unit file: "%" starts a specifier there.
std::string UnitText(const std::string& text) {
    return StringReplaceAll(text, "%", "%%");
}

// One argument of ExecStart: quoted, "$" not taken for a variable.
std::string UnitArgument(const std::string& arg) {
    // For example, 5% of "$x" is written as "5%% of \"$$x\"". UnitWords undoes this when schedules
    // are listed.
    std::string out = "\"";
    for (char c : UnitText(arg)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
        if (c == '$') out += '$';
    }
    return out + "\"";
}

// One argument for the shell of cron: in single quotes. Cron ends the command
// at a "%" unless a backslash stands before it, and takes that backslash
// away; outside the quotes, after a quote, "\\%" is always that escape, even
// after a backslash of the value.
std::string CronArgument(const std::string& arg) {
    // Quotes have to be replaced first, because the replacement for "%" brings in quotes of its
    // own. The value it's 5% becomes 'it'\''s 5'\%'', which CronWords joins back into one word.
    return "'" + StringReplaceAll(StringReplaceAll(arg, "'", "'\\''"), "%", "'\\%'") + "'";
}

std::string Join(const std::vector<std::string>& argv, std::string (*quote)(const std::string&)) {
    std::string out;
    for (const std::string& arg : argv)
        out += (out.empty() ? "" : " ") + quote(arg);
    return out;
}

// The words of ExecStart as UnitArgument wrote them.
std::vector<std::string> UnitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun, even if it has no characters: "" in quotes is kept as an
    // empty word, while repeated blanks add none. Without it an empty argument would vanish and
    // shift those after it.
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // The doubled "%" and "$" are undone only once the word is complete, after its
            // backslash escapes have been taken off.
            if (any)
                words.push_back(StringReplaceAll(StringReplaceAll(word, "%%", "%"), "$$", "$"));
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(StringReplaceAll(StringReplaceAll(word, "%%", "%"), "$$", "$"));
    return words;
}

// The words of a crontab command as CronArgument wrote them.
std::vector<std::string> CronWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c == '\\' && i + 1 < command.size()) {
            // Takes the character after a backslash literally, which turns \' and \% back into '
            // and %. Inside single quotes a backslash is ordinary text, so this branch needs
            // quoted to be false.
            word += command[++i];
            any = true;
        } else if (!quoted && c == ' ') {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// The value after `option` among the words; empty when it is not there.
std::string OptionValue(const std::vector<std::string>& words, std::string_view option) {
    const auto at = std::find(words.begin(), words.end(), option);
    return at != words.end() && at + 1 != words.end() ? *(at + 1) : std::string();
}

// The service's time limit from the setting; 0 is none.
std::string StartTimeout() {
    const TSettingRow& row = *FindSetting(SettingScheduleTimeout);
    std::string seconds = ReadSetting(SettingsKey, row.Name);
    // The default goes into the unit as it stands, without the check or the translation of "0"
    // below, so the settings table must hold it in a form systemd accepts.
    if (seconds.empty()) return std::string(row.Default);
    seconds = CheckedSettingText(row, seconds);
    // "infinity" is systemd's word for no limit.
    return seconds == "0" ? "infinity" : seconds;
}

void WriteUnit(const fs::path& file, const std::string& text) {
    TAtomicFile out(file.string());
    // The chain stops at the first step that fails, so errno is read for that step. Mode 0644 lets
    // the owner write and others read.
    if (!out.Open() || !out.Write(text) || !out.Commit(0644))
        throw Error("Die Datei " + Utf8ToCp1252(file.string()) +
                    " kann nicht geschrieben werden (" + SystemErrorText(errno) + ")");
}

bool Systemctl(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv = {"systemctl", "--user"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {}, output) == 0;
}

} // namespace

// Raises Error on the first value that cannot be scheduled and otherwise returns the texts for
// both systemd and cron. The order matters: control characters are refused before the values reach
// messages or file texts, and the format's range is tested before it serves as an index.
TSchedulePlan PlanSchedule(const TScheduleRequest& r, const TStatementFile& statements,
                           const std::string& entry, const fs::path& folder) {
    const std::pair<std::string_view, const std::string*> values[] = {
        {"NAME", &r.Name}, {"--on", &r.On}, {"--statement", &r.Statement}};
    for (const auto& [what, value] : values)
        CheckScheduleValue(what, *value);
    TSchedulePlan plan;
    plan.Unit = ScheduleUnitName(r.Name);
    if (r.Format < 0 || static_cast<size_t>(r.Format) >= ExportFormatTable().size())
        throw Error("Kein Exportformat gewählt"_cp1252);
    // The expressions are kept and evaluated at every run; whether every
    // parameter gets a fitting value is checked now, once.
    const std::string key = TStatementFile::EntryKey(entry);
    const std::vector<TStatementParam> params = statements.Params(key);
    std::map<std::string, std::string> given;
    // insert leaves an existing key alone, so of two --param values with the same name the first
    // one is checked here.
    for (const std::string& param : r.Params)
        given.insert(SplitAssignment(Utf8ToCp1252(param)));
    // Called for its errors; the resolved values are dropped, because a relative expression has to
    // be worked out anew at each run.
    ResolveParams(params, given, std::nullopt, LocalToday());
    const bool ownMark = std::any_of(params.begin(), params.end(), [](const TStatementParam& p) {
        return p.Name == LastRunParam;
    });
    const std::vector<std::string> run = RunCommand(r, ownMark);
    // Each word of the run's command line; a value is named by its option.
    for (size_t i = 0; i < run.size(); ++i)
        CheckScheduleValue(i == 0 ? "den Programmpfad" : run[i - 1], run[i]);
    const std::string workFolder = folder.string();
    CheckScheduleValue("den Arbeitsordner", workFolder);
    // At the end of a unit's line a backslash would join the next line to it.
    if (workFolder.ends_with('\\') || r.On.ends_with('\\'))
        throw Error("Der Arbeitsordner und --on dürfen nicht auf \\ enden"_cp1252);
    for (const std::string& to : SplitAddresses(Utf8ToCp1252(r.MailTo)))
        CheckMailAddress("--mail-to", to);
    CheckMailText("--mail-subject", Utf8ToCp1252(r.MailSubject));

    plan.Calendar = ScheduleCalendar(r.On);
    // A time that cron cannot express does not end the plan, since a systemd timer may still take
    // it. CronLine then stays unassigned and CronProblem holds the reason.
    try {
        plan.CronLine = CronTime(plan.Calendar) + " cd " + CronArgument(workFolder) + " && " +
                        Join(run, CronArgument);
    } catch (const Error& e) {
        plan.CronProblem = e.what();
    }
    // CronTime is stricter than systemd, so its failure proves nothing about the expression; this
    // asks systemd itself. On a machine without the tool the test is left out.
    if (ProgramExists("systemd-analyze") &&
        RunProgram({"systemd-analyze", "calendar", plan.Calendar}, {}) != 0)
        throw Error("Ungültige Zeitangabe: "_cp1252 + Utf8ToCp1252(r.On) +
                    " (Beispiele: \"täglich 06:00\", \"werktags 06:00\", \"montags 06:00\", "
                    "\"monatlich 1. 06:00\", \"stündlich\", \"Mon *-*-* 06:00\")"_cp1252);
    const std::string description =
        UnitText("Velquin: " + r.Statement + " als " +
                 std::string(ExportFormatTable()[static_cast<size_t>(r.Format)].Key) +
                 " exportieren (Zeitplan " + r.Name + ")");
    // The units' lines, one a source line.
    // clang-format off
    plan.ServiceText = "[Unit]\n"
                       "Description=" + description + "\n"
                       "\n"
                       "[Service]\n"
                       "Type=oneshot\n"
                       "TimeoutStartSec=" + StartTimeout() + "\n"
                       "WorkingDirectory=" + UnitText(workFolder) + "\n"
                       "ExecStart=" + Join(run, UnitArgument) + "\n";
    // The timer names no service, so systemd starts the one with the same base name; both files
    // must share plan.Unit. Persistent=true makes up for a run missed while the timer was
    // inactive, and "systemctl enable" needs the [Install] section. UnitValue reads "OnCalendar="
    // back by its line start.
    plan.TimerText = "[Unit]\n"
                     "Description=" + description + "\n"
                     "\n"
                     "[Timer]\n"
                     "OnCalendar=" + plan.Calendar + "\n"
                     "Persistent=true\n"
                     "\n"
                     "[Install]\n"
                     "WantedBy=timers.target\n";
    // clang-format on
    return plan;
}

// Tries systemd first and falls back to the Cron outcome, where the caller still has to deal with
// plan.CronLine, as nothing here touches the crontab. A failed enable is not a fallback: the units
// stay and EnableCommand holds the command to repeat.
TScheduleResult InstallSchedule(const TSchedulePlan& plan, bool enable) {
    TScheduleResult result;
    const fs::path dir = UnitFolder();
    const fs::path service = dir / (plan.Unit + ".service");
    result.TimerFile = dir / (plan.Unit + ".timer");
    const bool systemctl = ProgramExists("systemctl");
    if (systemctl) {
        std::error_code ec;
        // The error code is not looked at: if the folder is missing afterwards, WriteUnit fails
        // and raises with the file's name.
        fs::create_directories(dir, ec);
        WriteUnit(service, plan.ServiceText);
        WriteUnit(result.TimerFile, plan.TimerText);
        // Without enable the files are just written, and systemctl is not called.
        if (!enable) return result;
        // A user manager that does not answer would never run the units.
        if (Systemctl({"daemon-reload"})) {
            result.EnableCommand = "systemctl --user enable --now " + plan.Unit + ".timer";
            result.Outcome = Systemctl({"enable", "--now", plan.Unit + ".timer"})
                                 ? TScheduleResult::TOutcome::Enabled
                                 : TScheduleResult::TOutcome::EnableFailed;
            return result;
        }
        // Leftover units would be listed by ListSchedules beside the crontab line that replaces
        // them.
        fs::remove(service, ec);
        fs::remove(result.TimerFile, ec);
    }
    result.Outcome = TScheduleResult::TOutcome::Cron;
    // Tells the two ways to this point apart: no systemctl at all, or a user manager that did not
    // answer the reload.
    result.SystemctlMissing = !systemctl;
    return result;
}

namespace {

// The value of "Key=" in a unit file.
std::string UnitValue(const fs::path& file, const std::string& key) {
    // Takes the first line that starts with the key, whatever its section; a missing file or key
    // gives an empty text.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

std::string MinuteText(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // Same form as the text TimerNextRuns cuts out, so the next runs of cron and systemd entries
    // look alike.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min);
}

// The next runs of the timers by unit, from the user manager; "-" or "n/a"
// where a timer has none (switched off).
std::map<std::string, std::string> TimerNextRuns() {
    std::map<std::string, std::string> next;
    std::string out;
    if (!ProgramExists("systemctl") || !Systemctl({"list-timers", "--all", "--no-legend",
                                                   "--no-pager", std::string(kUnitPrefix) + "*"},
                                                  &out))
        return next;
    // Anchored to the start so that only the next-run column is read. A switched-off timer starts
    // with "-" or "n/a" and has no date as its second word; its last-run date further right must
    // not be taken instead, so it gets no entry.
    static const std::regex when(R"(^\S+ (\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}))");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> words = Words(line);
        // Searched by prefix and ending rather than by position, since the number of words before
        // the unit varies with the time columns. The key keeps ".timer", as ListSchedules looks it
        // up by file name.
        const auto unit = std::find_if(words.begin(), words.end(), [](const std::string& w) {
            return w.starts_with(kUnitPrefix) && w.ends_with(".timer");
        });
        std::smatch m;
        if (unit != words.end() && std::regex_search(line, m, when))
            next[*unit] = m[1].str() + " " + m[2].str();
    }
    return next;
}

// The statement's name for a --statement value (key or name, UTF-8).
std::string StatementName(const TStatementFile& statements, const std::string& given) {
    const std::string wanted = Utf8ToCp1252(given);
    // An entry is its key, one separator character and the name, hence the + 1. A value that
    // matches no key is returned as it is, which covers schedules that were given the name.
    for (const std::string& entry : statements.Entries())
        if (TStatementFile::EntryKey(entry) == wanted)
            return entry.substr(TStatementFile::EntryKey(entry).size() + 1);
    return wanted;
}

// Time and result of the last run of the statement in the format.
std::string LastRun(const std::vector<std::string>& log, const std::string& statement,
                    const std::string& format) {
    // Goes from the end, so the first match is the last line written for this statement and
    // format.
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        std::vector<std::string> fields;
        std::stringstream in(*line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        // Fields 0 and 5 are the time and the result. A shorter line is skipped, including one
        // whose sixth field is empty, because getline yields nothing after the final tab.
        if (fields.size() >= 6 && fields[1] == statement && fields[2] == format)
            return fields[0] + " " + fields[5];
    }
    return {};
}

// The lines of the user's crontab that run this program with this
// configuration.
std::vector<TScheduleEntry> CrontabEntries() {
    std::string out;
    if (!ProgramExists("crontab") || RunProgram({"crontab", "-l"}, {}, &out) != 0) return {};
    // Must equal, character for character, the start of what Join and RunCommand wrote. The final
    // blank ends the word "run", and the configuration path keeps out lines of other
    // configurations.
    const std::string ours = CronArgument(CliExecutable()) + " " + CronArgument("--config") + " " +
                             CronArgument(ConfigArgument()) + " " + CronArgument("run") + " ";
    std::vector<TScheduleEntry> entries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> words = Words(line);
        // Six words are the five time fields and at least one word of command.
        if (words.size() < 6 || line.find(ours) == std::string::npos || words[0].starts_with("#"))
            continue;
        TScheduleEntry e;
        e.FromCrontab = true;
        // Each round steps over one field and the blanks after it: in "0 6 * * 1 cd ..." pos goes
        // 2, 4, 6, 8, 10. What lies before pos is the calendar, the rest the command.
        size_t pos = 0;
        for (int field = 0; field < 5; ++field)
            pos = line.find_first_not_of(" \t", line.find_first_of(" \t", pos));
        e.Calendar = Trim(line.substr(0, pos));
        e.Command = line.substr(pos);
        const std::vector<std::string> run = CronWords(line.substr(line.find(ours)));
        e.Name = OptionValue(run, "--schedule");
        // RunCommand passes the schedule's name only for statements with their own last-run mark,
        // so other lines carry none.
        if (e.Name.empty()) e.Name = "crontab";
        e.Statement = OptionValue(run, "--statement");
        e.Format = OptionValue(run, "--format");
        // The cron fields are shown as they are, since DescribeCalendar reads systemd's form.
        e.When = e.Calendar;
        if (const auto next = NextCronRun(e.Calendar, std::time(nullptr)))
            e.NextRun = MinuteText(*next);
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace

// Collects timers and crontab lines first, then resolves statement names and last runs for both in
// one pass. With a missing unit folder the crontab lines are still listed.
std::vector<TScheduleEntry> ListSchedules(const TStatementFile& statements) {
    std::error_code ec;
    std::vector<fs::path> timers;
    for (const auto& e : fs::directory_iterator(UnitFolder(), ec)) {
        const std::string file = e.path().filename().string();
        if (file.starts_with(kUnitPrefix) && file.ends_with(".timer")) timers.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the list the same from call to call.
    std::sort(timers.begin(), timers.end());
    std::vector<TScheduleEntry> entries;
    // Spares the call to systemctl when there is no timer to look up.
    const std::map<std::string, std::string> next =
        timers.empty() ? std::map<std::string, std::string>() : TimerNextRuns();
    for (const fs::path& timer : timers) {
        TScheduleEntry e;
        e.Name = timer.stem().string().substr(kUnitPrefix.size());
        fs::path service = timer;
        service.replace_extension(".service");
        e.Calendar = UnitValue(timer, "OnCalendar");
        e.Command = UnitValue(service, "ExecStart");
        const std::vector<std::string> run = UnitWords(e.Command);
        e.Statement = OptionValue(run, "--statement");
        e.Format = OptionValue(run, "--format");
        e.When = DescribeCalendar(e.Calendar);
        if (const auto n = next.find(timer.filename().string()); n != next.end())
            e.NextRun = n->second;
        entries.push_back(std::move(e));
    }
    for (TScheduleEntry& e : CrontabEntries())
        entries.push_back(std::move(e));
    const std::vector<std::string> log = ReadRunLog();
    for (TScheduleEntry& e : entries) {
        // Has to come before LastRun, which compares the statement's name; the command may hold
        // its key instead.
        e.Statement = StatementName(statements, e.Statement);
        e.LastRun = LastRun(log, e.Statement, e.Format);
    }
    return entries;
}

// Works on unit files alone, so a schedule kept in the crontab is not found here. One of the two
// files is enough to go on, which lets a half-removed schedule be cleared.
void RemoveSchedule(const std::string& name) {
    const std::string unit = ScheduleUnitName(name);
    const fs::path timer = UnitFolder() / (unit + ".timer");
    const fs::path service = UnitFolder() / (unit + ".service");
    if (!fs::exists(timer) && !fs::exists(service))
        throw Error("Es gibt keinen Zeitplan " + Utf8ToCp1252(name) +
                    " (velquin-cli schedule list)");
    // Runs while the files still exist, because systemctl needs the unit to stop it and take away
    // its links. Its result is ignored, so a user manager that does not answer does not keep the
    // files in place.
    if (ProgramExists("systemctl")) Systemctl({"disable", "--now", unit + ".timer"});
    std::error_code ec;
    fs::remove(timer, ec);
    fs::remove(service, ec);
    // Makes the user manager forget the units whose files are now gone.
    if (ProgramExists("systemctl")) Systemctl({"daemon-reload"});
}

} // namespace velquin
