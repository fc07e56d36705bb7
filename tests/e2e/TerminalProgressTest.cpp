// velquin-cli run on a terminal (a pseudo-terminal): the seconds of waiting
// for the gateway, then the download's and the load's bars; nothing of them
// when quiet or when standard error is no terminal.

#include "CliOnStack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace velquin;
using velquin::test::ReadFile;

namespace {

class TerminalProgress : public test::CliOnStack {
protected:
    void AddToConfig() override { WriteSetting(SettingsKey, "result_transfer", "http"); }

    // velquin-cli in `work` on a pseudo-terminal; redirect is appended to its
    // command line. What the terminal showed.
    std::string OnTerminal(const std::string& args, const std::string& redirect = {}) {
        const std::string command = "cd '" + work.path().string() + "' && " + VELQUIN_CLI +
                                    " --config '" + config.path().string() + "' " + args + " " +
                                    redirect;
        return test::RunShell("/usr/bin/python3 -c 'import os, pty, sys; "
                              "sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))' "
                              "/bin/sh -c \"" +
                              command + "\" </dev/null")
            .out;
    }
};

TEST_F(TerminalProgress, ARunShowsTheWaitTheDownloadAndTheLoad) {
    ASSERT_EQ(Cli("statements add Langsam").exitCode, 0);
    // The server takes about two seconds for the 40 rows.
    ASSERT_EQ(Cli("statements set Langsam --select 'kundennr, ort' --from 'kunden WHERE kundennr "
                  "<= 40 AND SLEEP(0.05) = 0 ORDER BY 1'")
                  .exitCode,
              0);
    const std::string shown = OnTerminal("run --statement Langsam --format txt");
    EXPECT_NE(shown.find("\rWarte auf den Server \xE2\x80\xA6 0 s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rWarte auf den Server \xE2\x80\xA6 1 s"), std::string::npos) << shown;
    // The wait's line goes when the answer is there; the bars stay.
    EXPECT_NE(shown.find("\r\x1b[KLese mySQL ergebnis."), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rDownload: [####################] 100 % ("), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rLaden: [####################] 100 % (40/40)"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("wurde erfolgreich beendet."), std::string::npos) << shown;

    // Quiet, the terminal shows nothing at all.
    EXPECT_EQ(OnTerminal("run --statement Langsam --format txt --quiet"), "");
    // Standard error not a terminal: the lines alone, as ever.
    OnTerminal("run --statement Langsam --format txt", "2>err.txt");
    EXPECT_EQ(ReadFile(work.path() / "err.txt"),
              "Lese mySQL ergebnis.\nLade das Ergebnis \xC3\xBC"
              "ber HTTP\nDer Datenexport in die Datei export/Export.TXT wurde erfolgreich "
              "beendet.\nExportdatei: export/Export.TXT\n");
}

} // namespace
