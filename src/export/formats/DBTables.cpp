/*
 * Builds Paradox, dBase and text tables in a temporary file that replaces the target when the
 * table closes. CreateTable writes an empty table, Open attaches a backend and lists its fields,
 * Append, SetValue and Post handle one record at a time, and Close finishes the backend before
 * committing the file. The Paradox backend encodes values into a record buffer that pxlib writes
 * through a page cache; the other one gathers records in memory and runs an export writer at
 * Close. work_ carries the temporary file from CreateTable to Open and Close.
 */
#include "export/formats/DBTables.h"

#include "export/engine/Tarvex2TXT.h"
#include "export/engine/TarvexStat.h"
#include "export/formats/Tarvex2DBF.h"
#include "platform/AtomicFile.h"
#include "platform/ClientDataSet.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>
#include <unordered_map>

extern "C" {
#include <paradox.h>
}

namespace velquin {

// What a table type does with records: Paradox files take them one by one,
// the others collect them for a writer.
class TTable::Backend {
public:
    struct FieldInfo {
        std::string name;
        TFieldType type;
        int size;
    };
    virtual ~Backend() = default;
    virtual std::vector<FieldInfo> Fields() const = 0;
    virtual void Append() = 0;
    virtual void Set(int field, const Variant& value) = 0;
    virtual void Post() = 0;
    // Completes the file; errors raise.
    virtual void Close() = 0;
};

namespace {

bool IsParadox(TTableType t) {
    return t == ttDefault || t == ttParadox;
}

// --- Paradox through pxlib -------------------------------------------------------

// Days from 1 January 0001 (day 1), the way Paradox counts dates.
long ParadoxDays(TDateTime dt) {
    int year, month, day;
    DecodeDate(dt, year, month, day);
    // 1 January 0001 has the serial day number 1721426, so the subtraction makes it day 1; 1
    // January 2000 is 2451545 and gives 730120.
    return PX_GregorianToSdn(year, month, day) - 1721425;
}

long MillisecondsOfDay(TDateTime dt) {
    int hour, minute, second, msec;
    DecodeTime(dt, hour, minute, second, msec);
    // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((hour * 60L + minute) * 60L + second) * 1000L + msec;
}

// The file under pxlib, cached in pages: pxlib writes a new data block byte
// by byte with a seek before each byte and rewrites the header after every
// record, which through stdio costs two system calls per byte.
class PageCache {
public:
    // The descriptor is borrowed: the FILE in ParadoxFile owns and closes it. A descriptor that
    // cannot seek counts as an empty file.
    explicit PageCache(int fd) : fd_(fd) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }

    // Copies page by page and stops at size_, so a read across the end comes back short and one
    // beyond it gives 0. Ten bytes from position 4090 are 6 from page 0 and 4 from page 1.
    std::size_t Read(std::size_t n, char* out) {
        std::size_t done = 0;
        while (done < n && pos_ < size_) {
            const Page& p = Get(pos_ / kPage);
            const std::size_t off = pos_ % kPage;
            const std::size_t k = std::min({n - done, kPage - off, std::size_t(size_ - pos_)});
            std::memcpy(out + done, p.data.data() + off, k);
            done += k;
            pos_ += k;
        }
        return done;
    }

    std::size_t Write(std::size_t n, const char* in) {
        std::size_t done = 0;
        while (done < n) {
            // Fetched anew on each turn, because Get may empty the page map and leave earlier
            // references dangling.
            Page& p = Get(pos_ / kPage);
            const std::size_t off = pos_ % kPage;
            const std::size_t k = std::min(n - done, kPage - off);
            std::memcpy(p.data.data() + off, in + done, k);
            p.dirty = true;
            done += k;
            pos_ += k;
            size_ = std::max(size_, pos_);
        }
        return done;
    }

    // Answers like fseek: 0 when done, -1 for a target before the start, which leaves the position
    // alone. A target past the end is allowed; size_ grows only when something is written there.
    int Seek(long offset, int whence) {
        const std::int64_t base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? std::int64_t(pos_)
                                                       : std::int64_t(size_);
        if (base + offset < 0) return -1;
        pos_ = static_cast<std::uint64_t>(base + offset);
        return 0;
    }

    long Tell() const { return static_cast<long>(pos_); }

