#include "DbsSupport.h"

#include "platform/CodePage.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace velquin::test {

CommandResult RunCommand(const std::string& command) {
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 65536> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool HaveProgram(const std::string& name) {
    if (RunCommand("command -v " + name + " >/dev/null 2>&1").rc == 0) return true;
    ADD_FAILURE() << name << " is not installed (scripts/install-deps installs the readers)";
    return false;
}

std::string ReadBackScript(const std::string& name) {
    return std::string(VELQUIN_SOURCE_DIR) + "/tests/readback/" + name;
}

std::string ToUtf8(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

} // namespace velquin::test
