#include "csvimport/TextLineReader.h"

#include "csvimport/ByteSearch.h"
#include "platform/Cp1252Literal.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

constexpr char kCtrlZ = 26;
constexpr const char* kOpened = "geöffnet"_cp1252;

// A read-only mapping of a whole file.
class Mapping {
public:
    Mapping(void* address, std::size_t size) : address_(address), size_(size) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { ::munmap(address_, size_); }
    std::string_view Bytes() const { return {static_cast<const char*>(address_), size_}; }

private:
    void* address_;
    std::size_t size_;
};

// The file's bytes mapped, or an empty source when it cannot be mapped (the
// buffer then reads it). Touching a page of a mapping after someone shortened
// the file kills the process, so only files nobody shortens while we hold them
// are mapped: the run's result file is put in place by a rename and never
// rewritten, and a file given to convert is the user's, read while it stays.
TStableBytes MapFile(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    // Populated at once: the lines are all read, and one call maps them
    // without a page fault each.
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) return {};
    auto mapping = std::make_shared<const Mapping>(address, size);
    return {mapping->Bytes(), mapping};
}

} // namespace

TTextLineReader::TTextLineReader(const std::string& path, std::size_t bufferSize, int fd)
    : path_(path), size_(std::max<std::size_t>(bufferSize, 1)) {
    fd_ = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) FileError(kOpened, path, errno);
    // A duplicate shares the position; the buffer reads from the start.
    if (fd >= 0) ::lseek(fd_, 0, SEEK_SET);
    // A folder opens on Linux but cannot be read as a file.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        Close();
        FileError(kOpened, path, err);
    }
    source_ = MapFile(fd_, st);
    if (source_.bytes.empty()) {
        buffer_ = std::make_unique<char[]>(size_);
        return;
    }
    data_ = source_.bytes.data();
    end_ = source_.bytes.size();
    fileEnd_ = true;
}

TTextLineReader::~TTextLineReader() {
    Close();
}

void TTextLineReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    source_ = {};
    data_ = nullptr;
    ended_ = true;
    line_ = std::string();
}

bool TTextLineReader::Fill() {
    if (fileEnd_) return false;
    ssize_t n;
    do
        n = ::read(fd_, buffer_.get(), size_);
    while (n < 0 && errno == EINTR);
    if (n < 0) FileError("gelesen", path_, errno);
    data_ = buffer_.get();
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    fileEnd_ = n == 0;
    return n > 0;
}

TStableBytes TTextLineReader::ReadAll() {
    ended_ = true;
    if (!source_.bytes.empty()) return source_;
    auto all = std::make_shared<std::string>(data_ ? data_ + pos_ : "", end_ - pos_);
    while (Fill())
        all->append(data_, end_);
    pos_ = end_;
    return {*all, all};
}

bool TTextLineReader::ReadLine(std::string_view& line) {
    if (ended_) return false;
    bool spanning = false; // line_ holds the start of the line
    std::string_view part;
    bool lineFeed = false;
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            ended_ = true;
            if (!spanning) return false;
            break;
        }
        const char* start = data_ + pos_;
        const std::size_t avail = end_ - pos_;
        const char* stop = FindEitherByte(start, start + avail, '\n', kCtrlZ);
        const std::size_t len = static_cast<std::size_t>(stop - start);
        if (len < avail && *stop == kCtrlZ) {
            part = std::string_view(start, len);
            ended_ = true;
            if (!spanning && part.empty()) return false;
            break;
        }
        const char* lf = len < avail ? stop : nullptr;
        // A mapped file's last line without a line end needs no copy either.
        if (lf || fileEnd_) {
            part = std::string_view(start, len);
            pos_ += lf ? len + 1 : len;
            lineFeed = lf != nullptr;
            break;
        }
        if (!spanning) line_.clear();
        line_.append(start, avail);
        pos_ = end_;
        spanning = true;
    }
    if (spanning) {
        line_.append(part);
        part = line_;
    }
    if (lineFeed && !part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (FindByte(part.data(), part.data() + part.size(), '\r') != part.data() + part.size()) {
        // Stray CRs are dropped, which needs a copy of the line.
        if (!spanning)
            line_.assign(part);
        else
            line_.resize(part.size());
        std::erase(line_, '\r');
        part = line_;
    }
    line = part;
    return true;
}

} // namespace velquin
