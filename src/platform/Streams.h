#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velquin {

// A byte stream the export writers write to.
class TStream {
public:
    virtual ~TStream() = default;
    virtual void Write(const void* data, std::size_t size) = 0;
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    virtual std::uint64_t Position() const = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Size() const = 0;
    // Pushes buffered bytes to the disk (files) or does nothing.
    virtual void FlushBuffers() {}
};

// Bytes in memory.
class TMemoryStream : public TStream {
public:
    void Write(const void* data, std::size_t size) override;
    std::uint64_t Position() const override { return pos_; }
    void Seek(std::uint64_t position) override { pos_ = position; }
    std::uint64_t Size() const override { return data_.size(); }
    const std::string& Data() const { return data_; }
    void Clear() { data_.clear(), pos_ = 0; }

private:
    std::string data_;
    std::uint64_t pos_ = 0;
};

class TAtomicFile;

// A file written through a buffer of its own.
class TFileStream : public TStream {
public:
    // fmReplace writes a temporary file in the file's folder that Close
    // renames over the file; fmReplaceAppend starts it as a copy of the
    // existing file (never through a symbolic link). Destroyed before Close,
    // such a stream leaves the file as it was.
    enum Mode { fmCreate, fmAppend, fmReadWrite, fmReplace, fmReplaceAppend };
    // Opens the file; failure raises Error "Datei %s kann nicht erstellt werden"
    // (or "... nicht geöffnet werden") with the system's reason.
    TFileStream(const std::string& fileName, Mode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    using TStream::Write;
    void Write(const void* data, std::size_t size) override;
    std::uint64_t Position() const override { return filePos_ + buffer_.size(); }
    void Seek(std::uint64_t position) override;
    std::uint64_t Size() const override;
    // Writes the buffer; starts its way to the disk once a few megabytes
    // have piled up since the last start.
    void FlushBuffers() override;
    void Close();                 // writes the buffer and closes; errors raise Error
    // For fmReplace*: writes the buffer, flushes the file to disk and hands
    // the finished temporary file over; its Rename puts it in place (Close
    // does both). Errors raise Error.
    std::unique_ptr<TAtomicFile> Complete();
    const std::string& FileName() const { return name_; }

private:
    void Drain();

    std::string name_;
    std::unique_ptr<TAtomicFile> replacement_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t filePos_ = 0;
    std::uint64_t unsynced_ = 0; // bytes written since write-back was last started
};

// The system's reason for errno, in German where we know it.
std::string SystemErrorText(int error);
// Raises the input/output error of a file: "Datei %s kann nicht <what> werden
// (<the system's reason>)", what being a participle such as "gelesen".
[[noreturn]] void FileError(const char* what, const std::string& name, int error);

} // namespace velquin
