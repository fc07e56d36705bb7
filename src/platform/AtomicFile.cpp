/*
 * Replaces a file by way of a temporary sibling and keeps a process-wide list of what has to go if
 * a signal ends the process. Open creates the sibling and arms a slot for it, Write fills it,
 * Finish sets the mode and flushes, and Rename moves it into place and frees the slot, while
 * Discard drops it at any point before that. Held folders and process groups use the same slots.
 * The list is made of atomics and fixed buffers because RemoveTemporaryFiles walks it in a signal
 * handler, where locks and allocation are ruled out.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velquin {

namespace {

// A bare name such as "out.xml" has an empty parent path, which cannot be opened as a folder, so
// it becomes ".".
std::filesystem::path FolderOf(const std::string& file) {
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// What a signal handler removes or ends: temporary files and folders and
// child process groups. Slots live in chunks that are never freed, so the
// handler walks them without locks; a slot's contents are only read while
// the slot is armed.
enum class Held { File, Folder, Group };
// `taken` gives the slot to one owner, `armed` tells the handler that the other fields are
// complete. The path is an array so that reading it touches no heap.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    Held kind = Held::File;
    pid_t group = 0;
    char path[PATH_MAX];
};
struct Chunk {
    static constexpr int kSlots = 16;
    Slot slots[kSlots];
    std::atomic<Chunk*> next{nullptr};
};
Chunk g_firstChunk;

Slot* SlotAt(int index) {
    // Index 35 skips two chunks of 16 and ends at slot 3 of the third. The index must come from
    // Arm, which has linked every chunk on the way.
    Chunk* chunk = &g_firstChunk;
    for (; index >= Chunk::kSlots; index -= Chunk::kSlots)
        chunk = chunk->next.load(std::memory_order_acquire);
    return &chunk->slots[index];
}

// Registers a name or a process group; -1 when the name is too long to keep.
int Arm(Held kind, const std::string& path, pid_t group = 0) {
    // A length equal to PATH_MAX is refused too, as the copy below includes the terminating NUL.
    if (path.size() >= PATH_MAX) return -1;
    int base = 0;
    for (Chunk* chunk = &g_firstChunk;; base += Chunk::kSlots) {
        for (int i = 0; i < Chunk::kSlots; ++i) {
            Slot& s = chunk->slots[i];
            bool expected = false;
            // The exchange lets exactly one thread claim a free slot; the others move on to the
            // next.
            if (!s.taken.compare_exchange_strong(expected, true)) continue;
            std::memcpy(s.path, path.c_str(), path.size() + 1);
            s.kind = kind;
            s.group = group;
            // Armed last, with release order: a handler that sees the flag also sees the path,
            // kind and group written before it.
            s.armed.store(true, std::memory_order_release);
            return base + i;
        }
        Chunk* next = chunk->next.load(std::memory_order_acquire);
        if (!next) {
            auto* fresh = new Chunk;
            if (chunk->next.compare_exchange_strong(next, fresh))
                next = fresh;
            else
                delete fresh; // another thread linked one first; next holds it
        }
        chunk = next;
    }
}

void Disarm(int index) {
    if (index < 0) return;
    Slot* s = SlotAt(index);
    // `armed` goes first. Were `taken` cleared before it, another thread could claim and arm the
    // slot, and this store would then switch off its registration.
    s->armed.store(false, std::memory_order_release);
    s->taken.store(false, std::memory_order_release);
}

// Blocks the ending signals while a temporary file exists unregistered.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        // This changes the mask of the calling thread only. The old mask is kept, so a signal that
        // was already blocked stays blocked afterwards.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

bool CopyAll(int from, int to) {
    for (;;) {
        // Null offsets make the call use and advance the descriptors' own positions, so the loop
        // by hand below carries on where this one stopped.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break; // the file systems cannot copy between themselves: by hand
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than offered; the rest is offered again from `done`.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Removes the entry `name` of the folder `at` with everything in it, with
// system calls only (a signal handler calls it).
void RemoveTree(int at, const char* name) noexcept {
    // O_NOFOLLOW keeps the removal inside the tree: a symbolic link fails to open here, as does a
    // plain file, and the entry itself is unlinked.
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(at, name, 0);
        return;
    }
    alignas(8) char buffer[4096];
    // Entries removed while the folder is read may hide others: read it
    // again until a pass finds nothing to remove.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (long n; (n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;)
            for (long i = 0; i < n;) {
                // The record layout getdents64 fills in. Records vary in length, so the walk
                // advances by `reclen`; `name` is the start of a NUL-terminated string.
                struct Entry {
                    ino64_t ino;
                    off64_t off;
                    unsigned short reclen;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buffer + i);
                i += e->reclen;
                if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
                // Some file systems do not report the type. Then unlinkat is tried first, and
                // EISDIR shows that the entry is a folder.
                if (e->type == DT_DIR || (::unlinkat(fd, e->name, 0) != 0 && errno == EISDIR))
                    RemoveTree(fd, e->name);
                removed = true;
            }
    }
    ::close(fd);
    ::unlinkat(at, name, AT_REMOVEDIR);
}

} // namespace

void RemoveTemporaryFiles() noexcept {
    // The interrupted code may be about to read errno, so it is put back at the end.
    const int saved = errno;
    bool ended = false;
    // Groups are ended in a pass of their own before anything is removed, since a running child
    // could still create files in its folder. The negative number addresses the whole group.
    for (Chunk* chunk = &g_firstChunk; chunk; chunk = chunk->next.load(std::memory_order_acquire))
        for (Slot& s : chunk->slots)
            if (s.armed.load(std::memory_order_acquire) && s.kind == Held::Group)
                ended |= ::kill(-s.group, SIGKILL) == 0;
    // Without a group that took the signal there is nothing to wait for, and the 100 ms are saved.
    if (ended) {
        // Killed processes stop writing into their folders within moments.
        const timespec pause{0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    for (Chunk* chunk = &g_firstChunk; chunk; chunk = chunk->next.load(std::memory_order_acquire))
        for (Slot& s : chunk->slots) {
            if (!s.armed.load(std::memory_order_acquire)) continue;
            if (s.kind == Held::File) ::unlink(s.path);
            if (s.kind == Held::Folder) RemoveTree(AT_FDCWD, s.path);
        }
    errno = saved;
}

bool ProcessGroupHeld() noexcept {
    for (Chunk* chunk = &g_firstChunk; chunk; chunk = chunk->next.load(std::memory_order_acquire))
        for (Slot& s : chunk->slots)
            if (s.armed.load(std::memory_order_acquire) && s.kind == Held::Group) return true;
    return false;
}

int HoldTemporaryFolder(const std::string& path) {
    return Arm(Held::Folder, path);
}

int HoldProcessGroup(pid_t group) {
    return Arm(Held::Group, std::string(), group);
}

void ReleaseHeld(int handle) noexcept {
    Disarm(handle);
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

mode_t TAtomicFile::DefaultMode() {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of
    // 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

mode_t TAtomicFile::TargetMode() const {
    struct stat st {};
    // lstat sees a link itself, not its target, so a link gets the default mode. The bit mask
    // strips the file type: 0100644 becomes 0644.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return DefaultMode();
}

bool TAtomicFile::Open() {
    // Makes the object reusable: an earlier temporary file and its slot are given up before new
    // ones are taken.
    Discard();
    std::filesystem::path target(target_);
    std::string name =
        (FolderOf(target_) / ("." + target.filename().string() + ".XXXXXX")).string();
    // Held until the function returns, so no ending signal reaches this thread between the file's
    // creation and Arm.
    SignalsHeld held;
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    temp_ = std::move(name);
    slot_ = Arm(Held::File, temp_);
    return true;
}

bool TAtomicFile::OpenCopy() {
    const int source = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return false;
    struct stat st {};
    bool ok = ::fstat(source, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    // The copy leaves the position of fd_ at its end, so a following Write appends to the old
    // content.
    ok = ok && Open() && CopyAll(source, fd_);
    // close and Discard may change errno, so the cause of the failure is saved across them.
    const int error = errno;
    ::close(source);
    if (!ok) {
        Discard();
        errno = error;
    }
    return ok;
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

void TAtomicFile::ReleaseFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TAtomicFile::Finish(mode_t mode) {
    if (temp_.empty()) return false;
    // A program that wrote the file by name may have replaced it meanwhile.
    const int fd = fd_ >= 0 ? fd_ : ::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = errno;
    // close can report a late write error, which counts as a failure unless an earlier one is
    // already recorded.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    fd_ = -1;
    errno = error;
    return ok;
}

void TAtomicFile::SyncFolder() const {
    // The new name is an entry of the folder, so the folder needs its own flush to survive a power
    // failure. Errors are ignored because the target is already in place.
    int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void TAtomicFile::Forget() {
    Disarm(slot_);
    slot_ = -1;
    temp_.clear();
}

bool TAtomicFile::Rename() {
    // The slot is freed only after the rename. A signal in between finds no file under the old
    // name, and a failed rename leaves the file registered for Discard.
    if (temp_.empty() || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    Forget();
    SyncFolder();
    return true;
}

bool TAtomicFile::Commit(mode_t mode) {
    return Finish(mode) && Rename();
}

bool TAtomicFile::CommitNew(mode_t mode) {
    // link fails when the target exists, where rename would replace it. On success the content has
    // two names until Discard unlinks the temporary one.
    if (!Finish(mode) || ::link(temp_.c_str(), target_.c_str()) != 0) return false;
    SyncFolder();
    return true; // the destructor removes the temporary name
}

void TAtomicFile::Discard() {
    ReleaseFd();
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    Forget();
}

} // namespace velquin
