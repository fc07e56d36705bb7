#include "platform/AtomicFile.h"

#include "platform/Error.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace velquin;
namespace fs = std::filesystem;
using velquin::test::EntryNames;
using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

// What a signal handler removes: every temporary file not yet in place, more
// than fit in one block of the registry, and nothing else.
TEST(AtomicFile, TheSignalCleanupRemovesEveryOpenTemporaryFileAndNothingElse) {
    TempDir dir;
    TAtomicFile done((dir.path() / "done.txt").string());
    ASSERT_TRUE(done.Open() && done.Write("done"));
    ASSERT_TRUE(done.Commit(TAtomicFile::DefaultMode()));
    std::vector<std::unique_ptr<TAtomicFile>> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(
            std::make_unique<TAtomicFile>((dir.path() / ("f" + std::to_string(i))).string()));
        ASSERT_TRUE(open.back()->Open());
    }
    open.resize(10); // these thirty took their names away themselves
    EXPECT_EQ(EntryNames(dir.path()).size(), 11u);
    RemoveTemporaryFiles();
    EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"done.txt"});
    EXPECT_EQ(ReadFile(dir.path() / "done.txt"), "done");
}

TEST(AtomicFile, ReplacingStreamsLeaveTheFileAloneUntilClosed) {
    TempDir dir;
    const fs::path target = dir.path() / "t.txt";
    {
        std::ofstream(target) << "old";
        fs::permissions(target, fs::perms(0640));
        TFileStream s(target.string(), TFileStream::fmReplaceAppend);
        s.Write(std::string_view("+new"));
        EXPECT_EQ(ReadFile(target), "old");
    } // dropped unfinished
    EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"t.txt"});
    TFileStream s(target.string(), TFileStream::fmReplaceAppend);
    s.Write(std::string_view("+new"));
    s.Close();
    EXPECT_EQ(ReadFile(target), "old+new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)); // the mode stays
    EXPECT_EQ(EntryNames(dir.path()), std::vector<std::string>{"t.txt"});
}

} // namespace
