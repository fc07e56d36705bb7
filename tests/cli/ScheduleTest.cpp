// velquin-cli schedule: systemd user units checked by systemd's own verifier,
// and the crontab line where there is no systemd, run the way cron runs it.
// systemctl is a stand-in that records what it is asked.

#include "support/FakeSystemPrograms.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using velquin::test::FakeSystemPrograms;
using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

namespace fs = std::filesystem;

// The result of one shell command with its two output streams kept apart. Shell fills it, and the
// fixture's Cli and CliIn return it, so a test can tell a printed crontab line from the messages
// around it.
struct Output {
    int exitCode = -1;
    std::string out, err;
};

// The command's exit code, standard output and standard error apart.
Output Shell(const std::string& command) {
    // RunShell hands back one stream, so standard error is sent to a file in a folder that lives
    // as long as this call.
    TempDir io;
    // The redirection is appended to the text and therefore belongs to the last command of a list
    // joined with &&.
    const auto r = velquin::test::RunShell(command + " 2>'" + (io / "err") + "'");
    return {r.exitCode, r.out, ReadFile(io.path() / "err")};
}

// velquin-cli in the test's folder, with its own configuration and unit folders.
class Schedule : public ::testing::Test {
protected:
    // Gives each test one statement, which can then be named by its text or by its number, 0. If
    // this fails, googletest does not run the test's body.
    void SetUp() override { ASSERT_EQ(Cli("statements add \"Müller's Umsatz\"").exitCode, 0); }

    // velquin-cli started in `work`; `path` is the PATH it sees: empty for the
    // test's own behind the stand-in systemctl.
    Output Cli(const std::string& args, const std::string& path = "") {
        return CliIn(work.path(), home / "cfg", args, path);
    }
    // Like Cli, but with the folder and the configuration to choose. Both are put in single
    // quotes, so even a line break in them reaches the program; the arguments are passed to the
    // shell as they stand, and the caller quotes them.
    Output CliIn(const fs::path& folder, const std::string& config, const std::string& args,
                 const std::string& path = "") {
        // The recording systemctl comes first in the search path and so hides an installed one. A
        // given path replaces the whole PATH: with home / "bin", a folder the tests do not create,
        // the program finds no systemctl.
        const std::string searched =
            path.empty() ? systemctl.Bin() + ":" + std::getenv("PATH") : path;
        return Shell("cd '" + folder.string() + "' && env XDG_CONFIG_HOME='" + (home / "xdg") +
                     "' PATH='" + searched + "' " + VELQUIN_CLI + " --config '" + config + "' " +
                     args);
    }
    // Follows from the XDG_CONFIG_HOME that CliIn sets, which keeps the units out of the user's
    // own configuration. The folder is missing until a schedule is written, so several tests take
    // its absence as proof that nothing was.
    fs::path Units() const { return home.path() / "xdg/systemd/user"; }

    // The program is started in work; the configuration and the units are kept in home.
    TempDir work, home;
    // googletest makes a new fixture for each test, so the recorded calls belong to the running
    // test alone.
    FakeSystemPrograms systemctl;
};

// systemd's own verifier on unit files: nothing to say.
void ExpectSystemdAccepts(const TempDir& home, const std::vector<fs::path>& units) {
    // A missing verifier is a failure and not a skip, since otherwise the units would pass
    // unchecked. The return leaves this helper only; the calling test goes on.
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) {
        ADD_FAILURE() << "systemd-analyze is not installed (Debian package systemd)";
        return;
    }
    std::string files;
    for (const fs::path& unit : units)
        files += " '" + unit.string() + "'";
    // A user manager's view without a running one: its runtime folder only.
    const Output verify = Shell("XDG_RUNTIME_DIR='" + home.path().string() +
                                "' systemd-analyze --user verify" + files);
    // The exit code alone is not enough: a complaint that still ends with 0 must fail as well, so
    // both streams have to be empty.
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.out + verify.err, "");
}

// "Section/Key" of every setting line of a unit file, in order.
std::vector<std::string> UnitKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // The section keeps its brackets, so "Type=oneshot" below "[Service]" yields
        // "[Service]Type". Lines without an equals sign, such as blank ones, are passed over, and
        // the key ends at the first one.
        if (line.starts_with("["))
            section = line;
        else if (const auto eq = line.find('='); eq != std::string::npos)
            keys.push_back(section + line.substr(0, eq));
    }
    return keys;
}

