/*
 * Turns the tests' Windows-1252 texts into UTF-8 with the platform's converter.
 */
#include "DbsSupport.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace velquin::test {

std::string ToUtf8(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

} // namespace velquin::test
