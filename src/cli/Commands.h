#pragma once

// The subcommands of velquin-cli. Each lives in its own Cmd*.cpp and is added
// to the application by main; its leaves store their action in `chosen`, which
// main runs once the whole command line is parsed.

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {
class TStatementFile;
}

namespace velquin::cli {

using TAction = std::function<void()>;

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// A wrong command line or input (a Windows-1252 message); exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the command with this exit code; whatever needed saying is said.
class ExitWith : public std::exception {
public:
    explicit ExitWith(int code) : code_(code) {}
    int Code() const { return code_; }
    const char* what() const noexcept override { return "exit"; }

private:
    int code_;
};

void AddSettingsCommand(CLI::App& app, TAction& chosen);
void AddStatementsCommand(CLI::App& app, TAction& chosen);
void AddConvertCommand(CLI::App& app, TAction& chosen);
void AddRunCommand(CLI::App& app, TAction& chosen);
void AddScheduleCommand(CLI::App& app, TAction& chosen);
void AddLogCommand(CLI::App& app, TAction& chosen);

// The format list for the help texts: number, key and entry text.
std::string FormatList();

// The index of the format --format names by key or number (UTF-8); an unknown
// one is a usage error naming the closest key and listing them all.
int FormatFromCommandLine(const std::string& utf8);

// The name a mistyped word most likely meant; empty when none is close.
std::string ClosestName(std::string_view wanted, const std::vector<std::string>& names);

// A subcommand with German group names, help flag and option defaults.
CLI::App* AddSubcommand(CLI::App& parent, const std::string& name, const std::string& description);

// A command that stores something in the configuration folder; a folder named
// by --config is made for it, while the other commands need it to exist.
CLI::App* WritingConfiguration(CLI::App* command);
bool WritesConfiguration(const CLI::App& command);

// The entry "key=name" of the statement given by key or by name (Windows-1252),
// the name in any case when no other statement has it in that case; an
// unknown one is a usage error, and so is a name several statements share.
std::string FindStatementEntry(const TStatementFile& file, const std::string& wanted);

// --mail-to and --mail-subject (UTF-8) as the mail will take them; a usage
// error otherwise, before any work is done.
void CheckMailOptions(const std::string& mailTo, const std::string& mailSubject);

// Terminal edges: arguments and standard input are UTF-8, texts inside are
// Windows-1252.
std::string FromTerminal(std::string_view utf8);
void PrintLine(std::string_view text);      // standard output
void PrintErrorLine(std::string_view text); // standard error

} // namespace velquin::cli