// The words cron's shell hands to the program of a crontab line, the line's
// program replaced by a recorder. Cron runs the command after the five time
// fields, where "\%" stands for "%" and any other "%" ends the command
// (crontab(5)); a backslash before another character stays with it.
std::vector<std::string> CronWords(const std::string& line, const TempDir& dir) {
    // Steps over the five time fields: in "0 6 * * 1 cd ..." it ends at 10, the index of "cd".
    // This relies on exactly one blank after each field, which is how the program prints the line.
    size_t pos = 0;
    for (int field = 0; field < 5; ++field)
        pos = line.find(' ', pos) + 1;
    std::string command;
    // Stops at the line's end or at a bare percent sign, so text after either is not part of the
    // command.
    for (size_t i = pos; i < line.size() && line[i] != '\n' && line[i] != '%'; ++i) {
        // Takes the backslash and the next character together. For "\%" just the percent sign is
        // kept, for other pairs both characters. Thus 'a'\%'b' becomes 'a'%'b', which the shell
        // joins to a%b.
        if (line[i] == '\\' && i + 1 < line.size()) {
            if (line[i + 1] != '%') command += line[i];
            command += line[++i];
        } else {
            command += line[i];
        }
    }
    // The program is looked for with its quotes, in the form the crontab line has it.
    const std::string program = std::string("'") + VELQUIN_CLI + "'";
    const auto at = command.find(program);
    // Failures are returned as a single word, so the caller's comparison fails and shows the
    // reason.
    if (at == std::string::npos) return {"no program in: " + command};
    // The recorder writes each argument on a line of its own, so an empty argument gives an empty
    // line. An argument with a line break would come back as two words.
    WriteFile(dir.path() / "record",
              "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done >'" + (dir / "words") + "'\n");
    // Includes the right to execute, without which the shell could not start the recorder.
    fs::permissions(dir.path() / "record", fs::perms::owner_all);
    // The command goes into a script file and not onto another command line, where its quotes
    // would be read a second time.
    WriteFile(dir.path() / "cron.sh",
              command.replace(at, program.size(), "'" + (dir / "record") + "'"));
    const Output r = Shell("sh '" + (dir / "cron.sh") + "'");
    if (r.exitCode != 0) return {"sh failed: " + r.err};
    std::vector<std::string> words;
    std::istringstream in(ReadFile(dir.path() / "words"));
    for (std::string word; std::getline(in, word);)
        words.push_back(word);
    return words;
}

