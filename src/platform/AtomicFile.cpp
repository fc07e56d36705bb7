#include "platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

std::filesystem::path FolderOf(const std::string& file) {
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

} // namespace

TAtomicFile::~TAtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

mode_t TAtomicFile::DefaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool TAtomicFile::Open() {
    std::filesystem::path target(target_);
    std::string name =
        (FolderOf(target_) / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    temp_ = std::move(name);
    return true;
}

bool TAtomicFile::Write(std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool TAtomicFile::Flush(mode_t mode) {
    if (fd_ < 0) return false;
    bool ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
}

void TAtomicFile::SyncFolder() const {
    int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool TAtomicFile::Commit(mode_t mode) {
    if (!Flush(mode) || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    SyncFolder();
    return true;
}

bool TAtomicFile::CommitNew(mode_t mode) {
    if (!Flush(mode) || ::link(temp_.c_str(), target_.c_str()) != 0) return false;
    SyncFolder();
    return true; // the destructor removes the temporary name
}

} // namespace velquin