    // Writes the dirty pages; false when the system refuses (errno tells why).
    bool Flush() {
        for (auto& [index, page] : pages_) {
            if (!page.dirty) continue;
            const std::uint64_t at = index * kPage;
            // The last page is cut to the file's size so that no padding reaches the disk: with
            // 5000 bytes, page 1 writes 904. A cached page always starts below size_, so the
            // difference cannot wrap.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPage, size_ - at));
            if (::pwrite(fd_, page.data.data(), n, static_cast<off_t>(at)) !=
                static_cast<ssize_t>(n))
                return false;
            // Cleared only after the whole page was written; a page that failed stays dirty.
            page.dirty = false;
        }
        return true;
    }

    // Set by Get, since the callbacks hand pxlib nothing but byte counts. It is not reset;
    // ParadoxFile::Put looks at it after each record.
    bool failed = false;

private:
    static constexpr std::size_t kPage = 4096;
    // 256 pages of 4096 bytes keep at most 1 MiB in memory.
    static constexpr std::size_t kMaxPages = 256;
    struct Page {
        std::vector<char> data;
        bool dirty = false;
    };

    Page& Get(std::uint64_t index) {
        if (auto it = pages_.find(index); it != pages_.end()) return it->second;
        // A full cache is written out and emptied as a whole instead of dropping single pages, so
        // every reference from an earlier Get ends here.
        if (pages_.size() >= kMaxPages) {
            if (!Flush()) failed = true;
            pages_.clear();
        }
        Page& p = pages_[index];
        // Zeros first: a page at or past the end is not read at all, and a short read at the end
        // leaves the rest of the page defined.
        p.data.assign(kPage, '\0');
        if (index * kPage < size_ &&
            ::pread(fd_, p.data.data(), kPage, static_cast<off_t>(index * kPage)) < 0)
            failed = true;
        return p;
    }

    int fd_;
    std::uint64_t pos_ = 0;
    // Logical size including unwritten pages, so it can be ahead of the file on disk until Flush.
    std::uint64_t size_ = 0;
    std::unordered_map<std::uint64_t, Page> pages_;
};

// Type code, bytes taken in the record and decimals of a field as pxlib wants them; decimals are
// other than 0 only for BCD.
struct ParadoxType {
    char type;
    int length;
    int decimals;
};

// Owns one pxlib document and its stdio file. Create writes a new table through stdio alone; Open
// switches to the page cache, which Put and Close then use. Messages from pxlib gather in error_
// until Check raises them.
class ParadoxFile {
public:
    // Name is the table's file, Path where the bytes go (its temporary file).
    ParadoxFile(std::string name, std::string path)
        : name_(std::move(name)), path_(std::move(path)) {
        // The null allocators select pxlib's own. pxlib keeps this pointer for OnError, so the
        // object must stay at its address; the deleted copy operations see to that.
        px_ = PX_new3(&ParadoxFile::OnError, nullptr, nullptr, nullptr, this);
        if (!px_) throw Error("pxlib kann nicht gestartet werden.");
    }
    // Reached without Close, this drops dirty cache pages unwritten. The document goes before the
    // FILE it was working on.
    ~ParadoxFile() {
        if (px_) {
            // pxlib leaves the record of a stream it did not open itself.
            if (px_->px_stream) px_->free(px_, px_->px_stream);
            // Cleared so that PX_delete does not meet a pointer to the freed record.
            px_->px_stream = nullptr;
            PX_delete(px_);
        }
        if (fp_) std::fclose(fp_);
    }
    ParadoxFile(const ParadoxFile&) = delete;
    ParadoxFile& operator=(const ParadoxFile&) = delete;

    pxdoc_t* px() const { return px_; }

    void Create(const std::vector<pxfield_t>& fields) {
        OpenStdio("wb+");
        auto* list =
            static_cast<pxfield_t*>(px_->malloc(px_, fields.size() * sizeof(pxfield_t), "fields"));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            list[i] = fields[i];
            // The list comes from pxlib's allocator and each name is duplicated, because the
            // document keeps both after this call while the caller's names belong to its field
            // definitions.
            list[i].px_fname = PX_strdup(px_, fields[i].px_fname);
        }
        Check(PX_create_fp(px_, list, static_cast<int>(fields.size()), fp_, pxfFileTypNonIndexDB) ==
                  0,
              "Die Tabelle kann nicht angelegt werden.");
        // Taken from the final name, not from the temporary path, because the table name is stored
        // inside the file: "KUNDEN.DB" gives "KUNDEN".
        const std::string base = std::filesystem::path(name_).stem().string();
        Check(PX_set_tablename(px_, base.c_str()) == 0, "Der Tabellenname ist ungültig."_cp1252);
    }

