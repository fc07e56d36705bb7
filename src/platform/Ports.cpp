/*
 * Holds the desktop services in force, one Slot each for message boxes, cursor, clipboard, shell
 * and mail, and fills them with defaults. The accessors return what a slot holds; the setters swap
 * in another port and hand back the old one. The clipboard, shell and mail defaults pass their
 * work to command-line tools through RunProgram, which starts a child process, feeds it, collects
 * its output and waits for it. Clipboard and mail texts are converted between Windows-1252 and
 * UTF-8 on the way.
 */
#include "platform/Ports.h"

#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velquin {

namespace {

// Message boxes without a desktop: the text goes to standard error and the
// first button counts as pressed.
class HeadlessMessageBoxes : public IMessageBoxes {
public:
    TModalResult MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) override {
        std::fprintf(stderr, "%s\n", Cp1252ToUtf8(text).c_str());
        // mbOKOnly and mbOKCancel both answer mrOk, so code that asks before acting goes ahead
        // when no one is there.
        return buttons == mbYesNo ? mrYes : mrOk;
    }
};

class HeadlessCursor : public IScreenCursor {
public:
    void SetCursor(TCursor cursor) override { cursor_ = cursor; }
    TCursor Cursor() const override { return cursor_; }

private:
    TCursor cursor_ = crDefault;
};

// The desktop clipboard through wl-copy, xclip or xsel; those keep serving
// the text after Velquin ends.
class ToolClipboard : public IClipboard {
public:
    std::string GetText() override {
        std::string out;
        if (RunProgram(Tool(true), {}, &out) != 0) Unavailable();
        return Utf8ToCp1252(out);
    }
    void SetText(const std::string& text) override {
        if (RunProgram(Tool(false), Cp1252ToUtf8(text)) != 0) Unavailable();
    }

private:
    static std::vector<std::string> Tool(bool read) {
        // The environment is looked up again at each use. Wayland comes first; without wl-copy the
        // X11 tools are still tried if DISPLAY is set too.
        if (std::getenv("WAYLAND_DISPLAY") && ProgramExists("wl-copy"))
            return read ? std::vector<std::string>{"wl-paste", "--no-newline"}
                        : std::vector<std::string>{"wl-copy"};
        if (std::getenv("DISPLAY")) {
            if (ProgramExists("xclip"))
                return read ? std::vector<std::string>{"xclip", "-selection", "clipboard", "-o"}
                            : std::vector<std::string>{"xclip", "-selection", "clipboard", "-i"};
            if (ProgramExists("xsel"))
                return read ? std::vector<std::string>{"xsel", "--clipboard", "--output"}
                            : std::vector<std::string>{"xsel", "--clipboard", "--input"};
        }
        Unavailable();
    }
    [[noreturn]] static void Unavailable() {
        throw Error("Die Zwischenablage ist nicht erreichbar: es läuft keine grafische "
                    "Oberfläche mit wl-copy, xclip oder xsel."_cp1252);
    }
};

class XdgShell : public IShell {
public:
    bool Open(const std::string& target) override {
        return RunProgram({"xdg-open", target}, {}) == 0;
    }
};

// xdg-email always opens the mail program's compose window.
class XdgMail : public IMail {
public:
    int Send(const TMailMessage& m) override {
        if (!ProgramExists("xdg-email")) return -1;
        // --utf8 declares the encoding of the texts, so they have to be converted here. The
        // recipient is added last, as a plain argument without an option.
        std::vector<std::string> argv = {"xdg-email", "--utf8",
                                         "--subject", Cp1252ToUtf8(m.Subject),
                                         "--body",    Cp1252ToUtf8(m.Body)};
        if (m.Attachment) {
            argv.push_back("--attach");
            argv.push_back(*m.Attachment);
        }
        if (!m.Recipient.empty()) argv.push_back(Cp1252ToUtf8(m.Recipient));
        return RunProgram(argv, {});
    }
};

template <class Port> struct Slot {
    std::shared_ptr<Port> port;
    // The returned pointer keeps the previous port alive; once its last owner drops it, references
    // obtained earlier from an accessor dangle. next must not be null, since the accessors
    // dereference the slot's pointer directly.
    std::shared_ptr<Port> Swap(std::shared_ptr<Port> next) {
        auto prev = port;
        port = std::move(next);
        return prev;
    }
};

Slot<IMessageBoxes> gMessages{std::make_shared<HeadlessMessageBoxes>()};
Slot<IScreenCursor> gCursor{std::make_shared<HeadlessCursor>()};
Slot<IClipboard> gClipboard{std::make_shared<ToolClipboard>()};
Slot<IShell> gShell{std::make_shared<XdgShell>()};
Slot<IMail> gMail{std::make_shared<XdgMail>()};

} // namespace

IMessageBoxes& MessageBoxes() {
    return *gMessages.port;
}
IScreenCursor& ScreenCursor() {
    return *gCursor.port;
}
IClipboard& Clipboard() {
    return *gClipboard.port;
}
IShell& Shell() {
    return *gShell.port;
}
IMail& Mail() {
    return *gMail.port;
}

std::shared_ptr<IMessageBoxes> SetMessageBoxes(std::shared_ptr<IMessageBoxes> p) {
    return gMessages.Swap(std::move(p));
}
std::shared_ptr<IScreenCursor> SetScreenCursor(std::shared_ptr<IScreenCursor> p) {
    return gCursor.Swap(std::move(p));
}
std::shared_ptr<IClipboard> SetClipboard(std::shared_ptr<IClipboard> p) {
    return gClipboard.Swap(std::move(p));
}
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> p) {
    return gShell.Swap(std::move(p));
}
std::shared_ptr<IMail> SetMail(std::shared_ptr<IMail> p) {
    return gMail.Swap(std::move(p));
}

bool ProgramExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin", 13 characters long, the first pass ends at the colon at 8 and the
    // second at 13; start is then 14 and the loop stops.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& input,
               std::string* output) {
    int in[2], out[2] = {-1, -1};
    // O_CLOEXEC keeps the parent's pipe ends out of the child: a write end left open there would
    // keep its standard input from ending. The copies that dup2 puts at 0 and 1 do stay open.
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (output && ::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers borrow argv's strings, which must outlive the spawn call. argv needs at least
    // the program name, because args[0] is what gets started.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // The child has its own copy by now. If this one stayed open, the read loop below would never
    // see the end of the output.
    if (output) ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        if (output) ::close(out[0]);
        return -1;
    }
    // A program that stops reading early must not kill us with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // A write may take only part of the input, so the loop goes on from done. If the child has
    // closed its end, write fails with EPIPE, and the output and exit status are still collected.
    for (size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (output) {
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            output->append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace velquin
