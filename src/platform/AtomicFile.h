#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace velquin {

// Writes a file so that readers see either the old or the complete new
// content: the bytes go to a temporary file in the target's folder, which
// Commit flushes and renames over the target. A file that is never committed
// is removed again.
class TAtomicFile {
public:
    explicit TAtomicFile(std::string target) : target_(std::move(target)) {}
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file; false (errno set) when the folder refuses it.
    bool Open();
    bool Write(std::string_view data);
    // Gives the file the mode, flushes it to disk and renames it over the target.
    bool Commit(mode_t mode);
    // Like Commit, but never replaces an existing target: false with errno
    // EEXIST when the target appeared meanwhile.
    bool CommitNew(mode_t mode);

    const std::string& Target() const { return target_; }

    // 0666 less the process umask: the mode a newly created file gets.
    static mode_t DefaultMode();

private:
    bool Flush(mode_t mode);
    void SyncFolder() const;

    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

} // namespace velquin