    void Open() {
        // This mode needs an existing file and keeps its contents, unlike the "wb+" of Create,
        // which empties it.
        OpenStdio("rb+");
        Check(PX_open_fp(px_, fp_) == 0, "Die Datei ist keine Paradox-Tabelle.");
        // pxlib opens tables for reading only; the stream below can write.
        px_->px_stream->mode |= pxfFileWrite;
        Attach();
    }

    void Put(char* record) {
        // Record positions count from 0, so the current number of records is the first free
        // position: with 3 records the new one goes to position 3.
        Check(PX_put_recordn(px_, record, PX_get_num_records(px_)) >= 0,
              "Der Datensatz kann nicht geschrieben werden.");
        if (cache_->failed) FailSystem(errno);
    }

    void Close() {
        // Pages must reach the descriptor before fclose closes it. After Create there is no cache,
        // and fclose writes out what stdio still holds.
        if (cache_ && !cache_->Flush()) FailSystem(errno);
        if (fp_) {
            FILE* fp = fp_;
            // Cleared before fclose so that the destructor does not close the file a second time
            // when the error below is raised.
            fp_ = nullptr;
            if (std::fclose(fp) != 0) FailSystem(errno);
        }
    }

    void Check(bool ok, const char* what) {
        // A stored pxlib error raises even when the call itself reported success, and its text
        // takes precedence over `what`.
        if (ok && error_.empty()) return;
        throw Error(fmt::format("Paradox-Tabelle {}: {}", name_, error_.empty() ? what : error_));
    }

private:
    static void OnError(pxdoc_t*, int type, const char* msg, void* data) {
        auto* self = static_cast<ParadoxFile*>(data);
        // Called from C code, which an exception must not cross, so the text is only kept for the
        // next Check. The first error stays, later ones are ignored, and warnings do not count.
        if (type != PX_Warning && self->error_.empty()) self->error_ = msg ? msg : "";
    }

    [[noreturn]] void FailSystem(int error) {
        throw Error(fmt::format("Fehler beim Schreiben in die Datei {} ({})", name_,
                                SystemErrorText(error)));
    }

    void OpenStdio(const char* mode) {
        fp_ = std::fopen(path_.c_str(), mode);
        if (!fp_)
            throw Error(fmt::format("Datei {} kann nicht geöffnet werden ({})"_cp1252, name_,
                                    SystemErrorText(errno)));
    }

    // From here on pxlib reads and writes through the page cache.
    void Attach() {
        // The cache measures and reads the descriptor directly, so anything still in the stdio
        // buffer has to be there first.
        std::fflush(fp_);
        cache_ = std::make_unique<PageCache>(fileno(fp_));
        // The position must be asked for while tell and the stream still refer to the FILE; after
        // the next line that pointer is a PageCache.
        cache_->Seek(px_->tell(px_, px_->px_stream), SEEK_SET);
        px_->px_stream->s.stream = cache_.get();
        // Tells pxlib that closing the stream is not its job; Close and the destructor do it.
        px_->px_stream->close = 0;
        // The lambdas capture nothing, as plain C function pointers require, and find the cache
        // through the stream record.
        px_->read = [](pxdoc_t*, pxstream_t* s, size_t n, void* b) -> size_t {
            return static_cast<PageCache*>(s->s.stream)->Read(n, static_cast<char*>(b));
        };
        px_->write = [](pxdoc_t*, pxstream_t* s, size_t n, void* b) -> size_t {
            return static_cast<PageCache*>(s->s.stream)->Write(n, static_cast<const char*>(b));
        };
        px_->seek = [](pxdoc_t*, pxstream_t* s, long offset, int whence) -> int {
            return static_cast<PageCache*>(s->s.stream)->Seek(offset, whence);
        };
        px_->tell = [](pxdoc_t*, pxstream_t* s) -> long {
            return static_cast<PageCache*>(s->s.stream)->Tell();
        };
    }

    std::string name_;
    std::string path_;
    pxdoc_t* px_ = nullptr;
    FILE* fp_ = nullptr;
    std::unique_ptr<PageCache> cache_;
    std::string error_;
};

