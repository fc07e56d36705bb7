/*
 * Isolates tests from the machine they run on: temporary folders, child processes run through the
 * shell, a recording desktop and ready-made tables. Child processes go through ShellProcess, whose
 * Wait collects both output streams and hands them to the sanitizer check, so a report fails the
 * test whatever the exit code. FakeDesktop puts one recorder behind all the platform interfaces
 * for its lifetime, then puts the former ones back. The desktop, the current folder and the
 * environment are state of the whole process, so objects that change them must be destroyed in
 * reverse order of creation.
 */
#include "support/TestSupport.h"

#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace velquin::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velquin-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> EntryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets a test compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The former folder is noted before the change, because relative paths such as `import` and
// `export` resolve inside the temporary one from here on.
WorkFolder::WorkFolder() : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directory(path() / "import");
    std::filesystem::create_directory(path() / "export");
    std::filesystem::current_path(path());
}

WorkFolder::~WorkFolder() {
    // Going back may fail, for instance when the former folder is gone; a destructor must not
    // throw for it.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Throws so that a missing file is not mistaken for an empty one.
    if (!in) throw Error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// Every child of a test executable ends with kSanitizerExitCode when a
// sanitizer reports; set before any test starts one.
[[maybe_unused]] const bool kChildSanitizerExitCode = [] {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* options = std::getenv(name);
        // The caller's own options stay in front: "detect_leaks=0" becomes
        // "detect_leaks=0:exitcode=86". An exitcode already among them is overridden, as the later
        // setting wins.
        std::string value = options && *options ? std::string(options) + ":" : "";
        ::setenv(name, (value + "exitcode=" + std::to_string(kSanitizerExitCode)).c_str(), 1);
    }
    return true;
}();

} // namespace

// Searches the text because a sanitizer that carries on after its report, as
// UndefinedBehaviorSanitizer does by default, leaves the exit code unchanged.
bool HasSanitizerReport(const std::string& output) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer",
                             ": runtime error: "})
        if (output.find(mark) != std::string::npos) return true;
    return false;
}

void ExpectNoSanitizerReport(int exitCode, const std::string& output, const std::string& what) {
    // Two independent checks: the exit code catches a report whose text was lost or redirected,
    // the text one whose exit code was not passed on.
    EXPECT_NE(exitCode, kSanitizerExitCode) << "a sanitizer ended " << what << ":\n" << output;
    EXPECT_FALSE(HasSanitizerReport(output)) << "a sanitizer reported in " << what << ":\n"
                                             << output;
}

ShellProcess::ShellProcess(const std::string& command)
    : command_(command),
      errors_((std::filesystem::temp_directory_path() / "velquin-stderr-XXXXXX").string()) {
    // Creates the file and fills in its unique name; only the name is needed, as the shell opens
    // the file itself.
    const int fd = ::mkstemp(errors_.data());
    if (fd < 0) throw Error("mkstemp failed");
    ::close(fd);
    // The braces make the redirection cover the whole command, not just the last part of "a; b".
    // The line break before the closing brace ends a command that has no semicolon or that ends in
    // a comment.
    pipe_ = ::popen(("{ " + command + "\n} 2>'" + errors_ + "'").c_str(), "r");
}

ShellProcess::~ShellProcess() {
    // pclose waits for the child, so the error file is removed only after its writer has ended.
    // After Wait the pipe is null and this is skipped.
    if (pipe_) ::pclose(pipe_);
    std::error_code ignored;
    std::filesystem::remove(errors_, ignored);
}

ShellResult ShellProcess::Wait() {
    ShellResult r;
    // A second call, or a popen that failed, gives a default result without any check.
    if (!pipe_) return r;
    std::array<char, 4096> buf;
    // Read to the end before pclose; a child with more output than the pipe holds would otherwise
    // block or be cut off.
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe_)) > 0;)
        r.out.append(buf.data(), n);
    const int status = ::pclose(pipe_);
    pipe_ = nullptr;
    // -1 stands for a shell that did not exit normally, such as one ended by a signal.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string err = ReadFile(errors_);
    // Standard error is passed on to the test's own log and is not part of r.out, though the
    // sanitizer check below sees both.
    std::cerr << err;
    ExpectNoSanitizerReport(r.exitCode, r.out + err, command_);
    return r;
}

