#pragma once

// Whole runs against the real shop stack: the fixture of the main window's
// runs, and velquin-cli run in a configuration of the stack's settings.

#include "ShopStackEnv.h"
#include "app/core/ConfigDir.h"
#include "app/core/RunWorkflow.h"
#include "app/core/Statements.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velquin::test {

// The window side of a run, as a list of what happened.
struct RecordingView : IRunView {
    std::vector<std::string> calls;
    void ShowProgressWindow() override { calls.push_back("show"); }
    void CloseProgressWindow() override { calls.push_back("close"); }
    void RepaintProgressWindow() override { calls.push_back("export"); }
    void DisableInputs() override { calls.push_back("disable"); }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

inline const TStatementTexts kArticles{"artikelnr, bezeichnung, preis",
                                       "artikel WHERE artikelnr <= 300 ORDER BY artikelnr"};

// The result files in the gateway's folder.
inline std::vector<std::filesystem::path> GatewayResultFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(StackValue("GATEWAY_DIR")))
        if (entry.path().filename().string().starts_with("exportcsv"))
            files.push_back(entry.path());
    return files;
}

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(StackValue("HTTP_PORT").empty())
            << "the shop stack is not running: see the shop_stack_start test's output";
        ConfigureClients();
        workflow.StatementChosen = workflow.FormatChosen = true;
    }

    // The settings of the stack.
    void ConfigureClients() {
        auto& c = workflow.Clients;
        c.Gateway = {StackValue("SERVER_PATH"), "localhost", StackValue("SHOP_USER"),
                     StackValue("SHOP_PASS"), StackValue("SHOP_DB")};
        c.Ftp.Host = StackValue("FTP_SERVER");
        c.Ftp.Username = StackValue("FTP_USER");
        c.Ftp.Password = StackValue("FTP_PASS");
        c.FtpPath = StackValue("FTP_PATH");
    }

    // The rows as the database's own client gives them, tab-separated with CR LF.
    static std::string DatabaseRows(const TStatementTexts& s) {
        return DatabaseLines("SELECT " + s.Select + " FROM " + s.From).Text();
    }

    FakeDesktop desktop;
    WorkFolder work; // a run downloads to import/ and exports to export/ below it
    TLogBook log;
    TProgress progress;
    RecordingView view;
    TRunWorkflow workflow{log, progress, view};
};

// Runs velquin-cli in the working folder: exit code and all it said.
inline std::pair<int, std::string> RunCli(const std::string& args) {
    auto r = RunShell(std::string(VELQUIN_CLI) + " " + args + " 2>&1");
    return {r.exitCode, r.out};
}

// A configuration folder with the stack's settings and the statements.
struct StackConfig {
    TempDir dir;
    explicit StackConfig(const TStatementTexts& texts = kCustomers)
        : StackConfig(
              std::vector<std::pair<std::string, TStatementTexts>>{{"Kunden bis 25", texts}}) {}
    explicit StackConfig(const std::vector<std::pair<std::string, TStatementTexts>>& statements) {
        SetConfigDirectory(dir.path());
        WriteStackSettings();
        TStatementFile file;
        for (const auto& [name, texts] : statements)
            file.Save(file.Add(name), texts);
        SetConfigDirectory({});
    }
    std::string Option() const { return "--config '" + dir.path().string() + "'"; }
};

// velquin-cli run in the folder work, started without waiting for it.
inline std::unique_ptr<ShellProcess> StartCliRun(const StackConfig& config,
                                                 const std::filesystem::path& work,
                                                 const std::string& statement,
                                                 const std::string& options = {}) {
    return std::make_unique<ShellProcess>("cd '" + work.string() + "' && " + VELQUIN_CLI + " run " +
                                          config.Option() + " --statement '" + statement +
                                          "' --format txt " + options + " 2>&1");
}

} // namespace velquin::test