// The Paradox field for a field definition.
ParadoxType ParadoxTypeOf(const TFieldDef& def) {
    auto sized = [&](char type) {
        if (def.Size < 1 || def.Size > 255)
            throw Error(fmt::format("Das Feld {} hat die Länge {}; Paradox-Felder dieses "
                                    "Typs sind 1 bis 255 Bytes lang."_cp1252,
                                    def.Name, def.Size));
        return ParadoxType{type, def.Size, 0};
    };
    switch (def.DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return sized(pxfAlpha);
    case ftBytes:
    case ftVarBytes:
        return sized(pxfBytes);
    case ftSmallint:
        return {pxfShort, 2, 0};
    case ftInteger:
    // A word reaches 65535, beyond the 32767 of a short field, so it takes a long one.
    case ftWord:
        return {pxfLong, 4, 0};
    case ftAutoInc:
        return {pxfAutoInc, 4, 0};
    case ftBoolean:
        return {pxfLogical, 1, 0};
    case ftFloat:
    case ftLargeint: // no 64-bit whole numbers in Paradox: a number field
        return {pxfNumber, 8, 0};
    case ftCurrency:
        return {pxfCurrency, 8, 0};
    case ftBCD:
    case ftFMTBcd:
        // The field is 17 bytes long whatever its precision; Size holds the decimals here and is
        // limited to 0 to 32.
        return {pxfBCD, 17, std::clamp(def.Size, 0, 32)};
    case ftDate:
        return {pxfDate, 4, 0};
    case ftTime:
        return {pxfTime, 4, 0};
    case ftDateTime:
    case ftTimeStamp:
        return {pxfTimestamp, 8, 0};
    default:
        throw Error(fmt::format("Das Feld {} hat den Typ {}, den eine Paradox-Tabelle hier "
                                "nicht aufnehmen kann.",
                                def.Name, FieldTypeName(def.DataType)));
    }
}

// Not an exact inverse of ParadoxTypeOf: a word field comes back as ftInteger, a fixed or wide
// string as ftString, a large integer as ftFloat. The memo, graphic and OLE types can only come
// from existing tables.
TFieldType FieldTypeOf(char pxType) {
    switch (pxType) {
    case pxfAlpha:
        return ftString;
    case pxfDate:
        return ftDate;
    case pxfShort:
        return ftSmallint;
    case pxfLong:
        return ftInteger;
    case pxfAutoInc:
        return ftAutoInc;
    case pxfCurrency:
        return ftCurrency;
    case pxfNumber:
        return ftFloat;
    case pxfLogical:
        return ftBoolean;
    case pxfTime:
        return ftTime;
    case pxfTimestamp:
        return ftDateTime;
    case pxfBCD:
        return ftBCD;
    case pxfBytes:
        return ftBytes;
    case pxfMemoBLOb:
        return ftMemo;
    case pxfFmtMemoBLOb:
        return ftFmtMemo;
    case pxfGraphic:
        return ftGraphic;
    case pxfOLE:
        return ftParadoxOle;
    default:
        return ftBlob;
    }
}

class ParadoxBackend : public TTable::Backend {
public:
    // Checks types and limits before pxlib starts, then leaves a complete table without records
    // that the constructor can open.
    static void Create(const std::string& name, const std::string& path, const TFieldDefs& defs) {
        std::vector<ParadoxType> types;
        int recordSize = 0;
        for (const TFieldDef& def : defs) {
            types.push_back(ParadoxTypeOf(def));
            recordSize += types.back().length;
        }
        // pxlib keeps at least one record in each 16 KiB block.
        constexpr int kMaxRecordSize = 16 * 1024 - 6;
        // The limit is 16378 bytes: 64 text fields of 255 bytes take 16320 and pass, 65 take 16575
        // and raise.
        if (defs.Count() > 255 || recordSize > kMaxRecordSize)
            throw Error(fmt::format("Eine Paradox-Tabelle kann höchstens 255 Felder und {} Bytes "
                                    "je Datensatz haben; hier sind es {} Felder und {} Bytes. "
                                    "Exportieren Sie weniger Spalten oder wählen Sie dBase oder "
                                    "Text."_cp1252,
                                    kMaxRecordSize, defs.Count(), recordSize));
        std::vector<pxfield_t> fields;
        for (int i = 0; i < defs.Count(); ++i) {
            pxfield_t f{};
            // Only borrowed from defs; ParadoxFile::Create duplicates the name before pxlib keeps
            // it.
            f.px_fname = const_cast<char*>(defs[i].Name.c_str());
            f.px_ftype = types[static_cast<std::size_t>(i)].type;
            f.px_flen = types[static_cast<std::size_t>(i)].length;
            f.px_fdc = types[static_cast<std::size_t>(i)].decimals;
            fields.push_back(f);
        }
        ParadoxFile file(name, path);
        file.Create(fields);
        // Closing explicitly turns a failed write into an Error; the destructor ignores the result
        // of fclose.
        file.Close();
    }

