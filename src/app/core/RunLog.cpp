/*
 * Writes and reads a text log with one tab-separated line per run. RunLogLine builds the whole
 * line first, and AppendRunLog hands it to the system in a single write; ReadRunLog returns the
 * lines unparsed.
 */
#include "app/core/RunLog.h"

#include "app/core/ConfigDir.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <unistd.h>

namespace velquin {

namespace {

// A field without the bytes that would break the line apart.
std::string Field(const std::string& text) {
    // A tab or line break inside a value becomes a blank, so "a\tb" stays one field. The unsigned
    // cast matters: where char is signed, a Windows-1252 umlaut would be negative and be blanked
    // too.
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

} // namespace

std::filesystem::path RunLogFile() {
    return ConfigDirectory() / "runs.log";
}

std::string RunLogLine(const TRunLogEntry& e) {
    char time[32];
    const size_t n = std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &e.Time);
    // Six fields, or seven with parameters; the last tab is written only together with them.
    return fmt::format("{}\t{}\t{}\t{}\t{}\t{}{}\n", std::string_view(time, n), Field(e.Statement),
                       Field(e.Format), e.Rows, Field(e.File), Field(e.Result),
                       e.Params.empty() ? "" : "\t" + Field(e.Params));
}

void AppendRunLog(const TRunLogEntry& e) {
    const std::string line = RunLogLine(e);
    const std::filesystem::path file = RunLogFile();
    EnsureParentDirectory(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A write that takes only part of the line counts as failed.
    const bool written =
        fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Saved first, because close may overwrite errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!written)
        throw Error(fmt::format("Das Laufprotokoll {} kann nicht geschrieben werden ({})",
                                file.string(), SystemErrorText(error)));
}

std::vector<std::string> ReadRunLog() {
    std::vector<std::string> lines;
    // A missing file leaves the stream failed, so the loop does not run and the list is empty.
    std::ifstream in(RunLogFile(), std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace velquin
