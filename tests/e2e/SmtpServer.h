#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velquin::test {

inline constexpr const char* kSmtpUser = "velquin";
inline constexpr const char* kSmtpPassword = "Geh\xE2\x82\xACim"; // UTF-8, as the server compares it

// tests/e2e/smtp_server.py in one of its modes, with a fresh self-signed
// certificate for 127.0.0.1, on the port given or a free one; ended when the
// object goes.
class SmtpServer {
public:
    SmtpServer(const std::filesystem::path& dir, const std::string& mode, int port = 0)
        : Mails(dir / ("mails-" + mode + "-" + std::to_string(port))) {
        Cert = (dir / "cert.pem").string();
        const std::string key = (dir / "key.pem").string();
        if (!std::filesystem::exists(Cert)) {
            EXPECT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt "
                                   "ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                                   "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                   key + "' -out '" + Cert + "' 2>/dev/null")
                                      .c_str()),
                      0);
        }
        std::filesystem::create_directories(Mails);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = VELQUIN_SOURCE_DIR "/tests/e2e/smtp_server.py";
        std::vector<std::string> args = {"/usr/bin/python3", script, Mails.string(), Cert, key,
                                         kSmtpUser, kSmtpPassword, mode, std::to_string(port)};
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
    ~SmtpServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int Port = 0;
    std::filesystem::path Mails; // N.eml, N.txt (envelope, subject, text), N.att.NAME
    std::string Cert;

private:
    pid_t pid_ = 0;
};

} // namespace velquin::test