    ParadoxBackend(const std::string& name, const std::string& path) : file_(name, path) {
        file_.Open();
        pxdoc_t* px = file_.px();
        int offset = 0;
        for (int i = 0; i < PX_get_num_fields(px); ++i) {
            const pxfield_t* f = PX_get_field(px, i);
            fields_.push_back(*f);
            names_.emplace_back(f->px_fname ? f->px_fname : "");
            // Fields lie in the record without gaps, so each offset is the sum of the lengths
            // before it: lengths 20, 4 and 8 give 0, 20 and 24.
            offsets_.push_back(offset);
            offset += f->px_flen;
        }
        record_.assign(static_cast<std::size_t>(PX_get_recordsize(px)), '\0');
    }

    std::vector<FieldInfo> Fields() const override {
        std::vector<FieldInfo> out;
        for (std::size_t i = 0; i < fields_.size(); ++i)
            out.push_back({names_[i], FieldTypeOf(fields_[i].px_ftype),
                           fields_[i].px_ftype == pxfAlpha ? fields_[i].px_flen : 0});
        return out;
    }

    // Zero bytes mean null in each field, so a field that is not set before Post stays empty.
    void Append() override { std::fill(record_.begin(), record_.end(), '\0'); }

    void Set(int index, const Variant& value) override {
        // at() rejects a bad index before the unchecked accesses below use it.
        const pxfield_t& f = fields_.at(static_cast<std::size_t>(index));
        char* data = record_.data() + offsets_[static_cast<std::size_t>(index)];
        // Also removes an earlier value of the same record and fills up text shorter than the
        // field.
        std::memset(data, 0, static_cast<std::size_t>(f.px_flen)); // null
        if (value.IsNull()) return;
        pxdoc_t* px = file_.px();
        const std::string& name = names_[static_cast<std::size_t>(index)];
        auto whole = [&](std::int64_t low, std::int64_t high) {
            // The lowest value of each width is the stored null.
            const std::int64_t v = value.AsInteger();
            if (v < low || v > high)
                throw Error(fmt::format("Der Wert {} passt nicht in das Feld {}.", v, name));
            return v;
        };
        switch (f.px_ftype) {
        case pxfAlpha:
        case pxfBytes: {
            const std::string text = value.AsString();
            // Text longer than the field is cut to its length without an error.
            std::memcpy(data, text.data(), std::min(text.size(), std::size_t(f.px_flen)));
            break;
        }
        case pxfShort:
            PX_put_data_short(px, data, 2, static_cast<short>(whole(-32767, 32767)));
            break;
        case pxfLong:
        case pxfAutoInc:
            PX_put_data_long(px, data, 4, static_cast<int>(whole(-2147483647, 2147483647)));
            break;
        case pxfNumber:
        case pxfCurrency:
            PX_put_data_double(px, data, 8, value.AsFloat());
            break;
        case pxfLogical:
            PX_put_data_byte(px, data, 1, value.AsBoolean() ? 1 : 0);
            break;
        case pxfDate:
            PX_put_data_long(px, data, 4, static_cast<int>(ParadoxDays(value.AsDateTime())));
            break;
        case pxfTime:
            PX_put_data_long(px, data, 4, static_cast<int>(MillisecondsOfDay(value.AsDateTime())));
            break;
        case pxfTimestamp: {
            const TDateTime dt = value.AsDateTime();
            // Milliseconds counted from day 0: 1 January 2000, 01:00 is 730120 * 86400000 +
            // 3600000 = 63082371600000. That exceeds 32 bits but is still exact in a double.
            PX_put_data_double(
                px, data, 8, double(ParadoxDays(dt)) * 86400000.0 + double(MillisecondsOfDay(dt)));
            break;
        }
        case pxfBCD: {
            // pxlib takes BCD values as text, so 12.5 with 2 decimals is passed as "12.50". The
            // way through a double limits the value to about 15 significant digits.
            std::string text = fmt::format("{:.{}f}", value.AsFloat(), f.px_fdc);
            PX_put_data_bcd(px, data, f.px_fdc, text.data());
            break;
        }
        // Memo, graphic and other blob fields end here, but only for a value; null has already
        // returned above.
        default:
            throw Error(fmt::format("Das Feld {} kann hier keine Werte aufnehmen.", name));
        }
    }