ShellResult RunShell(const std::string& command) {
    return ShellProcess(command).Wait();
}

// On false the caller must return by itself: the failure or skip is only recorded here and does
// not leave the test's body.
bool RequireProgram(const std::string& name) {
    if (RunShell("command -v '" + name + "' >/dev/null 2>&1").exitCode == 0) return true;
    const std::string missing =
        name + " is not installed (scripts/install-deps installs it with the test dependencies)";
    const auto set = [](const char* variable) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset, so CI="" still skips.
        return value && *value;
    };
    if (set("VELQUIN_REQUIRE_ALL") || set("CI")) {
        ADD_FAILURE() << missing;
    } else {
        // GTEST_SKIP returns from the enclosing function without a value, which a function
        // returning bool cannot do; the lambda takes that return.
        [&] { GTEST_SKIP() << missing; }();
    }
    return false;
}

std::string ReadbackScript(const std::string& name) {
    return std::string(VELQUIN_SOURCE_DIR) + "/tests/readback/" + name;
}

// One object plays all six roles, so everything a test may ask about is kept in one place. It
// reads the switches through `owner` at each call, so a test can change them midway, and it must
// not be used after that FakeDesktop is gone.
struct FakeDesktop::Recorder : IMessageBoxes,
                               IScreenCursor,
                               IClipboard,
                               IShell,
                               IMail,
                               IProcessWindowView {
    explicit Recorder(FakeDesktop& o) : owner(o) {}
    FakeDesktop& owner; // holds the switches a test sets
    std::vector<Box> boxes;
    TCursor cursor = crDefault;
    std::string clipboard;
    std::vector<std::string> opened;
    std::vector<TMailMessage> mails;
    std::vector<std::string> windowCalls;

    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons) override {
        boxes.push_back({text, type});
        // Answers at once, so code under test that asks the user never waits.
        return mrOk;
    }
    void SetCursor(TCursor c) override { cursor = c; }
    TCursor Cursor() const override { return cursor; }
    std::string GetText() override {
        if (!owner.ClipboardReachable) throw Error("Die Zwischenablage ist nicht erreichbar.");
        return clipboard;
    }
    void SetText(const std::string& text) override {
        if (!owner.ClipboardReachable) throw Error("Die Zwischenablage ist nicht erreichbar.");
        clipboard = text;
    }
    bool Open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
    int Send(const TMailMessage& m) override {
        mails.push_back(m);
        // The message is recorded even when MailResult stands for a failure.
        return owner.MailResult;
    }
    void Show(const std::string& caption, const std::string& status, const std::string& button, int,
              int max, int, bool) override {
        // Thrown before recording, so a window that failed to open leaves no "show" entry.
        if (owner.FailWindow) throw Error("no window");
        windowCalls.push_back("show " + caption + "|" + status + "|" + button + "|" +
                              std::to_string(max));
    }
    void Update(const std::string& status, int position) override {
        windowCalls.push_back("update " + status + "|" + std::to_string(position));
        // Simulates a user who cancels at a known point. The status must match exactly, and the
        // update is recorded before the flag is set; an empty CancelAtStatus turns this off.
        if (!owner.CancelAtStatus.empty() && status == owner.CancelAtStatus)
            SetProcessCancelled(true);
    }
    void Close() override { windowCalls.push_back("close"); }
    void RunModal(const std::function<void()>& procedure) override {
        windowCalls.push_back("modal");
        // Runs the work on the calling thread, so the calls it makes are listed after "modal", and
        // its exceptions reach the caller.
        procedure();
    }
};