// Follows one schedule through its life: written without being enabled, accepted by the verifier,
// listed, removed, and refused when it is to be removed again.
TEST_F(Schedule, AddWritesATimerAndServiceThatSystemdAccepts) {
    const Output add = Cli("schedule add 'Umsatz/Montag' --statement \"Müller's Umsatz\" "
                           "--format 7 --on 'Mon *-*-* 06:00' --mail-to a@example.org "
                           "--output 'Berichte/50%/{statement}-{date}.{ext}' --no-enable "
                           "--mail-subject 'Umsatz 50% \"KW\" \\ $HOME ;'");
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
    // The slash in the name becomes an underscore in the file name. The remove below still takes
    // the name with the slash and finds the same unit.
    const fs::path timer = Units() / "velquin-Umsatz_Montag.timer";
    EXPECT_EQ(add.out, "Zeitplan geschrieben: " + timer.string() + "\n");
    // The format was given as 7 and appears by its name, xls, here and in the service's command.
    const std::string description =
        "Description=Velquin: Müller's Umsatz als xls exportieren (Zeitplan Umsatz/Montag)\n";
    EXPECT_EQ(ReadFile(timer), "[Unit]\n" + description +
                                   "\n[Timer]\nOnCalendar=Mon *-*-* 06:00\nPersistent=true\n"
                                   "\n[Install]\nWantedBy=timers.target\n");
    // The run's folder and configuration are fixed; "%" is no specifier, "$"
    // no variable, and a quoted ";" no second command.
    EXPECT_EQ(ReadFile(Units() / "velquin-Umsatz_Montag.service"),
              "[Unit]\n" + description +
                  "\n[Service]\nType=oneshot\nTimeoutStartSec=21600\nWorkingDirectory=" +
                  work.path().string() + "\nExecStart=\"" + VELQUIN_CLI + "\" \"--config\" \"" +
                  (home / "cfg") +
                  "\" \"run\" \"--statement\" \"Müller's Umsatz\" \"--format\" \"xls\" "
                  "\"--quiet\" \"--output\" \"Berichte/50%%/{statement}-{date}.{ext}\" "
                  "\"--mail-to\" \"a@example.org\" "
                  "\"--mail-subject\" \"Umsatz 50%% \\\"KW\\\" \\\\ $$HOME ;\"\n");
    // Compares the settings by key as well, where an additional line brought in by one of the
    // values would stand out.
    EXPECT_EQ(
        UnitKeys(ReadFile(Units() / "velquin-Umsatz_Montag.service")),
        (std::vector<std::string>{"[Unit]Description", "[Service]Type", "[Service]TimeoutStartSec",
                                  "[Service]WorkingDirectory", "[Service]ExecStart"}));
    ExpectSystemdAccepts(home, {timer, Units() / "velquin-Umsatz_Montag.service"});
    EXPECT_EQ(systemctl.Calls(), ""); // --no-enable

    // The listed name is the unit's, with the underscore, followed by the calendar and the
    // command, which starts with a double quote.
    const Output list = Cli("schedule list");
    EXPECT_TRUE(list.out.starts_with("Umsatz_Montag\tMon *-*-* 06:00\t\"")) << list.out;
    EXPECT_EQ(Cli("schedule remove Umsatz/Montag").exitCode, 0);
    EXPECT_FALSE(fs::exists(timer));
    // The first two calls come from the list, which asks both the timers and the crontab; the last
    // two come from the remove, which switches the timer off before systemd reads its units again.
    EXPECT_EQ(systemctl.Calls(),
              "systemctl --user list-timers --all --no-legend --no-pager velquin-*\n"
              "crontab -l\n"
              "systemctl --user disable --now velquin-Umsatz_Montag.timer\n"
              "systemctl --user daemon-reload\n");
    EXPECT_EQ(Cli("schedule list").out, "");
    const Output again = Cli("schedule remove Umsatz/Montag");
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("Es gibt keinen Zeitplan Umsatz/Montag"), std::string::npos);
}

TEST_F(Schedule, WrongSchedulesAreRefusedWithExitCodeTwo) {
    // Each case has one wrong part, in turn the statement, the format, the time and the name, and
    // the message must be about that part.
    const std::pair<const char*, const char*> cases[] = {
        {"x --statement Fehlt --format xls --on daily", "Es gibt kein Statement \"Fehlt\""},
        {"x --statement 0 --format gif --on daily", "Unbekanntes Format: gif"},
        {"x --statement 0 --format xls --on 'Mox 06:00'", "Ungültige Zeitangabe: Mox 06:00"},
        {"'../..' --statement 0 --format xls --on daily", "braucht Buchstaben oder Ziffern"},
    };
    for (const auto& [args, message] : cases) {
        const Output r = Cli(std::string("schedule add ") + args + " --no-enable");
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
    }
    // Not even the folder may exist, so a refusal has to come before the first write.
    EXPECT_FALSE(fs::exists(Units()));
}

