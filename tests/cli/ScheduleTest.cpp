// velquin-cli schedule: systemd user units checked by systemd's own verifier,
// and the crontab line where there is no systemd.

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

namespace fs = std::filesystem;

struct Output {
    int exitCode = -1;
    std::string out, err;
};

// The command's exit code, standard output and standard error apart.
Output Shell(const std::string& command) {
    TempDir io;
    const auto r = velquin::test::RunShell(command + " 2>'" + (io / "err") + "'");
    return {r.exitCode, r.out, ReadFile(io.path() / "err")};
}

// velquin-cli in the test's folder, with its own configuration and unit folders.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Cli("statements add \"Müller's Umsatz\"").exitCode, 0); }

    // velquin-cli started in `work`; `path` is the PATH it sees: empty for the test's own.
    Output Cli(const std::string& args, const std::string& path = "") {
        return Shell("cd '" + work.path().string() + "' && env XDG_CONFIG_HOME='" + (home / "xdg") +
                     "'" + (path.empty() ? "" : " PATH='" + path + "'") + " " + VELQUIN_CLI +
                     " --config '" + (home / "cfg") + "' " + args);
    }
    fs::path Units() const { return home.path() / "xdg/systemd/user"; }

    TempDir work, home;
};

TEST_F(Schedule, AddWritesATimerAndServiceThatSystemdAccepts) {
    const Output add = Cli("schedule add 'Umsatz/Montag' --statement \"Müller's Umsatz\" "
                           "--format 7 --on 'Mon *-*-* 06:00' --mail-to a@example.org "
                           "--output 'Berichte/50%/{statement}-{date}.{ext}' --no-enable");
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
    const fs::path timer = Units() / "velquin-Umsatz_Montag.timer";
    EXPECT_EQ(add.out, "Zeitplan geschrieben: " + timer.string() + "\n");
    const std::string description =
        "Description=Velquin: Müller's Umsatz als xls exportieren (Zeitplan Umsatz/Montag)\n";
    EXPECT_EQ(ReadFile(timer), "[Unit]\n" + description +
                                   "\n[Timer]\nOnCalendar=Mon *-*-* 06:00\nPersistent=true\n"
                                   "\n[Install]\nWantedBy=timers.target\n");
    // The run's folder and configuration are fixed; "%" is no specifier.
    EXPECT_EQ(ReadFile(Units() / "velquin-Umsatz_Montag.service"),
              "[Unit]\n" + description + "\n[Service]\nType=oneshot\nWorkingDirectory=" +
                  work.path().string() + "\nExecStart=\"" + VELQUIN_CLI + "\" \"--config\" \"" +
                  (home / "cfg") +
                  "\" \"run\" \"--statement\" \"Müller's Umsatz\" \"--format\" \"xls\" "
                  "\"--quiet\" \"--output\" \"Berichte/50%%/{statement}-{date}.{ext}\" "
                  "\"--mail-to\" \"a@example.org\"\n");

    if (::access("/usr/bin/systemd-analyze", X_OK) == 0) {
        // A user manager's view without a running one: its runtime folder only.
        const Output verify =
            Shell("XDG_RUNTIME_DIR='" + home.path().string() + "' systemd-analyze --user verify '" +
                timer.string() + "' '" + (Units() / "velquin-Umsatz_Montag.service").string() + "'");
        EXPECT_EQ(verify.exitCode, 0) << verify.err;
        EXPECT_EQ(verify.out + verify.err, "");
    } else {
        ADD_FAILURE() << "systemd-analyze is not installed (Debian package systemd)";
    }

    const Output list = Cli("schedule list");
    EXPECT_TRUE(list.out.starts_with("Umsatz_Montag\tMon *-*-* 06:00\t\"")) << list.out;
    EXPECT_EQ(Cli("schedule remove Umsatz/Montag").exitCode, 0);
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_EQ(Cli("schedule list").out, "");
    const Output again = Cli("schedule remove Umsatz/Montag");
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("Es gibt keinen Zeitplan Umsatz/Montag"), std::string::npos);
}

TEST_F(Schedule, WrongSchedulesAreRefusedWithExitCodeTwo) {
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
    EXPECT_FALSE(fs::exists(Units()));
}

// A schedule keeps the parameters' expressions, evaluated at each run, and
// runs a statement with :letzter_lauf under a mark of its own.
TEST_F(Schedule, ParametersAndNamesGoToTheScheduledRun) {
    ASSERT_EQ(Cli("statements set 0 --select nr --from 't WHERE d >= :von AND e > :letzter_lauf' "
                  "--param von:datum --param letzter_lauf=1970-01-01")
                  .exitCode,
              0);
    const std::string noSystemd = (home / "bin");
    const Output r = Cli("schedule add Nacht --statement 0 --format csv --on daily --names "
                         "--param von=gestern",
                         noSystemd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("'run' '--statement' '0' '--format' 'csv' '--quiet' '--names' "
                                "'--param' 'von=gestern' '--schedule' 'Nacht'\n"))
        << r.out;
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
        EXPECT_EQ(r.out, std::string(fields) + " cd '" + work.path().string() + "' && '" +
                             VELQUIN_CLI + "' '--config' '" + (home / "cfg") +
                             "' 'run' '--statement' '0' '--format' 'xls' '--quiet' '--output' "
                             "'a\\%b/{ext}'\n")
            << on;
        EXPECT_NE(r.err.find("crontab"), std::string::npos);
    }
    const Output odd = Cli("schedule add Umsatz --statement 0 --format xls --on 'Mon *-*-* 06:00/2'",
                           noSystemd);
    EXPECT_EQ(odd.exitCode, 2) << odd.out;
    EXPECT_FALSE(fs::exists(Units()));
}

} // namespace
