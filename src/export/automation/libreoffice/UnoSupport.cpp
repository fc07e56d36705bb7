/*
 * Starts, connects to and ends one private headless LibreOffice, and turns automation calls into
 * requests its objects can answer. Acquire shares a single Office through a weak pointer; Start
 * spawns the process and retries over a named pipe until the remote context answers, and Load then
 * opens documents on that desktop. ProcessState outlives each Office: it keeps the profile folder
 * for later starts and kills whatever office still runs at exit. On the calling side, Invoke wraps
 * the arguments in a Request, Handle reads them through Find, and UNO exceptions leave as Error.
 */
#include "export/automation/libreoffice/UnoSupport.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <chrono>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <osl/file.hxx>
#include <pthread.h>
#include <rtl/bootstrap.hxx>
#include <rtl/textenc.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace velquin::office {

using namespace com::sun::star;
using rtl::OUString;

namespace {

const std::string kProgram = VELQUIN_LIBREOFFICE_PROGRAM;

// The local UNO runtime that the bridge to the office runs on. It lives as
// long as the process.
const uno::Reference<uno::XComponentContext>& LocalContext() {
    // Allocated and not deleted, so no destructor releases the context during static destruction.
    // The bootstrap variable has to be set before the context is created, as creating it reads the
    // setting.
    static const auto* local = [] {
        rtl::Bootstrap::set("URE_BOOTSTRAP",
                            ToUno("vnd.sun.star.pathname:" + kProgram + "/fundamentalrc"));
        return new uno::Reference<uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext(ToUno("file://" + kProgram + "/unorc")));
    }();
    return *local;
}

// The office's profile folder, fresh for this process and removed at its end,
// and the office process still running then; both are also held for the
// ending signals' handler.
struct ProcessState {
    std::string profile;
    pid_t running = -1;
    int heldProfile = -1, heldOffice = -1;

    // Records the office to end at exit, or none with -1. The old hold is released first, and the
    // exchange leaves -1 behind so the same hold is not released twice.
    void Running(pid_t pid) {
        ReleaseHeld(std::exchange(heldOffice, -1));
        running = pid;
        if (pid > 0) heldOffice = HoldProcessGroup(pid);
    }

    const std::string& Profile() {
        if (profile.empty()) {
            // mkdtemp replaces the X characters in place, so it needs a writable buffer. The
            // member is assigned only on success; after a failure it stays empty and the next call
            // tries again.
            std::string pattern =
                (std::filesystem::temp_directory_path() / "velquin-office-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw Error("Es ist unmöglich den Ordner "_cp1252 + pattern + " zu erzeugen.");
            profile = pattern;
            heldProfile = HoldTemporaryFolder(profile);
        }
        return profile;
    }
    // The office is killed and reaped before its folder is removed, since a running one could
    // still write there. The error code keeps remove_all from throwing out of a destructor.
    ~ProcessState() {
        if (running > 0) {
            kill(-running, SIGKILL);
            waitpid(running, nullptr, 0);
        }
        Running(-1);
        std::error_code ec;
        if (!profile.empty()) std::filesystem::remove_all(profile, ec);
        ReleaseHeld(heldProfile);
    }
};

ProcessState& State() {
    static ProcessState state;
    return state;
}

// Does not block. A true result also reaps the child, so it comes only once per process: asking
// again yields -1 from waitpid and therefore false.
bool Exited(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

// --- texts and names ------------------------------------------------------------------

OUString ToUno(const std::string& text) {
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_MS_1252);
}

// The length is passed along, so embedded zero characters survive. Characters that Windows-1252
// lacks cannot come back unchanged.
std::string FromUno(const OUString& text) {
    const rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_MS_1252);
    return std::string(bytes.getStr(), static_cast<size_t>(bytes.getLength()));
}

OUString FileUrl(const std::string& name) {
    const std::string absolute = std::filesystem::absolute(name).lexically_normal().string();
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(ToUno(absolute), url) != osl::FileBase::E_None)
        throw Error("Ungültiger Dateiname: "_cp1252 + name);
    return url;
}

// --- the office process ------------------------------------------------------------------

std::shared_ptr<Office> Office::Acquire() {
    static std::weak_ptr<Office> current;
    if (auto office = current.lock()) return office;
    std::shared_ptr<Office> office(new Office);
    office->Start();
    // Stored only after Start has succeeded, so a failed start is not handed to the next caller,
    // who tries afresh.
    current = office;
    return office;
}