// A schedule keeps the parameters' expressions, evaluated at each run, and
// runs a statement with :letzter_lauf under a mark of its own.
TEST_F(Schedule, ParametersAndNamesGoToTheScheduledRun) {
    // Of the two parameters, von has a type and no default, letzter_lauf has a default. A schedule
    // therefore needs a value for von alone.
    ASSERT_EQ(Cli("statements set 0 --select nr --from 't WHERE d >= :von AND e > :letzter_lauf' "
                  "--param von:datum --param letzter_lauf=1970-01-01")
                  .exitCode,
              0);
    const std::string noSystemd = (home / "bin");
    const Output r = Cli("schedule add Nacht --statement 0 --format csv --on daily --names "
                         "--param von=gestern",
                         noSystemd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The word gestern is passed on and not turned into a date, which would be fixed on the day
    // the schedule was made. The --schedule at the end gives this run's name for its mark.
    EXPECT_TRUE(r.out.ends_with("'run' '--statement' '0' '--format' 'csv' '--quiet' '--names' "
                                "'--param' 'von=gestern' '--schedule' 'Nacht'\n"))
        << r.out;
    // In turn: von without a value, a value that does not fit its type, and a parameter the
    // statement does not have.
    const std::pair<const char*, const char*> wrong[] = {
        {"", "Der Parameter :von hat keinen Wert und keine Vorgabe"},
        {"--param von=morgen", "Der Wert \"morgen\" passt nicht zum Parameter :von (datum)"},
        {"--param von=heute --param bis=heute", "Das Statement hat keinen Parameter :bis"},
    };
    for (const auto& [args, message] : wrong) {
        const Output refused =
            Cli(std::string("schedule add X --statement 0 --format csv --on daily ") + args,
                noSystemd);
        EXPECT_EQ(refused.exitCode, 2) << args;
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }
}

TEST_F(Schedule, WithoutSystemdTheCrontabLineIsPrinted) {
    // The crontab's fields are minute, hour, day, month and weekday, so "*-12-24 18:00" becomes "0
    // 18 24 12 *". Saturday is 6 and Sunday 0, and seconds, which crontab fields do not have, are
    // left out when they are 00.
    const std::pair<const char*, const char*> cases[] = {
        {"Mon *-*-* 06:00", "0 6 * * 1"},
        {"Mon..Fri 07:30", "30 7 * * 1-5"},
        {"*-*-01 00:15:00", "15 0 1 * *"},
        {"Sat,Sun 8,20:05", "5 8,20 * * 6,0"},
        {"*-12-24 18:00", "0 18 24 12 *"},
        {"daily", "0 0 * * *"},
    };
    const std::string noSystemd = (home / "bin"); // a PATH without systemctl
    for (const auto& [on, fields] : cases) {
        const Output r = Cli(std::string("schedule add Umsatz --statement 0 --format xls --on '") +
                                 on + "' --output 'a%b/{ext}'",
                             noSystemd);
        EXPECT_EQ(r.exitCode, 0) << on << r.err;
        // The percent sign in the output name stands between two quoted pieces as "\%", since cron
        // would end the command at a bare one. Standard output holds the line and nothing else.
        EXPECT_EQ(r.out, std::string(fields) + " cd '" + work.path().string() + "' && '" +
                             VELQUIN_CLI + "' '--config' '" + (home / "cfg") +
                             "' 'run' '--statement' '0' '--format' 'xls' '--quiet' '--output' "
                             "'a'\\%'b/{ext}'\n")
            << on;
        // The hint about the crontab goes to standard error, apart from the line to be copied.
        EXPECT_NE(r.err.find("crontab"), std::string::npos);
    }
    // "06:00/2" is a repetition in systemd's calendar syntax. It gets no crontab line and ends
    // with exit code 2.
    const Output odd = Cli("schedule add Umsatz --statement 0 --format xls --on 'Mon *-*-* 06:00/2'",
                           noSystemd);
    EXPECT_EQ(odd.exitCode, 2) << odd.out;
    EXPECT_FALSE(fs::exists(Units()));
}

// The crontab line as cron runs it: every value arrives as it was given, "%"
// and a backslash before it included.
TEST_F(Schedule, TheCrontabLineHandsTheValuesOverAsGiven) {
    // Gathers characters with a meaning for cron or the shell: bare, doubled and escaped percent
    // signs, both kinds of quotes, a dollar sign and a semicolon.
    const std::string subject = "50% \"KW\" \\% 'q' $HOME; %%";
    const std::string output = "a\\%b/'{ext}'";
    // Single quotes for the shell of this test: ' is '\''.
    auto quoted = [](std::string text) {
        // Each single quote becomes four characters, and the search goes on behind them. Starting
        // again at the same place would find the quotes just written, and the loop would not end.
        for (size_t at = 0; (at = text.find('\'', at)) != std::string::npos; at += 4)
            text.replace(at, 1, "'\\''");
        // The outer quotes are added last, so the loop does not escape them.
        return "'" + text + "'";
    };
    const Output r = Cli("schedule add Umsatz --statement \"Müller's Umsatz\" --format xls --on "
                         "daily --mail-to a@example.org --output " +
                             quoted(output) + " --mail-subject " + quoted(subject),
                         home / "bin");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A folder for the script, the recorder and its list of words, apart from the schedule's own
    // folders.
    TempDir cron;
    EXPECT_EQ(
        CronWords(r.out, cron),
        (std::vector<std::string>{"--config", home / "cfg", "run", "--statement", "Müller's Umsatz",
                                  "--format", "xls", "--quiet", "--output", output, "--mail-to",
                                  "a@example.org", "--mail-subject", subject}))
        << r.out;
}

// A line break in any value would write more directives into a unit (a
// command systemd runs first) or a second job into the crontab; no control
// character is taken, wherever it stands. Nothing is written then.
TEST_F(Schedule, ControlCharactersInAnyValueAreRefused) {
    // The working folder and the configuration's path also end up in the unit or the crontab line,
    // although they are not arguments of schedule add. Both get a name with a line break here.
    fs::create_directory(work.path() / "Ordner\nExecStartPre=x");
    fs::create_directory(home.path() / "cfg\nx");
    // This configuration needs a statement of its own, so that the schedule is refused for the
    // path and not for a missing statement. It also shows that other commands accept such a path.
    ASSERT_EQ(CliIn(work.path(), home / "cfg\nx", "statements add Umsatz").exitCode, 0);
    struct Case {
        const char* args;
        // How the message must name the offending value: an option, NAME, or the working folder.
        const char* named;
        // Left empty, these stand for the fixture's own folder and configuration.
        std::string folder = {}, config = {};
    };
    // The control characters are real ones inside the shell's single quotes, so each value arrives
    // as one argument. Besides line breaks there are a tab, an escape character and the delete
    // character \x7f, which lies above the printable ASCII range.
    const Case cases[] = {
        {"'x\nExecStartPre=/bin/touch /tmp/y' --statement 0", "NAME"},
        {"x --statement '0\nExecStartPre=/bin/true'", "--statement"},
        {"x --statement 0 --mail-subject 'Umsatz\r\nExecStartPre=/bin/true'", "--mail-subject"},
        {"x --statement 0 --mail-subject 'a\tb'", "--mail-subject"},
        {"x --statement 0 --mail-subject 'a\x1b[2Jb'", "--mail-subject"},
        {"x --statement 0 --output 'a\n* * * * * touch /tmp/y'", "--output"},
        {"x --statement 0 --output 'a\x7f'", "--output"},
        {"x --statement 0 --mail-to 'a@example.org\nExecStartPre=/bin/true'", "--mail-to"},
        {"x --statement 0 --format 'xls\nExecStartPre=/bin/true'", "--format"},
        {"x --statement 0 --on 'daily\nExecStartPre=/bin/true'", "--on"},
        {"x --statement 0", "den Arbeitsordner", work / "Ordner\nExecStartPre=x"},
        {"x --statement 0", "--config", {}, home / "cfg\nx"},
    };
    for (const std::string& path : {std::string(), home / "bin"}) { // systemd, cron
        for (const Case& c : cases) {
            // Adds a valid format and time where the case does not bring its own, so that the
            // value under test is the single reason for a refusal.
            const std::string args =
                std::string("schedule add ") + c.args +
                (std::string(c.args).find("--format") == std::string::npos ? " --format xls" : "") +
                (std::string(c.args).find("--on") == std::string::npos ? " --on daily" : "");
            const Output r = CliIn(c.folder.empty() ? work.path() : fs::path(c.folder),
                                   c.config.empty() ? home / "cfg" : c.config, args, path);
            // Shown with the path, which tells the systemd round, where it is empty, from the
            // crontab round.
            EXPECT_EQ(r.exitCode, 2) << path << c.args << r.out << r.err;
            EXPECT_NE(r.err.find(std::string("Ungültiger Wert für ") + c.named +
                                 ": ein Zeitplan nimmt keine Zeilenumbrüche"),
                      std::string::npos)
                << c.args << ": " << r.err;
            // Nothing on standard output means that no crontab line was printed, which matters in
            // the second round.
            EXPECT_EQ(r.out, "") << c.args;
        }
    }
    // Looked at once after both rounds: one accepted case among the 24 runs would have left the
    // folder or, in the line below, a recorded call.
    EXPECT_FALSE(fs::exists(Units()));
    EXPECT_EQ(systemctl.Calls(), "");
}

// The service ends a run that takes longer than the setting allows.
TEST_F(Schedule, TheServiceHasTheSettingsTimeLimit) {
    // An empty setting brings back the default of 21600 seconds, which is six hours, and 0 means
    // no limit, which systemd writes as infinity.
    const std::pair<const char*, const char*> cases[] = {
        {"''", "TimeoutStartSec=21600\n"},
        {"3600", "TimeoutStartSec=3600\n"},
        {"0", "TimeoutStartSec=infinity\n"},
    };
    for (const auto& [setting, line] : cases) {
        ASSERT_EQ(Cli(std::string("settings set schedule_timeout ") + setting).exitCode, 0);
        // The name is the same in each round, so the new service must replace the one with the
        // earlier limit.
        const Output add = Cli("schedule add x --statement 0 --format xls --on daily --no-enable");
        ASSERT_EQ(add.exitCode, 0) << add.err;
        const std::string service = ReadFile(Units() / "velquin-x.service");
        // The search text includes the line before, so the limit must follow directly after Type
        // in the service.
        EXPECT_NE(service.find("\nType=oneshot\n" + std::string(line)), std::string::npos)
            << service;
        ExpectSystemdAccepts(home, {Units() / "velquin-x.service"});
    }
}

// Switching the timer on and off goes through the user's systemctl; where
// its user manager does not answer, no unit stays that nothing would run:
// the crontab line is printed instead.
TEST_F(Schedule, TheTimerIsSwitchedOnAndOffThroughSystemctl) {
    ASSERT_EQ(Cli("schedule add x --statement 0 --format xls --on daily").exitCode, 0);
    // The reload comes first because systemd must have read the new files before it can enable the
    // timer.
    EXPECT_EQ(systemctl.Calls(), "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-x.timer\n");
    ASSERT_EQ(Cli("schedule remove x").exitCode, 0);
    // The record is not emptied between commands, so the two calls of the add stand here again
    // before those of the remove.
    EXPECT_EQ(systemctl.Calls(), "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-x.timer\n"
                                 "systemctl --user disable --now velquin-x.timer\n"
                                 "systemctl --user daemon-reload\n");

    // Its systemctl is found before the fixture's and plays a user manager that does not answer.
    FakeSystemPrograms refusing(1);
    const Output r = Cli("schedule add x --statement 0 --format xls --on 'werktags 06:00'",
                         refusing.Bin() + ":" + std::getenv("PATH"));
    // Falling back to the crontab line counts as success; the reason is told on standard error.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Der systemd-Benutzerdienst ist nicht erreichbar; diese Zeile in die "
                     "crontab eintragen (crontab -e):\n");
    EXPECT_EQ(r.out, "0 6 * * 1-5 cd '" + work.path().string() + "' && '" + VELQUIN_CLI +
                         "' '--config' '" + (home / "cfg") +
                         "' 'run' '--statement' '0' '--format' 'xls' '--quiet'\n");
    // Both files must be gone again, for a timer left behind would look like a schedule though
    // nothing runs it.
    EXPECT_FALSE(fs::exists(Units() / "velquin-x.timer"));
    EXPECT_FALSE(fs::exists(Units() / "velquin-x.service"));
    // The failed reload ends the attempt: there is no call to enable the timer.
    EXPECT_EQ(refusing.Calls(), "systemctl --user daemon-reload\n");
}

