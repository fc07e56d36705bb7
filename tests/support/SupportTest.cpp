// The shared runner of child processes: a sanitizer report of a child fails
// the test even where the child's exit code is the one the test expects.

#include "support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using velquin::test::RunShell;

TEST(RunShell, AChildsSanitizerReportFailsTheTest) {
    // A report on standard error or standard output, after the exit code 1
    // that a failed run also ends with.
    EXPECT_NONFATAL_FAILURE(
        RunShell("echo '==7==ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 1"),
        "a sanitizer reported");
    EXPECT_NONFATAL_FAILURE(RunShell("echo 'x.cpp:3:5: runtime error: signed integer overflow'"),
                            "a sanitizer reported");
    EXPECT_NONFATAL_FAILURE(RunShell("exit 86"), "a sanitizer ended");
    // Children are told that exit code; a plain failure stays a plain one.
    for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        EXPECT_TRUE(RunShell(std::string("printenv ") + options).out.ends_with("exitcode=86\n"))
            << options;
    const auto failed = RunShell("echo 'Fehler: nichts' >&2; exit 1");
    EXPECT_EQ(failed.exitCode, 1);
}

} // namespace
