/*
 * Turns the files a run wrote into the files it delivers. CompressRunFiles sends each file through
 * GzipInto or all of them through ZipInto, writing to TAtomicFile objects, and records in every
 * TRunFile which file now carries it. DeliveredFiles later reduces that list to distinct files,
 * since a zip is shared by all its members. PutInPlace does the final renames for exports that
 * were held back.
 */
#include "app/core/RunFiles.h"

#include "app/core/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace velquin {

namespace {

[[noreturn]] void Refused(const std::string& what, const std::string& file, int error) {
    throw Error(fmt::format("{} {} kann nicht geschrieben werden ({})", what, Utf8ToCp1252(file),
                            SystemErrorText(error)));
}

// The file through zlib's deflate with a gzip header, chunk by chunk.
void GzipInto(const std::string& source, TAtomicFile& out) {
    // Closes the source on each way out, including the errors thrown below.
    struct TInput {
        int fd;
        ~TInput() {
            if (fd >= 0) ::close(fd);
        }
    } in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    // Reads errno when it is called, so it must be called directly after the failed open or read.
    auto unreadable = [&] {
        return Error(fmt::format("Die Datei {} kann nicht gelesen werden ({})",
                                 Utf8ToCp1252(source), SystemErrorText(errno)));
    };
    if (in.fd < 0) throw unreadable();
    z_stream z{};
    // 15 is the largest deflate window; adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw Error("Zu wenig Speicher");
    // Frees zlib's internal state also when a read or write throws.
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
    std::vector<unsigned char> buffer(1 << 16), packed(1 << 16);
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) throw unreadable();
        // A read of 0 bytes is the end of the file: one last round with Z_FINISH flushes what
        // deflate still holds and writes the trailer. An empty source thus still gives a valid
        // gzip file.
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = buffer.data();
        z.avail_in = static_cast<uInt>(n);
        // A completely filled output buffer may mean that more is waiting, so deflate is called
        // again until it leaves room. With 65536 bytes of room and 100000 to deliver, the first
        // pass writes 65536 and the second 34464.
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, flush);
            const size_t have = packed.size() - z.avail_out;
            if (!out.Write({reinterpret_cast<const char*>(packed.data()), have}))
                Refused("Die Datei", out.Target(), errno);
        } while (z.avail_out == 0);
    }
}

// The files into a zip archive at `temp` (an empty file libzip replaces):
// libzip reads each file only while it writes the archive.
void ZipInto(const std::vector<TRunFile>& files, const std::string& temp,
             const std::string& target) {
    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    auto fail = [&](zip_error_t* e) {
        const std::string why = zip_error_strerror(e);
        throw Error(fmt::format("Das Archiv {} kann nicht geschrieben werden ({})",
                                Utf8ToCp1252(target), why));
    };
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // Releases the error's memory when fail throws.
        std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> keep(&e, zip_error_fini);
        fail(&e);
    }
    // Drops the archive unwritten if adding a file or closing fails.
    std::unique_ptr<zip_t, void (*)(zip_t*)> discard(archive, zip_discard);
    for (const TRunFile& f : files) {
        zip_source_t* source = zip_source_file(archive, f.Path.c_str(), 0, -1);
        if (!source) fail(zip_get_error(archive));
        // The archive owns the source once it is added; only after a refused add must it be freed
        // here.
        if (zip_file_add(archive, f.Name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(zip_get_error(archive));
        }
    }
    if (zip_close(archive) != 0) fail(zip_get_error(archive));
    // A successful zip_close has already freed the archive, so discarding it as well would free it
    // twice.
    discard.release();
}

} // namespace

// The match is exact: "ZIP" or any unknown word means no compression.
TCompression CompressionOfText(std::string_view text) {
    return text == "zip" ? TCompression::Zip
           : text == "gzip" ? TCompression::Gzip
                            : TCompression::None;
}

TCompression CompressionSetting() {
    return CompressionOfText(ReadSetting(SettingsKey, SettingCompress));
}

void CompressRunFiles(std::vector<TRunFile>& files, TCompression how, const std::string& zipFile) {
    if (how == TCompression::None || files.empty()) return;
    std::vector<std::unique_ptr<TAtomicFile>> made;
    if (how == TCompression::Gzip) {
        for (const TRunFile& f : files) {
            auto out = std::make_unique<TAtomicFile>(f.Path + ".gz");
            if (!out->Open()) Refused("Die Datei", out->Target(), errno);
            GzipInto(f.Path, *out);
            made.push_back(std::move(out));
        }
    } else {
        auto out = std::make_unique<TAtomicFile>(zipFile);
        if (!out->Open()) Refused("Das Archiv", zipFile, errno);
        out->ReleaseFd();
        // libzip works on the temporary file by its name, not through a descriptor.
        ZipInto(files, out->TempName(), zipFile);
        made.push_back(std::move(out));
    }
    // All files are finished before the first rename, so an error in finishing one comes before
    // any target is replaced.
    for (auto& out : made)
        if (!out->Finish(TAtomicFile::DefaultMode())) Refused("Die Datei", out->Target(), errno);
    for (auto& out : made)
        if (!out->Rename()) Refused("Die Datei", out->Target(), errno);
    // The originals go only after every rename succeeded. For gzip, made has one entry per file in
    // the same order, so files[2] belongs to made[2]; for zip, made[0] serves them all.
    for (size_t i = 0; i < files.size(); ++i) {
        TRunFile& f = files[i];
        std::filesystem::remove(f.Path);
        f.Delivered = made[how == TCompression::Gzip ? i : 0]->Target();
        f.DeliveredName = how == TCompression::Gzip
                              ? f.Name + ".gz"
                              : std::filesystem::path(zipFile).filename().string();
    }
}

void PutInPlace(std::vector<std::unique_ptr<TAtomicFile>>& held) {
    for (size_t i = 0; i < held.size(); ++i) {
        bool replaced = false;
        // Looks for a later file with the same target. With targets A, B, A the first A is
        // skipped, then B and the last A are renamed.
        for (size_t j = i + 1; j < held.size(); ++j)
            replaced = replaced || held[j]->Target() == held[i]->Target();
        if (!replaced && !held[i]->Rename()) Refused("Die Datei", held[i]->Target(), errno);
    }
    held.clear();
}

// The pointers lead into the caller's vector and hold only while it is unchanged. Three files
// packed into one zip yield one entry, the first of them.
std::vector<const TRunFile*> DeliveredFiles(const std::vector<TRunFile>& files) {
    std::vector<const TRunFile*> out;
    for (const TRunFile& f : files) {
        bool seen = false;
        for (const TRunFile* d : out)
            seen = seen || d->Delivered == f.Delivered;
        if (!seen) out.push_back(&f);
    }
    return out;
}

} // namespace velquin
