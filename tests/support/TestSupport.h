#pragma once

#include "export/engine/TarvexStat.h"
#include "platform/ClientDataSet.h"
#include "platform/DBGrid.h"
#include "platform/Ports.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquin::test {

// A table's rows of values, as the tests write and read them.
using Rows = std::vector<std::vector<std::string>>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The application's working folder, for code that resolves `import/` and
// `export/` against the current folder (a whole run, the download, the format
// list's own file names, which a test asserts as the user sees them): a
// temporary folder with both, current for the lifetime of the object.
class WorkFolder : public TempDir {
public:
    WorkFolder();
    ~WorkFolder();

private:
    std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path& path);
// The names of the entries in a folder (dot files among them), sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& folder);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A shell command's exit code (-1 when it did not exit) and standard output.
// Its standard error still reaches the test's log; a sanitizer report on
// either, or the sanitizers' exit code, fails the test.
struct ShellResult {
    int exitCode = -1;
    std::string out;
};
ShellResult RunShell(const std::string& command);

// A shell command started without waiting for it; Wait() ends it the way
// RunShell does.
class ShellProcess {
public:
    explicit ShellProcess(const std::string& command);
    ~ShellProcess();
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;
    ShellResult Wait();

private:
    std::string command_;
    std::string errors_; // the file that takes its standard error
    FILE* pipe_ = nullptr;
};

// The exit code of a child process whose sanitizer reported: the test
// executables give it to every child, so that a report cannot pass for the
// exit code 1 of a failed run.
inline constexpr int kSanitizerExitCode = 86;
// Whether a child's output holds a sanitizer report.
bool HasSanitizerReport(const std::string& output);
// Fails the test when a child (named by `what`) ended with the sanitizers'
// exit code or printed a report.
void ExpectNoSanitizerReport(int exitCode, const std::string& output, const std::string& what);

// Whether a program a test needs is installed (a name on the PATH, or a
// path). scripts/install-deps installs every one of them: a missing one
// fails the test where that install was to run (VELQUIN_REQUIRE_ALL or CI
// set, as scripts/test sets it) and skips it elsewhere. Callers return at
// once when it is not there.
bool RequireProgram(const std::string& name);

// The path of a read-back script in tests/readback.
std::string ReadbackScript(const std::string& name);

// Message boxes, cursor, clipboard, shell, mail and the progress window as
// recorders, installed for the lifetime of the object; the format settings
// are set back to their defaults at both ends.
class FakeDesktop {
public:
    struct Box {
        std::string text;
        TMsgDlgType type;
    };
    struct Recorder;

    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    const std::vector<Box>& Boxes() const;
    std::string& ClipboardText();
    bool ClipboardReachable = true;
    const std::vector<std::string>& Opened() const;
    const std::vector<TMailMessage>& Mails() const;
    int MailResult = 0;
    TCursor Cursor() const;
    // The progress window: calls in order ("show <caption>|<status>|<button>|max",
    // "update <status>|<pos>", "close", "modal"); a show fails when asked.
    const std::vector<std::string>& WindowCalls() const;
    bool FailWindow = false;
    // Pressing Cancel when the window shows this status.
    std::string CancelAtStatus;

private:
    std::shared_ptr<Recorder> rec_;
    std::shared_ptr<IMessageBoxes> oldBoxes_;
    std::shared_ptr<IScreenCursor> oldCursor_;
    std::shared_ptr<IClipboard> oldClipboard_;
    std::shared_ptr<IShell> oldShell_;
    std::shared_ptr<IMail> oldMail_;
    std::shared_ptr<IProcessWindowView> oldView_;
};

// A table with a grid over it, the way the application wires its result table.
struct GridTable {
    TClientDataSet Table;
    TDataSource Source{&Table};
    TDBGrid Grid;
    GridTable() {
        Grid.DataSource = &Source;
        Table.Name = "ClientDataSet";
    }
};

// The result table of a run: text fields F1..Fn holding the given rows.
void FillResultTable(TClientDataSet& table, int fields, const Rows& rows);

// A typed shop table: ID integer, NAME string(20), PRICE currency, WEIGHT
// float, DAY date, ACTIVE boolean, NOTE memo; three rows with a null row.
void FillTypedTable(TClientDataSet& table);

} // namespace velquin::test
