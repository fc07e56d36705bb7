// velquin-cli schedule add|list|remove: runs on a calendar, as systemd user
// timers (or a crontab line where there is no systemd); velquin-cli log shows
// the run log the runs write.

#include "app/core/ConfigDir.h"
#include "app/core/ExportFormats.h"
#include "app/core/RunLog.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "cli/Commands.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Ports.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace velquin::cli {

namespace {

namespace fs = std::filesystem;

struct ScheduleArgs {
    std::string name;
    std::string statement;
    std::string format;
    std::string on;
    std::string output;
    std::string mailTo;
    std::string mailSubject;
    bool noEnable = false;
    bool names = false;
    std::vector<std::string> params; // NAME=EXPRESSION, evaluated at each run
};

constexpr std::string_view kUnitPrefix = "velquin-";

fs::path UnitFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path config = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "") / ".config";
    return config / "systemd" / "user";
}

// The schedule's name as a unit name part: letters, digits, "-" and "_".
std::string UnitName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    if (out.find_first_not_of('_') == std::string::npos)
        throw UsageError("Der Name des Zeitplans braucht Buchstaben oder Ziffern");
    return std::string(kUnitPrefix) + out;
}

std::string OwnExecutable() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("velquin-cli") : self.string();
}

// The command line of the scheduled run (UTF-8 arguments). A statement with
// :letzter_lauf runs with the schedule's own mark.
std::vector<std::string> RunCommand(const ScheduleArgs& a, const std::string& formatKey,
                                    bool ownMark) {
    std::vector<std::string> argv = {OwnExecutable(), "--config",
                                     fs::absolute(ConfigDirectory()).string(),
                                     "run",          "--statement", a.statement, "--format",
                                     formatKey,      "--quiet"};
    const std::pair<const char*, const std::string*> optional[] = {
        {"--output", &a.output}, {"--mail-to", &a.mailTo}, {"--mail-subject", &a.mailSubject}};
    for (const auto& [option, value] : optional)
        if (!value->empty()) argv.insert(argv.end(), {option, *value});
    if (a.names) argv.push_back("--names");
    for (const std::string& param : a.params)
        argv.insert(argv.end(), {"--param", param});
    if (ownMark) argv.insert(argv.end(), {"--schedule", a.name});
    return argv;
}

// Text in a unit file: "%" starts a specifier there.
std::string UnitText(const std::string& text) {
    return StringReplaceAll(text, "%", "%%");
}

// One argument of ExecStart: quoted, "$" not taken for a variable.
std::string UnitArgument(const std::string& arg) {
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
    return "'" + StringReplaceAll(StringReplaceAll(arg, "'", "'\\''"), "%", "'\\%'") + "'";
}

// A value for a line of a unit file or of the crontab: a line break would add
// directives or a second job, and no other control character belongs there.
void CheckLineValue(std::string_view what, std::string_view value) {
    for (const char c : value) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F)
            throw UsageError(fmt::format("Ungültiger Wert für {}: ein Zeitplan nimmt keine "
                                         "Zeilenumbrüche oder anderen Steuerzeichen (hier "
                                         "{:#04x})"_cp1252,
                                         what, code));
    }
}

// The service's time limit from the setting; 0 is none.
std::string StartTimeout() {
    const TSettingRow& row = *FindSetting(SettingScheduleTimeout);
    std::string seconds = ReadSetting(SettingsKey, row.Name);
    if (seconds.empty()) return std::string(row.Default);
    seconds = CheckedSettingText(row, seconds);
    return seconds == "0" ? "infinity" : seconds;
}

std::string Join(const std::vector<std::string>& argv, std::string (*quote)(const std::string&)) {
    std::string out;
    for (const std::string& arg : argv)
        out += (out.empty() ? "" : " ") + quote(arg);
    return out;
}

void WriteUnit(const fs::path& file, const std::string& text) {
    TAtomicFile out(file.string());
    if (!out.Open() || !out.Write(text) || !out.Commit(0644))
        throw Error("Die Datei " + Utf8ToCp1252(file.string()) + " kann nicht geschrieben werden (" +
                    SystemErrorText(errno) + ")");
}

bool Systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"systemctl", "--user"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {}) == 0;
}

