// velquin-cli schedule add|list|remove: runs on a calendar, as systemd user
// timers (or a crontab line where there is no systemd); velquin-cli log shows
// the run log the runs write.

#include "app/core/RunLog.h"
#include "app/core/Schedules.h"
#include "app/core/Statements.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace velquin::cli {

namespace {

// Registers the schedule and log commands and carries out their actions. Parsing only fills shared
// argument objects and stores a closure in chosen; the work happens when main runs that closure,
// after the whole command line has been accepted. For an add, control goes from checking the raw
// values through finding the statement and planning the timer to installing it, so a wrong value
// stops the command before InstallSchedule is reached. Values stay UTF-8 as typed on their way to
// the schedule functions, while text for PrintLine is converted to Windows-1252 first.
struct ScheduleArgs {
    TScheduleRequest request;
    std::string format;
    bool noEnable = false;
};

// The core's Error about a wrong value as the command line's usage error.
template <typename F> auto Checked(F&& f) {
    // Only Error is translated, other exceptions pass through unchanged; f may return a value or
    // nothing, since the return type is deduced.
    try {
        return f();
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
}

// Takes its arguments by value, so setting r.Format below changes a copy and not the object the
// parser filled.
void Add(ScheduleArgs a) {
    TScheduleRequest& r = a.request;
    // Pairs each value with the label its error message should carry; the first bad one in this
    // order ends the command.
    const std::pair<std::string_view, const std::string*> options[] = {
        {"NAME", &r.Name}, {"--format", &a.format}, {"--on", &r.On}, {"--statement", &r.Statement}};
    for (const auto& option : options)
        Checked([&] { CheckScheduleValue(option.first, *option.second); });
    // Called for its check alone: a name that cannot become a unit name fails here, and the result
    // is dropped.
    Checked([&] { return ScheduleUnitName(r.Name); });
    // Turns the key or number into the format's index. It throws UsageError by itself and so needs
    // no Checked.
    r.Format = FormatFromCommandLine(a.format);
    TStatementFile statements;
    const std::string entry = FindStatementEntry(statements, FromTerminal(r.Statement));
    // The folder the command is called from goes into the plan, because the later runs work there.
    const TSchedulePlan plan = Checked(
        [&] { return PlanSchedule(r, statements, entry, std::filesystem::current_path()); });
    // Left outside Checked on purpose of meaning: an Error from installing is no wrong command
    // line and keeps its own type.
    const TScheduleResult result = InstallSchedule(plan, !a.noEnable);
    using O = TScheduleResult::TOutcome;
    // Without a usable systemd the plan offers either a crontab line or, when that line is empty,
    // the reason why there is none.
    if (result.Outcome == O::Cron) {
        if (plan.CronLine.empty()) throw UsageError(plan.CronProblem);
        // The explanation goes to standard error, so standard output carries nothing but the
        // crontab line and can be redirected.
        PrintErrorLine(
            result.SystemctlMissing
                ? "Kein systemd gefunden; diese Zeile in die crontab eintragen (crontab -e):"
                : "Der systemd-Benutzerdienst ist nicht erreichbar; diese Zeile in die "
                  "crontab eintragen (crontab -e):");
        // Written byte for byte; PrintLine would treat the text as Windows-1252 and convert it
        // again.
        const std::string line = plan.CronLine + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        return;
    }
    PrintLine("Zeitplan geschrieben: " + Utf8ToCp1252(result.TimerFile.string()));
    // A timer that could not be switched on is no exception: its files are written, and the user
    // gets the command to enable it later.
    if (result.Outcome == O::EnableFailed)
        PrintErrorLine("Der Timer lässt sich nicht einschalten; später einschalten mit: "_cp1252 +
                       result.EnableCommand);
}

void List() {
    const TStatementFile statements;
    // One line per schedule with tabs between the fields; a schedule with no next or last run
    // shows "-" there, so the number of columns stays the same.
    for (const TScheduleEntry& e : ListSchedules(statements))
        PrintLine(Utf8ToCp1252(e.Name + "\t" + e.Calendar + "\t" + e.Command) + "\t" +
                  "nächster Lauf: "_cp1252 + (e.NextRun.empty() ? "-" : e.NextRun) +
                  "\tletzter Lauf: " + (e.LastRun.empty() ? "-" : e.LastRun));
}

void Remove(const std::string& name) {
    // The name is passed on as typed; only the message below needs it in Windows-1252.
    Checked([&] { RemoveSchedule(name); });
    PrintLine("Zeitplan entfernt: " + FromTerminal(name));
}

} // namespace

void AddScheduleCommand(CLI::App& app, TAction& chosen) {
    CLI::App* schedule =
        AddSubcommand(app, "schedule", "Läufe nach Zeitplan (systemd-Timer des Benutzers)"_cp1252);
    schedule->require_subcommand(1);

    // Shared with the callback, because the parser writes into these fields after this function
    // has returned.
    auto a = std::make_shared<ScheduleArgs>();
    CLI::App* add = AddSubcommand(*schedule, "add",
                                  "Legt einen Zeitplan an: Timer und Dienst von systemd, der "
                                  "Lauf im aktuellen Ordner (ohne systemd: die crontab-Zeile)");
    add->add_option("NAME", a->request.Name, "Name des Zeitplans")->required();
    add->add_option("--statement", a->request.Statement,
                    "Name oder Schlüssel des Statements"_cp1252)
        ->required()
        ->type_name("NAME");
    add->add_option("--format", a->format, "Exportformat")->required()->type_name("FORMAT");
    add->add_option("--on", a->request.On,
                    "Zeitpunkte: täglich 06:00, werktags 06:00, montags 06:00 (jeder "
                    "Wochentag), monatlich 1. 06:00, stündlich oder ein systemd-Kalender wie "
                    "\"Mon *-*-* 06:00\""_cp1252)
        ->required()
        ->type_name("KALENDER");
    add->add_option("--output", a->request.Output, "Exportdatei mit Platzhaltern (wie bei run)")
        ->type_name("PFAD");
    add->add_option("--mail-to", a->request.MailTo,
                    "Empfänger der Exportdatei (wie bei run)"_cp1252)
        ->type_name("ADRESSEN");
    add->add_option("--mail-subject", a->request.MailSubject, "Betreff der Mail")
        ->type_name("TEXT");
    add->add_flag("--no-enable", a->noEnable,
                  "Nur die Dateien schreiben, den Timer nicht einschalten");
    add->add_flag("--names", a->request.Names,
                  "Spaltennamen und Typen der Datenbank (wie bei run)");
    // One value per --param: without allow_extra_args(false) the list option would also swallow
    // the words after it, so in "--param von=gestern umsatz" the schedule name would be lost.
    add->add_option("--param", a->request.Params,
                    "Wert eines Parameters (wie bei run); ein Datumsausdruck wie gestern wird "
                    "bei jedem Lauf neu ausgewertet")
        ->type_name("NAME=WERT")
        ->allow_extra_args(false);
    add->callback([&chosen, a] { chosen = [a] { Add(*a); }; });

    CLI::App* list = AddSubcommand(
        *schedule, "list", "Zeigt die Zeitpläne mit nächstem Lauf und letztem Ergebnis"_cp1252);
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
    // A leaf without subcommands or arguments; the log is read when the action runs, not while
    // parsing.
    log->callback([&chosen] {
        chosen = [] {
            for (const std::string& line : ReadRunLog())
                PrintLine(line);
        };
    });
}

} // namespace velquin::cli
