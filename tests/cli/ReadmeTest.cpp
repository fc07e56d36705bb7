// The README's velquin-cli examples, run as a new user would.

#include "support/Readme.h"

#include "support/FakeSystemPrograms.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;

namespace {

// In order, in a copy of the samples as a fresh checkout has them, for a user
// without any configuration yet. A run needs a shop: the end-to-end tests
// run those (Delivery.TheReadmesRunExamplesWork). systemctl is a stand-in:
// the schedule examples never reach the user's own service manager.
TEST(Readme, TheCommandLineExamplesWorkOnAFreshCheckout) {
    const std::vector<std::string> examples = velquin::test::ReadmeCommands("velquin-cli ");
    ASSERT_GE(examples.size(), 8u);
    TempDir checkout, home;
    std::filesystem::create_directory(checkout.path() / "scripts");
    std::filesystem::copy(VELQUIN_SOURCE_DIR "/scripts/samples",
                          checkout.path() / "scripts/samples");
    const std::string bin = std::filesystem::path(VELQUIN_CLI).parent_path().string();
    WriteFile(checkout.path() / "input", "geheim\n");
    const velquin::test::FakeSystemPrograms systemctl;
    for (const std::string& example : examples) {
        if (example.starts_with("velquin-cli run ")) continue;
        // The shell drops the example's trailing comment.
        WriteFile(checkout.path() / "example.sh", example + "\n");
        const std::string command = "cd '" + checkout.path().string() +
                                    "' && env -u VELQUIN_HOME -u XDG_CONFIG_HOME HOME='" +
                                    home.path().string() + "' PATH='" + bin + ":" +
                                    systemctl.Bin() + "':\"$PATH\" sh example.sh <input 2>&1";
        const auto r = velquin::test::RunShell(command);
        EXPECT_EQ(r.exitCode, 0) << example << "\n" << r.out;
    }
    EXPECT_EQ(systemctl.Calls(), "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-umsatz-montag.timer\n"
                                 "systemctl --user list-timers --all --no-legend --no-pager "
                                 "velquin-*\n"
                                 "crontab -l\n"
                                 "systemctl --user disable --now velquin-umsatz-montag.timer\n"
                                 "systemctl --user daemon-reload\n"
                                 "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-lager-taeglich.timer\n"
                                 "systemctl --user daemon-reload\n"
                                 "systemctl --user enable --now velquin-vormonat.timer\n");
    // The converter wrote beside its input.
    EXPECT_TRUE(ReadFile(checkout.path() / "scripts/samples/exportcsv.pdf").starts_with("%PDF-"));
}

} // namespace
