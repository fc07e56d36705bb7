#pragma once

// Stand-ins for systemctl and crontab, for a folder put first on a test's
// PATH: so that no test reaches the user's own service manager or crontab,
// and the test sees what was asked of them.

#include "support/TestSupport.h"

#include <filesystem>
#include <string>

namespace velquin::test {

class FakeSystemPrograms {
public:
    // Each program appends "NAME ARGS" as a line to the call log, prints
    // what Answer gave it and answers exitCode.
    explicit FakeSystemPrograms(int exitCode = 0) {
        std::filesystem::create_directory(dir_.path() / "bin");
        for (const char* name : {"systemctl", "crontab"}) {
            const auto script = dir_.path() / "bin" / name;
            WriteFile(script, "#!/bin/sh\necho \"" + std::string(name) + " $*\" >>'" +
                                  (dir_ / "calls") + "'\n[ -f '" + (dir_ / name) +
                                  ".out' ] && cat '" + (dir_ / name) + ".out'\nexit " +
                                  std::to_string(exitCode) + "\n");
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
    }

    std::string Bin() const { return dir_ / "bin"; }
    // What the program ("systemctl", "crontab") prints on every call from now on.
    void Answer(const std::string& program, const std::string& output) const {
        WriteFile(dir_.path() / (program + ".out"), output);
    }
    // The calls so far, one a line.
    std::string Calls() const {
        return std::filesystem::exists(dir_.path() / "calls") ? ReadFile(dir_.path() / "calls")
                                                              : "";
    }

private:
    TempDir dir_;
};

} // namespace velquin::test
