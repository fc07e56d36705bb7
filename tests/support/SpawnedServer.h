#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velquin::test {

// A loopback server run as a program of its own, from its arguments (no
// shell): it prints "PORT <n>" first. It is ended with SIGTERM when the
// object goes; Port stays 0 when it did not start.
class SpawnedServer {
public:
    explicit SpawnedServer(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        char line[64] = {};
        if (std::fgets(line, sizeof line, f)) std::sscanf(line, "PORT %d", &Port);
        std::fclose(f);
    }
    ~SpawnedServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SpawnedServer(const SpawnedServer&) = delete;
    SpawnedServer& operator=(const SpawnedServer&) = delete;

    int Port = 0;

private:
    pid_t pid_ = 0;
};

// A self-signed certificate for 127.0.0.1 (an EC key), as the TLS test
// servers present it; false when openssl failed.
inline bool MakeLoopbackCertificate(const std::string& cert, const std::string& key) {
    return std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                        "-nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                        "-keyout '" +
                        key + "' -out '" + cert + "' 2>/dev/null")
                           .c_str()) == 0;
}

} // namespace velquin::test