void Office::Start() {
    const std::string soffice = kProgram + "/soffice";
    if (access(soffice.c_str(), X_OK) != 0)
        throw Error("LibreOffice ist nicht installiert (" + soffice +
                    " fehlt). Installieren Sie die Pakete libreoffice-calc und "
                    "libreoffice-writer.");
    static int started = 0;
    // Process id plus a counter keeps pipe names apart between processes and between restarts: the
    // second start in process 4711 listens on "velquin-4711-2".
    const std::string pipe =
        "velquin-" + std::to_string(getpid()) + "-" + std::to_string(++started);
    const std::vector<std::string> args = {
        soffice,
        "--headless",
        "--invisible",
        "--nologo",
        "--norestore",
        "--nodefault",
        "--nolockcheck",
        "-env:UserInstallation=" + FromUno(FileUrl(State().Profile())),
        "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"};
    // These pointers refer into the strings of args, which must stay unchanged until posix_spawn
    // has returned. The same holds for env and tmpdir.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The office's own temporary files go inside the profile, so they go
    // with it also when the office is killed.
    const std::string temp = State().Profile() + "/tmp";
    std::filesystem::create_directories(temp);
    const std::string tmpdir = "TMPDIR=" + temp;
    std::vector<char*> env;
    // An inherited TMPDIR is dropped, not just followed by a second one, because which duplicate a
    // program reads is not defined.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 7) != "TMPDIR=") env.push_back(*e);
    env.push_back(const_cast<char*>(tmpdir.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // The ending signals wait until the office is held, so that their handler
    // always finds it to end; the office itself starts with them open.
    sigset_t ending, previous;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own group, ended as one.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means the child's own pid becomes its group id, which is why kill(-pid_) reaches the
    // office and the processes it starts in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &previous);
    const int rc = posix_spawn(&pid_, soffice.c_str(), &files, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) State().Running(pid_);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (rc != 0) throw Error("LibreOffice konnte nicht gestartet werden (" + soffice + ").");

    const auto resolver = bridge::UnoUrlResolver::create(LocalContext());
    const OUString url = ToUno("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Resolving fails until the office listens on its pipe, so a failure is normal at first and
    // retried every 100 ms. It becomes final once the process has exited or 90 seconds have
    // passed.
    while (!context_.is()) {
        try {
            context_.set(resolver->resolve(url), uno::UNO_QUERY_THROW);
        } catch (const uno::Exception& e) {
            if (Exited(pid_) || std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                State().Running(-1);
                throw Error("LibreOffice antwortet nicht: " + FromUno(e.Message));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    desktop_ = frame::Desktop::create(context_);
}

Office::~Office() {
    try {
        if (desktop_.is()) desktop_->terminate();
    } catch (const uno::Exception&) {
        // The office went away on its own; it is ended below all the same.
    }
    // The remote references are dropped before waiting. The loop then allows up to 100 times 100
    // ms, about ten seconds, for an orderly exit before the group is killed.
    desktop_.clear();
    context_.clear();
    for (int i = 0; i < 100 && !Exited(pid_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
    State().Running(-1);
}

uno::Reference<lang::XComponent> Office::Load(const OUString& url, bool asTemplate) {
    uno::Sequence<beans::PropertyValue> props(asTemplate ? 2 : 1);
    props.getArray()[0].Name = "Hidden";
    props.getArray()[0].Value <<= true;
    if (asTemplate) {
        props.getArray()[1].Name = "AsTemplate";
        props.getArray()[1].Value <<= true;
    }
    uno::Reference<lang::XComponent> document;
    try {
        document = desktop_->loadComponentFromURL(url, "_blank", 0, props);
    } catch (const uno::Exception& e) {
        throw Error("LibreOffice kann " + FromUno(url) + " nicht laden: " + FromUno(e.Message));
    }
    // A failed load can also show as an empty reference without an exception, so both cases are
    // reported.
    if (!document.is()) throw Error("LibreOffice kann " + FromUno(url) + " nicht laden.");
    return document;
}

// --- requests and objects ------------------------------------------------------------------

const OleVariant& Request::Value() const {
    return Args.back().Value;
}

// A name match wins over position, and named arguments do not use up positions: with (5,
// Text:="a", 7), position 1 gives 7. For a put the last argument is the value and is left out, so
// a put must carry at least one.
const OleVariant* Request::Find(size_t position, const char* name) const {
    const size_t count = IsPut() ? Args.size() - 1 : Args.size();
    if (name)
        for (size_t i = 0; i < count; ++i)
            if (SameText(Args[i].Name, name)) return &Args[i].Value;
    size_t positional = 0;
    for (size_t i = 0; i < count; ++i)
        if (Args[i].Name.empty() && positional++ == position) return &Args[i].Value;
    return nullptr;
}

const OleVariant& Request::Arg(size_t position, const char* name) const {
    if (const OleVariant* v = Find(position, name)) return *v;
    throw Error("Das Argument " + (name ? std::string(name) : std::to_string(position + 1)) +
                " von " + Member + " fehlt.");
}

int Request::Int(size_t position, const char* name) const {
    return static_cast<int>(Arg(position, name).AsInteger());
}

std::string Request::Text(size_t position, const char* name) const {
    return Arg(position, name).AsString();
}

OleVariant Dispatch::Invoke(const std::string& Member, OleInvokeKind Kind,
                            const std::vector<OleArg>& Args) {
    // The request only refers to Args, so a handler must not keep it beyond the call. An Error
    // thrown by Handle passes through unchanged.
    const Request r{Member, LowerCase(Member), Kind, Args};
    try {
        return Handle(r);
    } catch (const uno::Exception& e) {
        throw Error("LibreOffice (" + className_ + "." + Member + "): " + FromUno(e.Message));
    }
}

Office& Application::TheOffice() const {
    if (!office_) throw Error("Die Anwendung wurde bereits beendet.");
    return *office_;
}

// Null, or an object that is not an Application, counts as quit, so GetActiveObject does not
// return it.
bool ApplicationQuit(const OleObjectRef& application) {
    const auto* app = dynamic_cast<const Application*>(application.get());
    return !app || app->HasQuit();
}

void Dispatch::Unknown(const Request& r) const {
    throw Error("Das Objekt " + className_ + " unterstützt das Element \""_cp1252 + r.Member +
                "\" nicht.");
}

} // namespace velquin::office
