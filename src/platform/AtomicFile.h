#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace velquin {

// Writes a file so that readers see either the old or the complete new
// content: the bytes go to a temporary file in the target's folder, which
// Commit flushes and renames over the target. The rename replaces a symbolic
// link at the target instead of writing through it. A file that is never
// committed is removed again, also by RemoveTemporaryFiles on a signal.
class TAtomicFile {
public:
    explicit TAtomicFile(std::string target) : target_(std::move(target)) {}
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Creates the temporary file; false (errno set) when the folder refuses it.
    bool Open();
    // Like Open, with a copy of the existing target to write on (merging): the
    // target is opened without following a symbolic link (errno ELOOP) and
    // must be a regular file.
    bool OpenCopy();
    bool Write(std::string_view data);
    // Closes the descriptor but keeps the temporary file, for writers that
    // open it by name (TempName) themselves.
    void ReleaseFd();
    // Gives the file the mode and flushes it to disk; the target is untouched.
    bool Finish(mode_t mode);
    // Renames the finished file over the target.
    bool Rename();
    // Finish and Rename.
    bool Commit(mode_t mode);
    // Like Commit, but never replaces an existing target: false with errno
    // EEXIST when the target appeared meanwhile.
    bool CommitNew(mode_t mode);
    // Removes the temporary file now; the target stays as it was.
    void Discard();

    const std::string& Target() const { return target_; }
    const std::string& TempName() const { return temp_; }
    int Fd() const { return fd_; }
    // The mode the new file takes over: the target's when it is a regular
    // file, else DefaultMode.
    mode_t TargetMode() const;

    // 0666 less the process umask: the mode a newly created file gets.
    static mode_t DefaultMode();

private:
    void SyncFolder() const;
    void Forget();

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;
};

// Removes the temporary file of every TAtomicFile not yet committed or
// discarded, and what is held below: it ends the process groups and then
// removes the folders. Async-signal-safe: a signal handler calls it before
// the process ends.
void RemoveTemporaryFiles() noexcept;

// A temporary folder that RemoveTemporaryFiles removes with its contents, or
// a child process group that it ends (SIGKILL), until released. Answers the
// handle for ReleaseHeld; -1 when the name is too long to keep.
int HoldTemporaryFolder(const std::string& path);
int HoldProcessGroup(pid_t group);
void ReleaseHeld(int handle) noexcept;
// Whether a child process group is held now. Async-signal-safe.
bool ProcessGroupHeld() noexcept;

} // namespace velquin
