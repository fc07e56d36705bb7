#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/GatewayAnswer.h"
#include "app/core/LogBook.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

inline constexpr std::string_view ResultFileName = "exportcsv.csv";
inline constexpr std::string_view LocalResultFile = "import/exportcsv.csv";

// The gateway's description of a result file's columns lies beside it, named
// like it with ".columns" instead of ".csv" ("import/exportcsv.columns").
std::string DescriptionFileName(std::string_view resultFile);

// Why a downloaded file (file: "Ergebnisdatei" or "Spaltenbeschreibung")
// is not what the gateway's answer announced: "Die Ergebnisdatei passt nicht
// zur Abfrage: MISMATCH; es wurde nichts exportiert".
std::string MismatchMessage(std::string_view file, std::string_view mismatch);

// A downloaded file as the run reads it: through the descriptor its
// download wrote, so that no other run's file can take its place between
// the check and the load.
struct TLocalFile {
    std::string Name; // where it is put in place, for messages
    int Fd = -1;      // open for reading; the fetch owns it
};

// One file of a fetch: its name on the server and the temporary local file
// of this run alone (mode 0600) it is downloaded into.
struct TFetchedFile {
    std::string Remote;
    std::string_view Label; // what it is, in messages
    std::optional<std::int64_t> Announced;
    TAtomicFile Local;
    int ReadFd = -1; // Local's descriptor, kept open after Local is put in place

    TFetchedFile(std::string remote, std::string_view label, std::optional<std::int64_t> announced,
                 std::string local);
    ~TFetchedFile();
    TFetchedFile(const TFetchedFile&) = delete;
    TFetchedFile& operator=(const TFetchedFile&) = delete;
};

// The download of one run's result: exportcsv.csv, or the request's own file
// named in the gateway's answer, and with description the result's
// description. The run checks them through Result() and Description();
// Accept then puts them in place (localFile and DescriptionFileName
// (localFile)). A fetch that ends without Accept leaves no local file.
// MakeResultFetch picks the way the settings choose (result_transfer).
class TResultFetch {
public:
    virtual ~TResultFetch();
    TResultFetch(const TResultFetch&) = delete;
    TResultFetch& operator=(const TResultFetch&) = delete;

    // Logs the way's first line ("Verbinde mit FTP") and, on any error, one
    // line "Fehler: " + the message, and returns false. A file must have
    // exactly the byte count the gateway announced.
    bool Download(const TGatewayAnswer& answer, bool description,
                  const std::string& localFile = std::string(LocalResultFile));
    TLocalFile Result() const;
    TLocalFile Description() const; // Fd -1 without a description
    // The description's whole text.
    std::string DescriptionText() const;
    // Puts the files in place, then ends the download on the server. False,
    // with its line logged, when a file cannot be put in place.
    bool Accept();

    // Told of the result file's bytes downloaded so far and those announced,
    // while they arrive.
    std::function<void(std::int64_t received, std::int64_t announced)> OnProgress;

protected:
    TResultFetch(TLogBook& log, std::string_view firstLine);

    // Downloads Files() (the result file first), raising Error.
    virtual void Fetch(const TGatewayAnswer& answer) = 0;
    // After the files are in place: the request's own files (ownFiles) may go
    // from the server. A failure there only adds a note to the log.
    virtual void Finish(bool /*ownFiles*/) {}
    // Ends the connection, after a failure too.
    virtual void Close() {}

    std::vector<std::unique_ptr<TFetchedFile>>& Files() { return files_; }
    bool IsResult(const TFetchedFile& f) const { return !files_.empty() && files_[0].get() == &f; }
    // Tells OnProgress of the result file's bytes.
    void Received(const TFetchedFile& f, std::int64_t bytes) const;
    // The file arrived whole with this many bytes on the wire: raises the
    // mismatch when the gateway announced another count, else keeps the
    // descriptor to read it by.
    void Complete(TFetchedFile& f, std::int64_t bytes) const;

    TLogBook& Log;

private:
    std::string firstLine_;
    std::vector<std::unique_ptr<TFetchedFile>> files_;
    bool ownFiles_ = false;
};

// The fetch of the way the settings choose: over FTP or the gateway's HTTP address.
std::unique_ptr<TResultFetch> MakeResultFetch(const TClientSettings& clients, TLogBook& log);

} // namespace velquin