// A systemd calendar of the forms "[Weekdays] [*-MM-DD] HH:MM[:00]" and
// daily, weekly, monthly, hourly as the five time fields of a crontab line.
std::string CronTime(const std::string& on) {
    static const std::map<std::string, std::string> shortcuts = {
        {"hourly", "0 * * * *"}, {"daily", "0 0 * * *"}, {"weekly", "0 0 * * 1"},
        {"monthly", "0 0 1 * *"}};
    if (auto s = shortcuts.find(Trim(on)); s != shortcuts.end()) return s->second;
    static const std::map<std::string, std::string> days = {
        {"Mon", "1"}, {"Tue", "2"}, {"Wed", "3"}, {"Thu", "4"}, {"Fri", "5"}, {"Sat", "6"}, {"Sun", "0"}};
    static const std::regex form(
        R"(^\s*(?:([A-Za-z.,]+)\s+)?(?:\*-(\*|\d{1,2})-(\*|\d{1,2})\s+)?(\*|[\d,]+):(\d{1,2})(?::0{1,2})?\s*$)");
    std::smatch m;
    if (!std::regex_match(on, m, form))
        throw UsageError("Die Zeitangabe \"" + FromTerminal(on) +
                         "\" lässt sich nicht als crontab-Zeile "
                         "schreiben (Form: \"Mon *-*-* 06:00\")"_cp1252);
    std::string dow = "*";
    if (m[1].matched) {
        dow = m[1].str();
        for (const auto& [name, number] : days)
            dow = StringReplaceAll(dow, name, number);
        dow = StringReplaceAll(dow, "..", "-");
        if (dow.find_first_not_of("0123456789,-") != std::string::npos)
            throw UsageError("Unbekannter Wochentag in \"" + FromTerminal(on) + "\"");
    }
    auto number = [](const std::string& s) { return s == "*" ? s : IntToStr(StrToInt(s)); };
    std::string hours;
    std::stringstream hourList(m[4].str());
    for (std::string h; std::getline(hourList, h, ',');)
        hours += (hours.empty() ? "" : ",") + number(h);
    return number(m[5].str()) + " " + hours + " " + (m[3].matched ? number(m[3].str()) : "*") +
           " " + (m[2].matched ? number(m[2].str()) : "*") + " " + dow;
}

void Add(const ScheduleArgs& a) {
    const std::pair<std::string_view, const std::string*> options[] = {
        {"NAME", &a.name}, {"--format", &a.format}, {"--on", &a.on},
        {"--statement", &a.statement}};
    for (const auto& [what, value] : options)
        CheckLineValue(what, *value);
    const std::string unit = UnitName(a.name);
    const int index = FormatFromCommandLine(a.format);
    TStatementFile statements;
    const std::string key =
        TStatementFile::EntryKey(FindStatementEntry(statements, FromTerminal(a.statement)));
    // The expressions are kept and evaluated at every run; whether every
    // parameter gets a fitting value is checked now, once.
    const std::vector<TStatementParam> params = statements.Params(key);
    try {
        std::map<std::string, std::string> given;
        for (const std::string& param : a.params)
            given.insert(SplitAssignment(FromTerminal(param)));
        ResolveParams(params, given, std::nullopt, LocalToday());
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    const bool ownMark = std::any_of(params.begin(), params.end(), [](const TStatementParam& p) {
        return p.Name == LastRunParam;
    });
    const std::vector<std::string> run =
        RunCommand(a, ExportFormatTable()[static_cast<size_t>(index)].Key, ownMark);
    // Each word of the run's command line; a value is named by its option.
    for (size_t i = 0; i < run.size(); ++i)
        CheckLineValue(i == 0 ? "den Programmpfad" : run[i - 1], run[i]);
    const std::string folder = fs::current_path().string();
    CheckLineValue("den Arbeitsordner", folder);
    // At the end of a unit's line a backslash would join the next line to it.
    if (folder.ends_with('\\') || a.on.ends_with('\\'))
        throw UsageError("Der Arbeitsordner und --on dürfen nicht auf \\ enden"_cp1252);
    CheckMailOptions(a.mailTo, a.mailSubject);

    if (!ProgramExists("systemctl")) {
        PrintErrorLine("Kein systemd gefunden; diese Zeile in die crontab eintragen (crontab -e):");
        const std::string line = CronTime(a.on) + " cd " + CronArgument(folder) + " && " +
                                 Join(run, CronArgument);
        std::fwrite((line + "\n").data(), 1, line.size() + 1, stdout);
        return;
    }
    if (ProgramExists("systemd-analyze") &&
        RunProgram({"systemd-analyze", "calendar", a.on}, {}) != 0)
        throw UsageError("Ungültige Zeitangabe: "_cp1252 + FromTerminal(a.on) +
                         " (Beispiel: \"Mon *-*-* 06:00\")");
    const std::string description = UnitText("Velquin: " + a.statement + " als " +
                                             ExportFormatTable()[static_cast<size_t>(index)].Key +
                                             " exportieren (Zeitplan " + a.name + ")");
    const fs::path dir = UnitFolder();
    std::error_code ec;
    fs::create_directories(dir, ec);
    WriteUnit(dir / (unit + ".service"), "[Unit]\n"
                                         "Description=" + description + "\n"
                                         "\n"
                                         "[Service]\n"
                                         "Type=oneshot\n"
                                         "TimeoutStartSec=" + StartTimeout() + "\n"
                                         "WorkingDirectory=" + UnitText(folder) + "\n"
                                         "ExecStart=" + Join(run, UnitArgument) + "\n");
    WriteUnit(dir / (unit + ".timer"), "[Unit]\n"
                                       "Description=" + description + "\n"
                                       "\n"
                                       "[Timer]\n"
                                       "OnCalendar=" + a.on + "\n"
                                       "Persistent=true\n"
                                       "\n"
                                       "[Install]\n"
                                       "WantedBy=timers.target\n");
    PrintLine("Zeitplan geschrieben: " + Utf8ToCp1252((dir / (unit + ".timer")).string()));
    if (a.noEnable) return;
    if (!Systemctl({"daemon-reload"}) || !Systemctl({"enable", "--now", unit + ".timer"}))
        PrintErrorLine("Der systemd-Benutzerdienst ist nicht erreichbar; den Zeitplan später "
                       "einschalten mit: systemctl --user enable --now "_cp1252 +
                       unit + ".timer");
}

// The value of "Key=" in a unit file.
std::string UnitValue(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    return {};
}

void List() {
    std::error_code ec;
    std::vector<fs::path> timers;
    for (const auto& e : fs::directory_iterator(UnitFolder(), ec)) {
        const std::string file = e.path().filename().string();
        if (file.starts_with(kUnitPrefix) && file.ends_with(".timer")) timers.push_back(e.path());
    }
    std::sort(timers.begin(), timers.end());
    for (const fs::path& timer : timers) {
        const std::string name = timer.stem().string().substr(kUnitPrefix.size());
        fs::path service = timer;
        service.replace_extension(".service");
        PrintLine(Utf8ToCp1252(name + "\t" + UnitValue(timer, "OnCalendar") + "\t" +
                               UnitValue(service, "ExecStart")));
    }
}

void Remove(const std::string& name) {
    const std::string unit = UnitName(name);
    const fs::path timer = UnitFolder() / (unit + ".timer");
    const fs::path service = UnitFolder() / (unit + ".service");
    if (!fs::exists(timer) && !fs::exists(service))
        throw UsageError("Es gibt keinen Zeitplan " + FromTerminal(name) +
                         " (velquin-cli schedule list)");
    if (ProgramExists("systemctl")) Systemctl({"disable", "--now", unit + ".timer"});
    std::error_code ec;
    fs::remove(timer, ec);
    fs::remove(service, ec);
    if (ProgramExists("systemctl")) Systemctl({"daemon-reload"});
    PrintLine("Zeitplan entfernt: " + FromTerminal(name));
}

} // namespace