    void Post() override { file_.Put(record_.data()); }
    void Close() override { file_.Close(); }

private:
    ParadoxFile file_;
    std::vector<pxfield_t> fields_; // names are pxlib's; see names_
    std::vector<std::string> names_;
    std::vector<int> offsets_;
    std::vector<char> record_;
};

// --- dBase and text tables through the export writers ------------------------------

class WriterBackend : public TTable::Backend {
public:
    // Sets up an empty data set with the table's fields and touches no file, so CreateTable and
    // Open can each build their own instance.
    WriterBackend(std::string fileName, std::string path, TTableType type, const TFieldDefs& defs)
        : fileName_(std::move(fileName)), path_(std::move(path)), type_(type) {
        for (const TFieldDef& def : defs)
            records_.FieldDefs.Add(def.Name, def.DataType, def.Size, false);
        records_.Name = std::filesystem::path(fileName_).stem().string();
        records_.CreateDataSet();
    }

    // Writes the table file with the records held so far.
    void WriteFile() {
        // Runs once from CreateTable with no records, for the empty table, and again from Close
        // with all of them; fmCreate starts the file over each time.
        std::unique_ptr<TTarvexToCellFile> writer;
        if (type_ == ttASCII) {
            // Every value quoted: a decimal comma stays inside its value.
            auto text = std::make_unique<TTarvexToText>();
            text->Separator = ',';
            text->TextQualifier = '"';
            text->TextQualifying = tqAny;
            writer = std::move(text);
        } else {
            auto dbf = std::make_unique<TTarvexToDBF>();
            dbf->DBFVersion = type_ == ttFoxPro ? FoxPro : dBase3;
            writer = std::move(dbf);
        }
        writer->ColumnSource = csDataSet;
        // The writer only borrows the records; it is local and ends before they do.
        writer->DataSet = &records_;
        writer->AnimatedStatus = false;
        writer->Options = TTarvexOptions{};
        writer->FileName.clear();
        // The writer's run starts with the cancel flag cleared; the flag
        // belongs to the export that uses this table.
        const bool cancelled = ProcessCancelled();
        try {
            TFileStream file(path_, TFileStream::fmCreate);
            writer->ExportToStream(&file);
            file.Close();
        } catch (...) {
            SetProcessCancelled(cancelled);
            throw;
        }
        SetProcessCancelled(cancelled);
    }

    std::vector<FieldInfo> Fields() const override {
        std::vector<FieldInfo> out;
        for (int i = 0; i < records_.FieldCount(); ++i) {
            const TField& f = records_.Fields(i);
            out.push_back({f.FieldName(), f.DataType(), f.Size()});
        }
        return out;
    }
    void Append() override { records_.Append(); }
    void Set(int field, const Variant& value) override {
        TField& f = records_.Fields(field);
        if (value.IsNull())
            f.Clear();
        else
            f.SetAsVariant(value);
    }
    void Post() override { records_.Post(); }
    void Close() override {
        // A record appended but not posted is dropped, just as a Paradox record that never reached
        // Post is not written.
        if (records_.State() == dsInsert) records_.Cancel();
        WriteFile();
    }

private:
    std::string fileName_;
    std::string path_;
    TTableType type_;
    TClientDataSet records_;
};

} // namespace

// --- TTableField and TTable ----------------------------------------------------------

void TTableField::SetValue(const Variant& Value) {
    if (!table_->inRecord_) table_->Fail("Die Tabelle ist nicht im Einfügemodus"_cp1252);
    table_->backend_->Set(index_, Value);
}

// Defined here and not in the header because the unique_ptr members need the complete Backend and
// TAtomicFile.
TTable::TTable() = default;