// The German forms become systemd's calendar in the timer, and the crontab's
// time fields without systemd.
TEST_F(Schedule, GermanTimesGoIntoTheTimerAndTheCrontabLine) {
    // "werktags" covers Monday to Friday, "um" and "Uhr" may be written or left out, and the day
    // in "monatlich 1." gets a second digit.
    const std::pair<const char*, const char*> cases[] = {
        {"täglich 06:00", "*-*-* 06:00"},
        {"werktags 06:00", "Mon..Fri *-*-* 06:00"},
        {"Sonntags um 18:30 Uhr", "Sun *-*-* 18:30"},
        {"monatlich 1. 06:00", "*-*-01 06:00"},
        {"stündlich", "hourly"},
    };
    for (const auto& [on, calendar] : cases) {
        const Output add = Cli(std::string("schedule add x --statement 0 --format xls --no-enable "
                                           "--on '") + on + "'");
        ASSERT_EQ(add.exitCode, 0) << on << add.err;
        // The line feeds on both sides make this a comparison of the whole line, so further text
        // after the calendar would be noticed.
        EXPECT_NE(ReadFile(Units() / "velquin-x.timer")
                      .find("\nOnCalendar=" + std::string(calendar) + "\n"),
                  std::string::npos)
            << on;
        ExpectSystemdAccepts(home, {Units() / "velquin-x.timer"});
    }
    const Output cron =
        Cli("schedule add x --statement 0 --format xls --on 'monatlich 15. 09:45'", home / "bin");
    // Day and time change places for cron: the 15th at 09:45 gives "45 9 15", without the leading
    // zero.
    EXPECT_TRUE(cron.out.starts_with("45 9 15 * * cd ")) << cron.out << cron.err;
    const Output wrong = Cli("schedule add x --statement 0 --format xls --on 'täglich 25:00'");
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("Ungültige Zeitangabe: täglich 25:00 (Beispiele: \"täglich 06:00\""),
              std::string::npos)
        << wrong.err;
}