void AddScheduleCommand(CLI::App& app, TAction& chosen) {
    CLI::App* schedule =
        AddSubcommand(app, "schedule", "Läufe nach Zeitplan (systemd-Timer des Benutzers)"_cp1252);
    schedule->require_subcommand(1);

    auto a = std::make_shared<ScheduleArgs>();
    CLI::App* add = AddSubcommand(*schedule, "add",
                                  "Legt einen Zeitplan an: Timer und Dienst von systemd, der "
                                  "Lauf im aktuellen Ordner (ohne systemd: die crontab-Zeile)");
    add->add_option("NAME", a->name, "Name des Zeitplans")->required();
    add->add_option("--statement", a->statement, "Name oder Schlüssel des Statements"_cp1252)
        ->required()
        ->type_name("NAME");
    add->add_option("--format", a->format, "Exportformat")->required()->type_name("FORMAT");
    add->add_option("--on", a->on, "Zeitpunkte als systemd-Kalender, z. B. \"Mon *-*-* 06:00\"")
        ->required()
        ->type_name("KALENDER");
    add->add_option("--output", a->output, "Exportdatei mit Platzhaltern (wie bei run)")
        ->type_name("PFAD");
    add->add_option("--mail-to", a->mailTo, "Empfänger der Exportdatei (wie bei run)"_cp1252)
        ->type_name("ADRESSEN");
    add->add_option("--mail-subject", a->mailSubject, "Betreff der Mail")->type_name("TEXT");
    add->add_flag("--no-enable", a->noEnable, "Nur die Dateien schreiben, den Timer nicht einschalten");
    add->add_flag("--names", a->names, "Spaltennamen und Typen der Datenbank (wie bei run)");
    add->add_option("--param", a->params,
                    "Wert eines Parameters (wie bei run); ein Datumsausdruck wie gestern wird "
                    "bei jedem Lauf neu ausgewertet")
        ->type_name("NAME=WERT")
        ->allow_extra_args(false);
    add->callback([&chosen, a] { chosen = [a] { Add(*a); }; });

    CLI::App* list = AddSubcommand(*schedule, "list", "Zeigt die Zeitpläne"_cp1252);
    list->callback([&chosen] { chosen = List; });

    auto name = std::make_shared<std::string>();
    CLI::App* remove = AddSubcommand(*schedule, "remove", "Entfernt einen Zeitplan");
    remove->add_option("NAME", *name, "Name des Zeitplans")->required();
    remove->callback([&chosen, name] { chosen = [name] { Remove(*name); }; });
}

void AddLogCommand(CLI::App& app, TAction& chosen) {
    CLI::App* log = AddSubcommand(app, "log",
                                  "Zeigt das Laufprotokoll: Zeit, Statement, Format, Datensätze, "
                                  "Datei, Ergebnis"_cp1252);
    log->callback([&chosen] {
        chosen = [] {
            for (const std::string& line : ReadRunLog())
                PrintLine(line);
        };
    });
}

} // namespace velquin::cli
