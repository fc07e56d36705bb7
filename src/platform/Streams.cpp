/*
 * Writes bytes to memory or, through a 256 KiB buffer, to a file, and turns system errors into
 * German messages. In TFileStream the buffered bytes belong at filePos_, the offset they will be
 * written to; Write collects them, and Drain puts them out with pwrite before a seek, flush or
 * close. The replace modes borrow the descriptor of a TAtomicFile, and their result takes the
 * target's place only through Close, or through Complete and a Rename; the other modes own fd_
 * themselves.
 */
#include "platform/Streams.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
// Write-back is started for at least this much at a time: each start costs a
// round trip to the device, whatever its size.
constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;
} // namespace

void FileError(const char* what, const std::string& name, int error) {
    throw Error(
        fmt::format("Datei {} kann nicht {} werden ({})", name, what, SystemErrorText(error)));
}

std::string SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
    case EPERM:
        return "Zugriff verweigert";
    case EROFS:
        return "Dateisystem ist schreibgeschützt"_cp1252;
    case ENOSPC:
        return "Kein Speicherplatz mehr auf dem Gerät"_cp1252;
    case EISDIR:
        return "Ist ein Verzeichnis";
    case ENOTDIR:
        return "Ist kein Verzeichnis";
    case EEXIST:
        return "Datei existiert bereits";
    case EMFILE:
    case ENFILE:
        return "Zu viele offene Dateien";
    case ENAMETOOLONG:
        return "Dateiname zu lang";
    case EDQUOT:
        return "Kontingent überschritten"_cp1252;
    case EIO:
        return "Ein-/Ausgabefehler";
    case EFBIG:
        return "Datei zu groß"_cp1252;
    case ELOOP:
        return "Ist eine symbolische Verknüpfung"_cp1252;
    default:
        return std::strerror(error);
    }
}

void TMemoryStream::Write(const void* data, std::size_t size) {
    // A gap left by seeking past the end is filled with zero bytes, and only once something is
    // written there.
    if (pos_ > data_.size()) data_.resize(pos_);
    const auto* bytes = static_cast<const char*>(data);
    // With 4 bytes held and pos_ at 3, writing 3 bytes replaces 1 and appends 2.
    const std::size_t overlap = std::min<std::size_t>(size, data_.size() - pos_);
    data_.replace(pos_, overlap, bytes, overlap);
    data_.append(bytes + overlap, size - overlap);
    pos_ += size;
}

TFileStream::TFileStream(const std::string& fileName, Mode mode) : name_(fileName) {
    if (mode == fmReplace || mode == fmReplaceAppend) {
        replacement_ = std::make_unique<TAtomicFile>(fileName);
        const bool append = mode == fmReplaceAppend;
        if (!(append ? replacement_->OpenCopy() : replacement_->Open()))
            FileError(append ? "geöffnet"_cp1252 : "erstellt", fileName, errno);
        fd_ = replacement_->Fd();
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        filePos_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
        buffer_.reserve(kBufferSize);
        return;
    }
    int flags = O_WRONLY | O_CLOEXEC;
    if (mode == fmCreate) flags |= O_CREAT | O_TRUNC;
    // O_APPEND must stay out: Linux would then ignore the offset given to pwrite, and Seek would
    // have no effect. filePos_ is set to the end below instead.
    if (mode == fmAppend) flags |= O_CREAT;
    if (mode == fmReadWrite) flags = O_RDWR | O_CLOEXEC;
    fd_ = ::open(fileName.c_str(), flags, 0666);
    if (fd_ < 0) FileError(mode == fmCreate ? "erstellt" : "geöffnet"_cp1252, fileName, errno);
    if (mode == fmAppend) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        filePos_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }
    buffer_.reserve(kBufferSize);
}

TFileStream::~TFileStream() {
    if (replacement_) return; // unfinished: the temporary file goes with it
    if (fd_ < 0) return;
    try {
        Drain();
    } catch (const Error&) {
        // The destructor runs on error paths; Close() is where write errors are reported.
    }
    ::close(fd_);
}

void TFileStream::Drain() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(filePos_));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // Dropping the buffer keeps the destructor from trying the failed write again.
            buffer_.clear();
            throw Error(fmt::format("Fehler beim Schreiben in die Datei {} ({})", name_,
                                    SystemErrorText(error)));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        filePos_ += static_cast<std::uint64_t>(n);
        unsynced_ += static_cast<std::uint64_t>(n);
    }
    buffer_.clear();
}

void TFileStream::Write(const void* data, std::size_t size) {
    // With 200 KiB held, 100 KiB more would exceed 256 KiB: the 200 are written and the 100 start
    // the new buffer. A piece of 256 KiB or more is written at once after that.
    if (buffer_.size() + size > kBufferSize) {
        Drain();
        if (size >= kBufferSize) {
            buffer_.assign(static_cast<const char*>(data), size);
            Drain();
            return;
        }
    }
    buffer_.append(static_cast<const char*>(data), size);
}

void TFileStream::Seek(std::uint64_t position) {
    // The buffered bytes belong at the old position, so they go out before it moves.
    Drain();
    filePos_ = position;
}

std::uint64_t TFileStream::Size() const {
    struct stat st {};
    const std::uint64_t onDisk =
        ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Buffered bytes may reach beyond what fstat sees, and after a seek back the file may reach
    // beyond Position, so the larger one counts.
    return std::max(onDisk, Position());
}

void TFileStream::FlushBuffers() {
    Drain();
    // Starts the write-back of everything written so far without waiting for
    // the disk, so a long export bounds the data at risk without stalling.
    if (unsynced_ < kWritebackStep) return;
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    // With 3 MiB written between calls, the third call, at 9 MiB, starts write-back and the count
    // begins again.
    unsynced_ = 0;
}

std::unique_ptr<TAtomicFile> TFileStream::Complete() {
    Drain();
    // The descriptor belongs to replacement_, so it is only forgotten here. If Finish fails,
    // replacement_ stays in place and the destructor still leaves the target as it was.
    fd_ = -1;
    if (!replacement_->Finish(replacement_->TargetMode()))
        throw Error(fmt::format("Fehler beim Schreiben in die Datei {} ({})", name_,
                                SystemErrorText(errno)));
    // With replacement_ now null and fd_ at -1, a later Close or the destructor does nothing.
    return std::move(replacement_);
}

void TFileStream::Close() {
    if (replacement_) {
        if (!Complete()->Rename()) FileError("ersetzt", name_, errno);
        return;
    }
    if (fd_ < 0) return;
    Drain();
    const int rc = ::close(fd_);
    // Linux releases the descriptor even when close reports an error, so it must not be closed a
    // second time.
    fd_ = -1;
    if (rc != 0)
        throw Error(fmt::format("Fehler beim Schreiben in die Datei {} ({})", name_,
                                SystemErrorText(errno)));
}

} // namespace velquin
