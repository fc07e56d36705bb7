#include "DbsSupport.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace velquin::test {

bool HaveProgram(const std::string& name) {
    if (RunShell("command -v " + name + " >/dev/null 2>&1").exitCode == 0) return true;
    ADD_FAILURE() << name << " is not installed (scripts/install-deps installs the readers)";
    return false;
}

std::string ToUtf8(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

} // namespace velquin::test
