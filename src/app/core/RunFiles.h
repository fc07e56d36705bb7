#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class TAtomicFile;

// One file an export of a run wrote, and how it is delivered. The mail, the
// compression, the upload and the notice all take a run's files from one
// list of these.
struct TRunFile {
    std::string Statement; // the statement's name, Windows-1252
    int FormatIndex = 0;
    int Rows = 0;
    std::string Path; // the written file (file-system path)
    // Its name in a mail or an archive (UTF-8): the file's own, or, for the
    // format's fixed file, the statement's name and the run's date.
    std::string Name;
    // The file that carries it after compression: Path itself, its .gz or
    // the run's .zip; and that file's name in a mail.
    std::string Delivered;
    std::string DeliveredName;
};

// How a run's files are delivered: as they are, packed into one .zip, or
// each as a .gz (the setting compress, the options --zip and --gzip).
enum class TCompression { None, Zip, Gzip };
TCompression CompressionOfText(std::string_view text); // "", "zip" or "gzip"
TCompression CompressionSetting();

// Compresses the files: each into FILE.gz, or all into `zipFile` under
// their Names. Every new file is written under a temporary name and put in
// place when it is complete; then the originals are removed and Delivered
// names the new files. A failure raises Error and leaves the originals and
// no compressed file.
void CompressRunFiles(std::vector<TRunFile>& files, TCompression how, const std::string& zipFile);

// Puts the finished files an export held back in place, in their order; one
// whose target comes again later is dropped (an open workbook's empty file
// before the whole one). A refused rename raises Error.
void PutInPlace(std::vector<std::unique_ptr<TAtomicFile>>& held);

// The files a run delivers, each once, in the order of the list.
std::vector<const TRunFile*> DeliveredFiles(const std::vector<TRunFile>& files);

} // namespace velquin