FakeDesktop::FakeDesktop() : rec_(std::make_shared<Recorder>(*this)) {
    ResetFormatSettings();
    // Each setter hands back what was installed before, which the destructor needs to restore it.
    oldBoxes_ = SetMessageBoxes(rec_);
    oldCursor_ = SetScreenCursor(rec_);
    oldClipboard_ = SetClipboard(rec_);
    oldShell_ = SetShell(rec_);
    oldMail_ = SetMail(rec_);
    oldView_ = SetProcessWindowView(rec_);
    SetProcessCancelled(false);
}

FakeDesktop::~FakeDesktop() {
    // Closed while the recorder is still the installed view; after the lines below, the call would
    // go to the former one.
    CloseProcessWindow();
    SetProcessCancelled(false);
    SetMessageBoxes(oldBoxes_);
    SetScreenCursor(oldCursor_);
    SetClipboard(oldClipboard_);
    SetShell(oldShell_);
    SetMail(oldMail_);
    SetProcessWindowView(oldView_);
    ResetFormatSettings();
}

const std::vector<FakeDesktop::Box>& FakeDesktop::Boxes() const {
    return rec_->boxes;
}
// Writable, so a test can preset the text; this access works even while ClipboardReachable is off.
std::string& FakeDesktop::ClipboardText() {
    return rec_->clipboard;
}
const std::vector<std::string>& FakeDesktop::Opened() const {
    return rec_->opened;
}
const std::vector<TMailMessage>& FakeDesktop::Mails() const {
    return rec_->mails;
}
TCursor FakeDesktop::Cursor() const {
    return rec_->cursor;
}
const std::vector<std::string>& FakeDesktop::WindowCalls() const {
    return rec_->windowCalls;
}

void FillResultTable(TClientDataSet& table, int fields, const Rows& rows) {
    table.FieldDefs.Clear();
    for (int i = 1; i <= fields; ++i)
        table.FieldDefs.Add("F" + std::to_string(i), ftString, 15);
    table.CreateDataSet();
    for (const auto& row : rows) {
        table.Append();
        // Values beyond `fields` are dropped and missing ones leave their fields unset: with two
        // fields, {"a", "b", "c"} stores a and b, and {"a"} sets only F1.
        for (size_t i = 0; i < row.size() && i < static_cast<size_t>(fields); ++i)
            table.Fields(static_cast<int>(i)).SetAsString(row[i]);
        table.Post();
    }
    // Back to the first record, since appending left the table on the last one.
    table.First();
}

// Gives three records over seven field types: an ordinary one, one with negative numbers, quotes
// and separators inside its texts, and one without values.
void FillTypedTable(TClientDataSet& table) {
    table.FieldDefs.Clear();
    table.FieldDefs.Add("ID", ftInteger);
    table.FieldDefs.Add("NAME", ftString, 20);
    table.FieldDefs.Add("PRICE", ftCurrency);
    table.FieldDefs.Add("WEIGHT", ftFloat);
    table.FieldDefs.Add("DAY", ftDate);
    table.FieldDefs.Add("ACTIVE", ftBoolean);
    table.FieldDefs.Add("NOTE", ftMemo);
    table.CreateDataSet();
    auto row = [&](int id, const char* name, double price, double weight, TDateTime day,
                   bool active, const char* note) {
        table.Append();
        table.Fields(0).SetAsInteger(id);
        table.Fields(1).SetAsString(name);
        table.Fields(2).SetAsFloat(price);
        table.Fields(3).SetAsFloat(weight);
        table.Fields(4).SetAsDateTime(day);
        table.Fields(5).SetAsBoolean(active);
        table.Fields(6).SetAsString(note);
        table.Post();
    };
    row(1, "M\xFCller", 12.5, 0.25, EncodeDate(2026, 3, 7), true, "erste Zeile");
    // The literal is split after \xDF because the following e is a hex digit and would be read as
    // part of the escape. The l after \xFC above is none, so that name needs no split.
    row(-20,
        "Stra\xDF"
        "e \"B\"; 7",
        1234.56, -3, EncodeDate(1999, 12, 31), false, "a;b,c");
    table.Append(); // all null
    table.Post();
    table.First();
}

} // namespace velquin::test