TTable::~TTable() {
    // Without Close the table leaves no file; the earlier one stays as it was.
    backend_.reset();
}

void TTable::Fail(const std::string& message) const {
    throw Error(FileName() + ": " + message);
}

std::string TableFileName(const std::string& TableName, TTableType Type) {
    std::filesystem::path p(TableName);
    // Any extension counts, even one that does not fit the type: "KUNDEN" as ttDBase becomes
    // "KUNDEN.DBF", while "KUNDEN.DAT" stays.
    if (!p.has_extension()) {
        switch (Type) {
        case ttDBase:
        case ttFoxPro:
            p += ".DBF";
            break;
        case ttASCII:
            p += ".TXT";
            break;
        default:
            p += ".DB";
            break;
        }
    }
    return p.string();
}

std::string TTable::FileName() const {
    return TableFileName(TableName, TableType);
}

void TTable::CreateTable() {
    if (Active()) Fail("Die Tabelle ist geöffnet"_cp1252);
    if (FieldDefs.Count() == 0)
        Fail("Für die Tabelle sind keine Felddefinitionen vorhanden"_cp1252);
    const std::string name = FileName();
    // Held locally until the empty table is complete; an error on the way leaves work_ and
    // created_ as they were.
    auto work = std::make_unique<TAtomicFile>(name);
    if (!work->Open()) FileError("erstellt", name, errno);
    work->ReleaseFd();
    if (IsParadox(TableType)) {
        ParadoxBackend::Create(name, work->TempName(), FieldDefs);
    } else {
        WriterBackend(name, work->TempName(), TableType, FieldDefs).WriteFile();
    }
    work_ = std::move(work);
    created_ = true;
}

void TTable::Open() {
    if (Active()) return;
    const std::string name = FileName();
    if (!IsParadox(TableType) && !created_)
        Fail("An eine bestehende dBase- oder Texttabelle kann nicht angefügt werden"_cp1252);
    if (!work_) {
        // Appending works on a copy; the table itself changes at Close only.
        auto work = std::make_unique<TAtomicFile>(name);
        if (!work->OpenCopy()) FileError("geöffnet"_cp1252, name, errno);
        work->ReleaseFd();
        work_ = std::move(work);
    }
    if (IsParadox(TableType))
        backend_ = std::make_unique<ParadoxBackend>(name, work_->TempName());
    else
        backend_ = std::make_unique<WriterBackend>(name, work_->TempName(), TableType, FieldDefs);
    fields_.clear();
    // Numbers the fields in the backend's order, because SetValue passes this index straight to
    // Backend::Set.
    int i = 0;
    for (auto& info : backend_->Fields())
        fields_.push_back(std::unique_ptr<TTableField>(
            new TTableField(*this, i++, std::move(info.name), info.type, info.size)));
}

void TTable::Close() {
    // A table that was created but not opened has no backend, so Close does nothing and its
    // temporary file is not committed.
    if (!backend_) return;
    inRecord_ = false;
    // Taken out first so that the table already counts as closed if finishing the file raises.
    auto backend = std::move(backend_);
    // Ends all TTableField pointers and references handed out since Open.
    fields_.clear();
    // Must come before Commit: only now do the cached pages or collected records reach the
    // temporary file.
    backend->Close();
    backend.reset();
    auto work = std::move(work_);
    if (!work->Commit(work->TargetMode())) FileError("ersetzt", FileName(), errno);
}

TTableField* TTable::FindField(std::string_view Name) const {
    for (const auto& f : fields_)
        if (SameText(f->FieldName(), Name)) return f.get();
    return nullptr;
}

TTableField& TTable::FieldByName(std::string_view Name) const {
    if (TTableField* f = FindField(Name)) return *f;
    Fail(fmt::format("Feld '{}' nicht gefunden", Name));
}

void TTable::Append() {
    if (!Active()) Fail("Operation bei geschlossener Tabelle nicht möglich"_cp1252);
    backend_->Append();
    inRecord_ = true;
}

void TTable::Post() {
    if (!inRecord_) Fail("Die Tabelle ist nicht im Einfügemodus"_cp1252);
    backend_->Post();
    // Reached only after success; when the backend raises, the record stays open for SetValue and
    // another Post.
    inRecord_ = false;
}

} // namespace velquin
