#include "platform/AtomicFile.h"

#include "platform/Error.h"
#include "platform/Streams.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace velquin;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("velquin-atomic-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a signal handler removes: every temporary file not yet in place, more
// than fit in one block of the registry, and nothing else.
TEST(AtomicFile, TheSignalCleanupRemovesEveryOpenTemporaryFileAndNothingElse) {
    Folder dir;
    TAtomicFile done((dir.path / "done.txt").string());
    ASSERT_TRUE(done.Open() && done.Write("done"));
    ASSERT_TRUE(done.Commit(TAtomicFile::DefaultMode()));
    std::vector<std::unique_ptr<TAtomicFile>> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(
            std::make_unique<TAtomicFile>((dir.path / ("f" + std::to_string(i))).string()));
        ASSERT_TRUE(open.back()->Open());
    }
    open.resize(10); // these thirty took their names away themselves
    EXPECT_EQ(dir.Names().size(), 11u);
    RemoveTemporaryFiles();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"done.txt"});
    EXPECT_EQ(Read(dir.path / "done.txt"), "done");
}

TEST(AtomicFile, ReplacingStreamsLeaveTheFileAloneUntilClosed) {
    Folder dir;
    const fs::path target = dir.path / "t.txt";
    {
        std::ofstream(target) << "old";
        fs::permissions(target, fs::perms(0640));
        TFileStream s(target.string(), TFileStream::fmReplaceAppend);
        s.Write(std::string_view("+new"));
        EXPECT_EQ(Read(target), "old");
    } // dropped unfinished
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
    TFileStream s(target.string(), TFileStream::fmReplaceAppend);
    s.Write(std::string_view("+new"));
    s.Close();
    EXPECT_EQ(Read(target), "old+new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)); // the mode stays
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

} // namespace