// The list: each schedule's next run (from the user manager's timers, or
// worked out for a crontab line of this configuration) and the run log's
// last result of its statement and format.
TEST_F(Schedule, TheListShowsTheNextRunAndTheLastResult) {
    ASSERT_EQ(Cli("schedule add umsatz --statement \"Müller's Umsatz\" --format xls "
                  "--on 'montags 06:00'")
                  .exitCode,
              0);
    // Prepares what the recording systemctl prints for list-timers. The second timer has no next
    // run and no unit file in this test's folder, and it must not appear in the list.
    systemctl.Answer("systemctl",
                     "Mon 2026-12-21 06:00:00 UTC 2 days left Mon 2026-12-14 06:00:01 UTC 4 days "
                     "ago velquin-umsatz.timer velquin-umsatz.service\n"
                     "-                           -             -                           -    "
                     "     velquin-alt.timer velquin-alt.service\n");
    // The crontab line printed without systemd, pasted into the crontab.
    const Output printed = Cli("schedule add nacht --statement 0 --format csv --on 'täglich "
                               "02:30'",
                               home / "bin");
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    // Around the printed line stand a variable, a commented-out job and another program's job;
    // none of them may be listed.
    systemctl.Answer("crontab", "MAILTO=x@example.org\n# 0 1 * * * nicht dieser\n" + printed.out +
                                    "0 4 * * * /usr/bin/anderes\n");
    // The log is separated by tabs and written in Windows-1252, hence the byte \xFC, while the
    // list prints UTF-8. The csv export has two entries, of which the later one counts.
    WriteFile(home.path() / "cfg/runs.log",
              "2026-12-14 06:00:01\tM\xFCller's Umsatz\txls\t12\tx.xls\tOK\n"
              "2026-12-15 06:00:01\tM\xFCller's Umsatz\tcsv\t12\tx.csv\tOK\n"
              "2026-12-16 02:30:00\tM\xFCller's Umsatz\tcsv\t0\tx.csv\tFehler: kaputt\n");
    const Output list = Cli("schedule list");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> lines;
    std::istringstream in(list.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // An assertion that ends the test, because the lines are accessed by index below.
    ASSERT_EQ(lines.size(), 2u) << list.out;
    EXPECT_TRUE(lines[0].starts_with("umsatz\tMon *-*-* 06:00\t\"")) << lines[0];
    // The next run is taken from the timer's answer, without the weekday, seconds and time zone.
    // The last run is the xls entry, not the later ones for csv.
    EXPECT_TRUE(lines[0].ends_with("\tnächster Lauf: 2026-12-21 06:00\t"
                                   "letzter Lauf: 2026-12-14 06:00:01 OK"))
        << lines[0];
    // Statement 0 is "Müller's Umsatz"; its csv run failed last.
    EXPECT_TRUE(lines[1].starts_with("crontab\t30 2 * * *\tcd '")) << lines[1];
    // The next run of a crontab line is worked out from the current time, so no more than the
    // start of the year can be compared.
    EXPECT_NE(lines[1].find("\tnächster Lauf: 20"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\tletzter Lauf: 2026-12-16 02:30:00 Fehler: kaputt"))
        << lines[1];
}

} // namespace
