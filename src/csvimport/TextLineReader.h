#pragma once

#include "platform/DB.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velquin {

// Reads a text file of 8-bit characters line by line: a regular file through a
// read-only mapping of it, which the lines are views into, anything else
// through a buffer of its own. A line ends at LF or CR LF; a CR not followed by
// LF is dropped from the line; a Ctrl-Z (byte 26) ends the file. A final line
// end gives no extra line, a last line without one is read. Lines may be of
// any length.
class TTextLineReader {
public:
    // Opens the file; throws the input/output error when it cannot be opened.
    // With fd, the file open there is read from its start instead, through a
    // descriptor of its own, and path only names it in messages.
    TTextLineReader(const std::string& path, std::size_t bufferSize, int fd = -1);
    TTextLineReader(const TTextLineReader&) = delete;
    TTextLineReader& operator=(const TTextLineReader&) = delete;
    ~TTextLineReader();

    // The next line, valid until the next call unless it lies in Source();
    // false at the end of the file.
    bool ReadLine(std::string_view& line);
    // The rest of the file at once: the mapping, or what is left of the file
    // read into memory when it cannot be mapped. No lines are read after it.
    TStableBytes ReadAll();
    // The mapped file, which stays valid while it is held; empty when the file
    // is read through the buffer.
    const TStableBytes& Source() const { return source_; }
    // Releases the file and the buffer (also done by the destructor).
    void Close();

private:
    bool Fill();

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    TStableBytes source_;
    const char* data_ = nullptr; // the buffer or the mapping
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool fileEnd_ = false; // the file has no more bytes
    bool ended_ = false;   // no more lines (end of file or Ctrl-Z)
    std::string line_;     // a line that spans refills or lost stray CRs
};

} // namespace velquin
