// velquin-cli convert ended by a signal while loading or exporting.

#include "support/FakeFtp.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using velquin::test::ReadFile;
using velquin::test::TempDir;
using velquin::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Starts `velquin-cli COMMAND ARGS` in dir, standard output and error to files.
pid_t Start(const TempDir& dir, const std::vector<std::string>& args,
            const std::string& command = "convert") {
    std::vector<std::string> words = {VELQUIN_CLI, command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VELQUIN_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Whether the process has a handler for the signal (its SigCgt mask).
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

bool HasDotFile(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().front() == '.') return true;
    return false;
}

// A sanitizer report in what the run started in dir printed fails the test.
void ExpectNoReport(int status, const TempDir& dir) {
    velquin::test::ExpectNoSanitizerReport(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                           ReadFile(dir / "stderr.txt"), "velquin-cli");
}

template <class Condition> bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

TEST(Signals, EndTheRunCleanlyWithTheirExitCode) {
    TempDir input;
    {
        std::ofstream csv(input / "big.csv", std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            csv << '"' << i << "\",\"Artikel Nummer " << i << "\",\"12,50\"\r\n";
    }
    struct Case {
        const char* name;
        int signal;
        bool duringExport; // else while loading
        bool twice;        // a second signal does not wait for the export
    };
    const Case cases[] = {
        {"SIGINT loading", SIGINT, false, false},
        {"SIGHUP loading", SIGHUP, false, false},
        {"SIGINT exporting", SIGINT, true, false},
        {"SIGTERM exporting", SIGTERM, true, false},
        {"SIGTERM twice exporting", SIGTERM, true, true},
    };
    const std::string earlier = "<html>an earlier export</html>\r\n";
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path() / "out");
        WriteFile(dir.path() / "out/Export.HTM", earlier);
        const pid_t pid = Start(dir, {"--format", "html", "--quiet", "--output", "out/Export.HTM",
                                      (input.path() / "big.csv").string()});
        ASSERT_GT(pid, 0);
        // Handlers are in place once the run starts; the export's temporary
        // file shows that it runs.
        ASSERT_TRUE(WaitFor([&] { return Catches(pid, c.signal); })) << c.name;
        if (c.duringExport) {
            ASSERT_TRUE(WaitFor([&] { return HasDotFile(dir.path() / "out"); })) << c.name;
        }
        ::kill(pid, c.signal);
        if (c.twice) ::kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ExpectNoReport(status, dir);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << ReadFile(dir / "stderr.txt");
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << c.name;
        EXPECT_EQ(ReadFile(dir.path() / "out/Export.HTM"), earlier) << c.name;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "out"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"Export.HTM"}) << c.name;
    }
}

// The input is read through a mapping: shortened by someone else while the
// export still reads it, it ends the run with a message, exit code 1 and no
// half-written file.
TEST(Signals, AnInputShortenedDuringTheRunEndsItWithoutAFile) {
    TempDir input, dir;
    {
        std::ofstream csv(input / "big.csv", std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            csv << '"' << i << "\",\"Artikel Nummer " << i << "\",\"12,50\"\r\n";
    }
    fs::create_directory(dir.path() / "out");
    const pid_t pid = Start(dir, {"--format", "html", "--quiet", "--output", "out/Export.HTM",
                                  (input.path() / "big.csv").string()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return HasDotFile(dir.path() / "out"); }));
    fs::resize_file(input.path() / "big.csv", 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ExpectNoReport(status, dir);
    const std::string err = ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find("Die Eingabedatei kann nicht mehr gelesen werden"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

// The processes whose command line names `text`.
std::vector<pid_t> ProcessesNaming(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end while its command line is read: the read then
        // fails (ESRCH), which counts as not naming it.
        std::string line;
        if (const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY); fd >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                line.append(buffer, static_cast<size_t>(n));
            ::close(fd);
        }
        if (line.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// A Word export of `csv` into dir/rows.doc whose office keeps its profile in
// `temp`, so that its processes can be found by that folder's name.
pid_t StartWordExport(const TempDir& dir, const TempDir& temp, const fs::path& csv) {
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    const pid_t pid =
        Start(dir, {"--format", "doc", "--quiet", "--output", "rows.doc", csv.string()});
    previous ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
    return pid;
}

// A document export starts an office with a profile in the temporary folder;
// the signal that ends the run ends the office and removes the profile.
TEST(Signals, EndTheOfficeAndRemoveItsProfile) {
    TempDir input;
    {
        std::ofstream csv(input / "rows.csv", std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            csv << '"' << i << "\",\"Artikel " << i << "\",\"12,50\"\r\n";
    }
    struct Case {
        const char* name;
        int second; // 0: none
        int exitSignal;
    };
    // The first signal ends the office at once; a second one changes nothing.
    const Case cases[] = {{"SIGTERM", 0, SIGTERM}, {"SIGTERM, then SIGINT", SIGINT, SIGTERM}};
    for (const auto& c : cases) {
        TempDir dir, temp;
        const pid_t pid = StartWordExport(dir, temp, input.path() / "rows.csv");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return !ProcessesNaming(temp.path().string()).empty(); }))
            << c.name << ": " << ReadFile(dir / "stderr.txt");
        ::kill(pid, SIGTERM);
        if (c.second) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(pid, c.second);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ExpectNoReport(status, dir);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << ReadFile(dir / "stderr.txt");
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.exitSignal) << c.name;
        // Killed processes leave the process table within moments.
        EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(temp.path().string()).empty(); }))
            << c.name;
        EXPECT_TRUE(fs::is_empty(temp.path())) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "rows.doc")) << c.name;
    }
}

