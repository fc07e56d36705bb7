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

    // The rest of what the script printed, once it has ended.
    std::string Output() {
        std::string out;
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
};

} // namespace velquin::test
