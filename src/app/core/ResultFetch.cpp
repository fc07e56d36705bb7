/*
 * Drives one run's download from the first log line to files in their final place, leaving the
 * transfer itself to a derived class. Download builds the file list, result first and description
 * second, and calls Fetch; Received and Complete are there for the derived class to report bytes
 * and finished files. Result, Description and DescriptionText then read through the descriptors
 * Complete kept, and Accept commits the files. The order is Download, the caller's checks, then
 * Accept.
 */
#include "app/core/ResultFetch.h"

#include "app/core/FtpFetch.h"
#include "app/core/HttpFetch.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace velquin {

std::string MismatchMessage(std::string_view file, std::string_view mismatch) {
    return fmt::format("Die {} passt nicht zur Abfrage: {}; es wurde nichts exportiert", file,
                       mismatch);
}

// Only a lower-case ".csv" at the end is cut off; another name keeps its ending, so "a.txt"
// becomes "a.txt.columns".
std::string DescriptionFileName(std::string_view resultFile) {
    std::string name(resultFile);
    if (name.ends_with(".csv")) name.resize(name.size() - 4);
    return name + ".columns";
}

TFetchedFile::TFetchedFile(std::string remote, std::string_view label,
                           std::optional<std::int64_t> announced, std::string local)
    : Remote(std::move(remote)), Label(label), Announced(announced), Local(std::move(local)) {}

// A TLocalFile handed out earlier holds this same descriptor number, so it must not be used once
// the fetch is gone or a new Download has cleared the list.
TFetchedFile::~TFetchedFile() {
    if (ReadFd >= 0) ::close(ReadFd);
}

TResultFetch::TResultFetch(TLogBook& log, std::string_view firstLine)
    : Log(log), firstLine_(firstLine) {}

TResultFetch::~TResultFetch() = default;

bool TResultFetch::Download(const TGatewayAnswer& answer, bool description,
                            const std::string& localFile) {
    Log.AddLogLine(firstLine_);
    ownFiles_ = !answer.ResultFile.empty();
    const std::string remote = ownFiles_ ? answer.ResultFile : std::string(ResultFileName);
    files_.clear();
    // The result must stay at index 0 and the description at 1: IsResult, Result and Description
    // find them by position.
    files_.push_back(
        std::make_unique<TFetchedFile>(remote, "Ergebnisdatei", answer.ResultBytes, localFile));
    if (description)
        files_.push_back(std::make_unique<TFetchedFile>(
            DescriptionFileName(remote), "Spaltenbeschreibung", answer.DescriptionBytes,
            DescriptionFileName(localFile)));
    try {
        Fetch(answer);
        return true;
    } catch (const Error& e) {
        Log.AddLogLine(std::string("Fehler: ") + e.what());
        Close();
        files_.clear(); // no partial and no temporary file stays
        return false;
    }
}

// Bytes of the description are not reported, and without an announced size there is no total to
// measure against.
void TResultFetch::Received(const TFetchedFile& f, std::int64_t bytes) const {
    if (OnProgress && IsResult(f) && f.Announced) OnProgress(bytes, *f.Announced);
}

void TResultFetch::Complete(TFetchedFile& f, std::int64_t bytes) const {
    if (f.Announced && bytes != *f.Announced)
        throw Error(
            MismatchMessage(f.Label, fmt::format("{} statt {} Bytes", bytes, *f.Announced)));
    // The duplicate stays open whatever happens to Local's own descriptor. Both share one file
    // offset.
    f.ReadFd = ::fcntl(f.Local.Fd(), F_DUPFD_CLOEXEC, 0);
    if (f.ReadFd < 0)
        throw Error(fmt::format("Datei \"{}\" kann nicht gelesen werden", f.Local.Target()));
}

TLocalFile TResultFetch::Result() const {
    return files_.empty() ? TLocalFile{} : TLocalFile{files_[0]->Local.Target(), files_[0]->ReadFd};
}

TLocalFile TResultFetch::Description() const {
    return files_.size() < 2 ? TLocalFile{}
                             : TLocalFile{files_[1]->Local.Target(), files_[1]->ReadFd};
}

std::string TResultFetch::DescriptionText() const {
    const TLocalFile file = Description();
    std::string text;
    char buffer[64 * 1024];
    // pread takes its own offset, so the text starts at byte 0 wherever the download left the
    // shared one. Without a description Fd is -1, the read fails and Error is raised.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(file.Fd, buffer, sizeof buffer, at);
        if (n == 0) return text;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw Error(fmt::format("Die Datei {} kann nicht gelesen werden ({})", file.Name,
                                    SystemErrorText(errno)));
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

bool TResultFetch::Accept() {
    try {
        for (const auto& f : files_)
            if (!f->Local.Commit(0600))
                throw Error(
                    fmt::format("Datei \"{}\" kann nicht erstellt werden", f->Local.Target()));
        // Reached only when every Commit succeeded, so a file that could not be placed here keeps
        // its copy on the server.
        Finish(ownFiles_);
        Close();
        return true;
    } catch (const Error& e) {
        Log.AddLogLine(std::string("Fehler: ") + e.what());
        Close();
        return false;
    }
}

std::unique_ptr<TResultFetch> MakeResultFetch(const TClientSettings& clients, TLogBook& log) {
    if (clients.Gateway.Transfer == TResultTransfer::Http)
        return std::make_unique<THttpFetch>(clients.Gateway, clients.Http, log);
    return std::make_unique<TFtpFetch>(clients.Ftp, clients.FtpPath, log);
}

} // namespace velquin