// Whether the process holds a connected local socket: it reaches the office
// through one.
bool Connected(pid_t pid) {
    std::vector<std::string> inodes;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (const std::string link = fs::read_symlink(fd.path(), ec).string();
            link.starts_with("socket:["))
            inodes.push_back(link.substr(8, link.size() - 9));
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the heads
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode;
        if (state == "03" && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

// An office that takes minutes for one call (here: one that no longer
// answers at all) must not hold the run: the first SIGTERM ends the office
// and the run, with the code the other formats end with.
TEST(Signals, TheFirstSignalEndsAnOfficeThatDoesNotAnswer) {
    TempDir input, dir, temp;
    {
        std::ofstream csv(input / "rows.csv", std::ios::binary);
        for (int i = 0; i < 4000; ++i)
            csv << '"' << i << "\",\"Artikel " << i << "\"\r\n";
    }
    const pid_t pid = StartWordExport(dir, temp, input.path() / "rows.csv");
    ASSERT_GT(pid, 0);
    // Connected to the office, which then stops answering.
    ASSERT_TRUE(WaitFor([&] { return Connected(pid); })) << ReadFile(dir / "stderr.txt");
    const std::vector<pid_t> office = ProcessesNaming(temp.path().string());
    ASSERT_FALSE(office.empty());
    const pid_t group = ::getpgid(office.front());
    ASSERT_GT(group, 0);
    ASSERT_NE(group, ::getpgid(pid));
    ::kill(-group, SIGSTOP);
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) { // leave nothing behind
        ::kill(-group, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the run waited for the office";
    ExpectNoReport(status, dir);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(temp.path().string()).empty(); }));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_FALSE(fs::exists(dir.path() / "rows.doc"));
}

// The soft and hard limit of the process's core files, as /proc shows them.
std::string CoreFileLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max core file size")) {
            std::istringstream values(line.substr(18));
            std::string soft, hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    return "";
}

// A run that a signal ends while it waits for the gateway is in the run log.
TEST(Signals, ARunEndedWhileWaitingForTheGatewayIsLoggedAsCancelled) {
    TempDir dir;
    // A web server that takes the request and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const timeval wait{60, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string config = (dir.path() / "cfg").string();
    const std::string cli = std::string(VELQUIN_CLI) + " --config '" + config + "' ";
    ASSERT_EQ(velquin::test::RunShell(cli + "settings set web_server_path http://127.0.0.1:" +
                                      std::to_string(ntohs(address.sin_port)) + "/velquin/")
                  .exitCode,
              0);
    ASSERT_EQ(velquin::test::RunShell(cli + "statements add Kunden").exitCode, 0);
    fs::create_directory(dir.path() / "import");
    fs::create_directory(dir.path() / "export");

    const pid_t pid =
        Start(dir, {"--config", config, "--statement", "kunden", "--format", "txt"}, "run");
    ASSERT_GT(pid, 0);
    const int request = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(request, 0) << ReadFile(dir.path() / "stderr.txt");
    // The running process keeps its secrets out of core dumps.
    EXPECT_EQ(CoreFileLimit(pid), "0 0") << ReadFile("/proc/" + std::to_string(pid) + "/limits");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ExpectNoReport(status, dir);
    ::close(request);
    ::close(listener);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGTERM);
    const std::string log = ReadFile(dir.path() / "cfg/runs.log");
    EXPECT_NE(log.find("\tKunden\ttxt\t0\texport/Export.TXT\tabgebrochen\n"), std::string::npos)
        << log;
}

// A run that a signal ends while its download stalls ends with the signal's
// code; the half-downloaded result leaves no file in import/, and export/
// keeps the earlier export alone.
TEST(Signals, ARunEndedDuringAStalledDownloadLeavesNoResultAndTheEarlierExport) {
    TempDir dir;
    velquin::test::FakeHttpServer gateway(velquin::test::FakeHttpServer::Ok("3,50"));
    velquin::test::FakeFtp ftp("stall");
    ASSERT_NE(ftp.port, 0) << "the fake FTP server did not start";
    const std::string config = (dir.path() / "cfg").string();
    const std::string cli = std::string(VELQUIN_CLI) + " --config '" + config + "' ";
    for (const std::string& setting :
         {"web_server_path " + gateway.url(), "ftp_server 127.0.0.1:" + std::to_string(ftp.port),
          std::string("ftp_path /velquin")})
        ASSERT_EQ(velquin::test::RunShell(cli + "settings set " + setting).exitCode, 0) << setting;
    ASSERT_EQ(velquin::test::RunShell(cli + "statements add Kunden").exitCode, 0);
    fs::create_directory(dir.path() / "import");
    fs::create_directory(dir.path() / "export");
    const std::string earlier = "an earlier export\r\n";
    WriteFile(dir.path() / "export/Export.TXT", earlier);

    const pid_t pid =
        Start(dir, {"--config", config, "--statement", "Kunden", "--format", "txt"}, "run");
    ASSERT_GT(pid, 0);
    // The server sent half the file and fell silent.
    const bool stalled = ftp.WaitForLine("RETR");
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ExpectNoReport(status, dir);
    ASSERT_TRUE(stalled) << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGTERM)
        << ReadFile(dir / "stderr.txt");
    EXPECT_TRUE(fs::is_empty(dir.path() / "import"));
    EXPECT_EQ(velquin::test::EntryNames(dir.path() / "export"), std::vector<std::string>{"Export.TXT"});
    EXPECT_EQ(ReadFile(dir.path() / "export/Export.TXT"), earlier);
}

} // namespace
