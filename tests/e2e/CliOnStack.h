#pragma once

#include "ShopStackEnv.h"
#include "app/core/ConfigDir.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace velquin::test {

// velquin-cli runs in a fresh folder (with import/ and export/) and a fresh
// configuration holding the stack's settings; AddToConfig adds to that
// configuration while it is the current one.
class CliOnStack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StackValue("HTTP_PORT").empty())
            << "the shop stack is not running: see the shop_stack_start test's output";
        std::filesystem::create_directory(work.path() / "import");
        std::filesystem::create_directory(work.path() / "export");
        SetConfigDirectory(config.path());
        WriteStackSettings();
        AddToConfig();
        SetConfigDirectory({});
    }
    virtual void AddToConfig() {}

    // velquin-cli started in `work` (UTF-8 arguments), its output and errors.
    ShellResult Cli(const std::string& args) {
        return RunShell("cd '" + work.path().string() + "' && " + VELQUIN_CLI + " --config '" +
                        config.path().string() + "' " + args + " 2>&1");
    }

    TempDir work, config;
};

} // namespace velquin::test
