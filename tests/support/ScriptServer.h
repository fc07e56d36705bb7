#pragma once

#include <cstdio>
#include <string>

namespace velquin::test {

// A loopback server written as a script, started with popen: it prints
// "PORT <n>" first and then what it wants the test to see. port stays 0
// when the script did not start.
class ScriptServer {
public:
    explicit ScriptServer(const std::string& command) {
        pipe_ = ::popen(command.c_str(), "r");
        char line[64] = {};
        if (pipe_ && std::fgets(line, sizeof line, pipe_)) std::sscanf(line, "PORT %d", &port);
    }
    ~ScriptServer() {
        if (pipe_) ::pclose(pipe_);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Waits for the script to print a line that starts with `start`; false
    // when it ended first. The lines stay part of Output().
    bool WaitForLine(const std::string& start) {
        char line[512];
        while (pipe_ && std::fgets(line, sizeof line, pipe_)) {
            seen_ += line;
            if (std::string(line).starts_with(start)) return true;
        }
        return false;
    }

    // All the script printed after its port, once it has ended.
    std::string Output() {
        std::string out = std::move(seen_);
        char line[512];
        while (pipe_ && std::fgets(line, sizeof line, pipe_))
            out += line;
        if (pipe_) ::pclose(pipe_);
        pipe_ = nullptr;
        return out;
    }

    int port = 0;

private:
    FILE* pipe_ = nullptr;
    std::string seen_; // the lines WaitForLine read
};

} // namespace velquin::test
