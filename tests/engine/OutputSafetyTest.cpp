// What every writer leaves behind when a run is cancelled, fails, runs out of
// space or meets a limit: the earlier file byte for byte and no temporary file.

#include "export/engine/Tarvex2CLP.h"
#include "export/engine/Tarvex2TXT.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2CSV.h"
#include "export/formats/Tarvex2DBF.h"
#include "export/formats/Tarvex2DIF.h"
#include "export/formats/Tarvex2HTML.h"
#include "export/formats/Tarvex2JSON.h"
#include "export/formats/Tarvex2LDIF.h"
#include "export/formats/Tarvex2PDF.h"
#include "export/formats/Tarvex2RTF.h"
#include "export/formats/Tarvex2SPSS.h"
#include "export/formats/Tarvex2SQL.h"
#include "export/formats/Tarvex2SYLK.h"
#include "export/formats/Tarvex2WKS.h"
#include "export/formats/Tarvex2XLS.h"
#include "export/formats/Tarvex2XLSX.h"
#include "export/formats/Tarvex2XML.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace velquin;
using namespace velquin::test;
namespace fs = std::filesystem;

namespace {

// One row of the writer table. `name` labels failure messages, and `make` builds a new writer on
// each call, so a run never starts with options or columns that an earlier run left behind.
struct Writer {
    const char* name;
    const char* file; // the target in the export folder
    std::function<std::unique_ptr<TTarvexBaseComponent>()> make;
};

// Turns a writer class and an optional setup step into a factory. The setup is captured by value
// because the factory is stored and called long after Make has returned. Without an argument the
// std::function is empty and tests false, so the writer keeps its defaults.
template <class T>
std::function<std::unique_ptr<TTarvexBaseComponent>()>
Make(std::function<void(T&)> setup = nullptr) {
    return [setup] {
        auto w = std::make_unique<T>();
        if (setup) setup(*w);
        return std::unique_ptr<TTarvexBaseComponent>(std::move(w));
    };
}

// The table type is copied into the lambda, which outlives this call.
std::function<std::unique_ptr<TTarvexBaseComponent>()> Table(TTableType type) {
    return Make<TTarvexToBDE>([type](TTarvexToBDE& w) { w.TableType = type; });
}

// Every writer that produces a file, the XML one with its style sheet.
const std::vector<Writer>& Writers() {
    // Built once, on the first call, so references to the list and its elements stay valid for the
    // whole test program. The text writer has to stay first, because the test on parts takes it
    // with front(). Two pairs of entries share a file name, Export.TXT and Export.DBF, which does
    // no harm as each run has a folder of its own.
    static const std::vector<Writer> writers = {
        {"text", "Export.TXT", Make<TTarvexToText>()},
        {"html", "Export.HTM", Make<TTarvexToHTML>()},
        {"xls", "Export.XLS", Make<TTarvexToXLS>()},
        {"sylk", "Export.SLK", Make<TTarvexToSYLK>()},
        {"dif", "Export.DIF", Make<TTarvexToDIF>()},
        {"lotus", "Export.WK1", Make<TTarvexToWKS>()},
        {"quattro", "Export.WQ1", Make<TTarvexToQuattro>()},
        {"sql", "Export.SQL", Make<TTarvexToSQL>()},
        {"xml", "Export.XML", Make<TTarvexToXML>([](TTarvexToXML& w) { w.GenerateXSL = true; })},
        {"rtf", "Export.RTF", Make<TTarvexToRTF>()},
        {"spss", "Export.SAV", Make<TTarvexToSPSS>()},
        {"pdf", "Export.PDF", Make<TTarvexToPDF>()},
        {"ldif", "Export.LDF", Make<TTarvexToLDIF>()},
        {"dbase", "Export.DBF", Make<TTarvexToDBF>()},
        {"paradox table", "Export.DB", Table(ttParadox)},
        {"dbase table", "Export.DBF", Table(ttDBase)},
        {"text table", "Export.TXT", Table(ttASCII)},
        {"xlsx", "Export.XLSX", Make<TTarvexToXLSX>()},
        {"csv", "Export.CSV", Make<TTarvexToCSV>()},
        {"json", "Export.JSON", Make<TTarvexToJSON>()},
    };
    return writers;
}

// kFailAt has to lie below kRecords: the stop should hit a run that has already handled records
// and still has some to go, and StopAt ignores a report in which current equals total.
constexpr int kRecords = 50;
constexpr int kFailAt = 30;
// Stands in for a file of an earlier export. It need not be valid in the writer's format, since
// the tests that use it expect it to be replaced or left alone, not read.
const std::string kEarlier = "EARLIER FILE\r\n";

// Starting at 100000 keeps the number at six digits, so a value has 14 characters (6 + 6 + 2)
// whatever the record. A tab-separated line is then 3 * 14 + 2 tabs + CRLF = 46 bytes, which the
// size check on the last part relies on.
std::vector<std::vector<std::string>> Rows(int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < count; ++i) {
        const std::string v = "value " + std::to_string(100000 + i) + "xx";
        rows.push_back({v, v, v});
    }
    return rows;
}

// The names in a folder, dot files (temporary files) included.
std::set<std::string> Names(const fs::path& dir) {
    // directory_iterator leaves out "." and ".." but returns other dot names, so a leftover
    // temporary file shows up. The set makes comparisons independent of the order in which the
    // folder is read.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer over a fresh table in a fresh folder.
struct WriterRun {
    // The order of the members matters. The writer holds pointers into `source` and is declared
    // after it, so it is destroyed first; `target` is built from `dir`, which therefore has to be
    // initialised earlier.
    FakeDesktop desktop;
    TempDir dir;
    GridTable source;
    std::unique_ptr<TTarvexBaseComponent> writer;
    std::string target;

    // The table always has three fields. A test that needs another number of fields has to set up
    // its objects itself, as the limit test does.
    WriterRun(const Writer& w, int records = kRecords) : writer(w.make()), target(dir / w.file) {
        FillResultTable(source.Table, 3, Rows(records));
        writer->SetDBGrid(&source.Grid);
        writer->DataSet = &source.Table;
        writer->AnimatedStatus = false;
        writer->FileName = target;
    }
    // At record `at` the progress handler cancels or throws.
    void StopAt(int at, bool cancel) {
        // Both parameters are captured by value, as the handler runs during Execute, after StopAt
        // has returned.
        writer->OnProgress = [at, cancel](TTarvexCustomBaseComponent&, int current, int total,
                                          bool& abort) {
            // A report with current equal to total is let through, so a stop takes effect only
            // before the end of the records. For instance, `at` = 50 with 50 records would never
            // stop the run.
            if (current != at || current == total) return;
            if (cancel)
                abort = true;
            else
                throw Error("Fehler beim Lesen des Datensatzes");
        };
    }
};

// Runs each writer twice, once with the abort flag set and once with an exception from the
// progress handler. Execute is called without a try block, so it has to catch the error itself and
// report it through ExportState. Comparing the complete set of names also rules out a temporary
// file and a side file such as the style sheet.
TEST(OutputSafety, CancelOrErrorAtARecordLeavesTheEarlierFileAndNoTemporaryFile) {
    for (const auto& w : Writers()) {
        for (const bool cancel : {true, false}) {
            WriterRun r(w);
            // Written before the run, so that there is something to lose if the writer touched the
            // target too early.
            WriteFile(r.target, kEarlier);
            r.StopAt(kFailAt, cancel);
            r.writer->Execute();
            const std::string what = std::string(w.name) + (cancel ? " cancelled" : " failed");
            EXPECT_EQ(r.writer->ExportState, cancel ? xsCancelled : xsFailed) << what;
            EXPECT_EQ(ReadFile(r.target), kEarlier) << what;
            EXPECT_EQ(Names(r.dir.path()), std::set<std::string>{w.file}) << what;
        }
    }
}

// The link is to be replaced by a regular file while the file it points to keeps its content.
TEST(OutputSafety, ACompleteRunReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    for (const auto& w : Writers()) {
        WriterRun r(w);
        WriteFile(r.dir / "other.bin", "OTHER");
        // The link's relative target is resolved against the folder that holds the link, so it
        // points to the other.bin written just before.
        fs::create_symlink("other.bin", r.target);
        r.writer->Execute();
        EXPECT_EQ(r.writer->ExportState, xsDone) << w.name;
        EXPECT_EQ(ReadFile(r.dir / "other.bin"), "OTHER") << w.name;
        // symlink_status looks at the link itself. fs::status would follow it and report a regular
        // file even if the link were still there.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(r.target))) << w.name;
        EXPECT_GT(fs::file_size(r.target), 0u) << w.name;
        // Looks for dot names instead of comparing the whole set, because a complete run may put
        // further files beside the target, such as the XML style sheet.
        for (const auto& name : Names(r.dir.path()))
            EXPECT_NE(name.front(), '.') << w.name << ": " << name;
    }
}

// The file system refuses to let the file grow past a few hundred bytes, as a
// full disk does.
class SmallFileLimit {
public:
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, which the writer can report. The signal has
    // to be ignored before the limit is lowered, so that no write meets the limit while the
    // default action is still in force.
    explicit SmallFileLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        // Lowers just the soft limit. The hard limit stays as it was, so the destructor can raise
        // the soft one again without special rights.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFileLimit() {
        // Undoes the constructor's steps in reverse: the limit goes back first, while the signal
        // is still ignored, and the handler after it.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly while another object
    // still needs them.
    SmallFileLimit(const SmallFileLimit&) = delete;
    SmallFileLimit& operator=(const SmallFileLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

// Unlike a stop from the progress handler, the failure here comes from the file system in the
// middle of writing, and has to end in the same state: xsFailed, the earlier file intact and
// nothing beside it.
TEST(OutputSafety, AWriteErrorLeavesTheEarlierFileAndNoTemporaryFile) {
    for (const auto& w : Writers()) {
        WriterRun r(w);
        WriteFile(r.target, kEarlier);
        {
            // The values alone make 50 * 42 = 2100 bytes as plain text, well over 600. The limit
            // holds for the whole process, so the block ends it before the checks run and the test
            // program writes any report of its own.
            SmallFileLimit limit(600);
            r.writer->Execute();
        }
        EXPECT_EQ(r.writer->ExportState, xsFailed) << w.name;
        EXPECT_EQ(ReadFile(r.target), kEarlier) << w.name;
        EXPECT_EQ(Names(r.dir.path()), std::set<std::string>{w.file}) << w.name;
    }
}

// A real full file system where the process may mount one (as root).
TEST(OutputSafety, AFullFileSystemLeavesTheEarlierFile) {
    // Declared before `unmount` and so destroyed after it: the file system is unmounted first, and
    // then the folder that held the mount point can be removed.
    TempDir outer;
    const fs::path small = outer.path() / "small";
    fs::create_directory(small);
    // GTEST_SKIP returns from the test here, before `unmount` exists, so nothing is unmounted that
    // was not mounted.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounts in its destructor, so that this also happens when a check throws or leaves the test
    // early.
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount(p.c_str()); }
    } unmount{small};
    for (const auto& w : Writers()) {
        // A compressed workbook needs more records to overflow the 64k.
        WriterRun r(w, std::string(w.name) == "xlsx" ? 30000 : 3000);
        // Moves the run from its own temporary folder to the small file system. The writer's
        // FileName and `target` have to change together, or the checks would look at a different
        // file. As text, 3000 records of 46 bytes are 138000 bytes, about twice the 65536
        // available.
        r.target = (small / w.file).string();
        r.writer->FileName = r.target;
        WriteFile(r.target, kEarlier);
        r.writer->Execute();
        EXPECT_EQ(r.writer->ExportState, xsFailed) << w.name;
        EXPECT_EQ(ReadFile(r.target), kEarlier) << w.name;
        EXPECT_EQ(Names(small), std::set<std::string>{w.file}) << w.name;
        // The file system is shared by the whole loop. A file left here would appear in the next
        // writer's set of names and take up some of its space.
        fs::remove(r.target);
    }
}

// A run that writes several files counts as one unit: parts that are already complete must not
// appear under their final names if a later part fails.
TEST(OutputSafety, PartsOfARunArePutInPlaceTogetherOrNotAtAll) {
    const Writer& text = Writers().front();
    // Export002.TXT is missing on purpose. Comparing the names with this set shows both that the
    // earlier files are still there and that no third part has appeared.
    const std::set<std::string> earlier = {"Export.TXT", "Export001.TXT"};
    for (const bool cancel : {true, false}) {
        WriterRun r(text);
        r.writer->RowsPerFile = 20; // parts of 20, 20 and 10 records
        WriteFile(r.dir / "Export.TXT", kEarlier);
        WriteFile(r.dir / "Export001.TXT", kEarlier);
        // Record 45 falls in the third part (41 to 50), so two complete parts are waiting when the
        // run stops.
        r.StopAt(45, cancel);
        r.writer->Execute();
        EXPECT_EQ(Names(r.dir.path()), earlier) << cancel;
        EXPECT_EQ(ReadFile(r.dir / "Export.TXT"), kEarlier);
        EXPECT_EQ(ReadFile(r.dir / "Export001.TXT"), kEarlier);
    }
    WriterRun r(text);
    r.writer->RowsPerFile = 20;
    r.writer->Execute();
    EXPECT_EQ(Names(r.dir.path()),
              (std::set<std::string>{"Export.TXT", "Export001.TXT", "Export002.TXT"}));
    // The last part holds the ten records left over, at 46 bytes a line: three values of 14
    // characters, two tabs and CRLF.
    EXPECT_EQ(ReadFile(r.dir / "Export002.TXT").size(), 10u * 46u);
}

// Every writer that writes parts, stopped in its second part: the earlier
// parts stay as they were and no part of the run is left.
TEST(OutputSafety, AWriterStoppedInItsSecondPartLeavesTheEarlierParts) {
    int splitting = 0;
    for (const auto& w : Writers()) {
        // The temporary writer lives until the end of this condition, so the cast serves just as a
        // yes or no and its pointer must not be kept.
        if (!dynamic_cast<TTarvexToCellFile*>(w.make().get())) continue; // tables have no parts
        ++splitting;
        // Takes the name from the writer's own numbering, for instance Export001.TXT for
        // Export.TXT, so the test follows if the numbering changes.
        const std::string second = fs::path(TTarvexToCellFile::PartFileName(w.file, 1)).string();
        for (const bool cancel : {true, false}) {
            const std::string what = std::string(w.name) + (cancel ? " cancelled" : " failed");
            WriterRun r(w);
            r.writer->RowsPerFile = 20; // parts of 20, 20 and 10 records
            WriteFile(r.target, kEarlier);
            WriteFile(r.dir / second, kEarlier);
            // Record 25 is the fifth of the second part (21 to 40), so the first part is complete
            // and the second has been started.
            r.StopAt(25, cancel);
            r.writer->Execute();
            EXPECT_EQ(r.writer->ExportState, cancel ? xsCancelled : xsFailed) << what;
            EXPECT_EQ(Names(r.dir.path()), (std::set<std::string>{w.file, second})) << what;
            EXPECT_EQ(ReadFile(r.target), kEarlier) << what;
            EXPECT_EQ(ReadFile(r.dir / second), kEarlier) << what;
        }
        // Run to its end, the writer writes the three parts.
        WriterRun r(w);
        r.writer->RowsPerFile = 20;
        r.writer->Execute();
        EXPECT_EQ(r.writer->ExportState, xsDone) << w.name;
        // 50 records at 20 a file give the parts 0, 1 and 2. The numbered names are looked up one
        // by one because further files, such as a style sheet, may be present.
        const std::set<std::string> names = Names(r.dir.path());
        for (int part = 1; part <= 2; ++part)
            EXPECT_TRUE(names.contains(
                fs::path(TTarvexToCellFile::PartFileName(w.file, part)).string()))
                << w.name << " part " << part;
    }
    // Guards against a loop that passes because the cast skipped too much: of the 20 entries, the
    // three made by Table drop out and 17 remain. A new writer that splits its output does not
    // break this lower bound.
    EXPECT_GE(splitting, 17);
}

// Merging has to work from the earlier content without changing the file in place, so that a
// stopped run can leave it byte for byte as it was.
TEST(OutputSafety, MergingKeepsTheEarlierFileUntilTheRunIsComplete) {
    struct Case {
        const char* name;
        const char* file;
        std::function<std::unique_ptr<TTarvexBaseComponent>()> make;
    };
    const Case cases[] = {
        {"text", "Export.TXT", Make<TTarvexToText>()},
        {"sql", "Export.SQL", Make<TTarvexToSQL>()},
        {"paradox table", "Export.DB", Table(ttParadox)},
    };
    for (const auto& c : cases) {
        // The earlier file: a first complete run.
        WriterRun first(Writer{c.name, c.file, c.make}, 5);
        // The earlier file comes from a real run of 5 records, because a merge into a Paradox
        // table needs a valid table to start from; the fixed text used elsewhere would not do.
        first.writer->Execute();
        // Stops the test if this run fails, as the comparisons below would otherwise be made
        // against a missing or partial file.
        ASSERT_EQ(first.writer->ExportState, xsDone) << c.name;
        const std::string earlier = ReadFile(first.target);
        for (const bool cancel : {true, false}) {
            WriterRun r(Writer{c.name, c.file, c.make});
            WriteFile(r.target, earlier);
            r.writer->Options.Include(soMergeData);
            r.StopAt(kFailAt, cancel);
            r.writer->Execute();
            EXPECT_EQ(ReadFile(r.target), earlier) << c.name << cancel;
            EXPECT_EQ(Names(r.dir.path()), std::set<std::string>{c.file}) << c.name << cancel;
        }
        WriterRun r(Writer{c.name, c.file, c.make});
        WriteFile(r.target, earlier);
        r.writer->Options.Include(soMergeData);
        r.writer->Execute();
        EXPECT_EQ(r.writer->ExportState, xsDone) << c.name;
        // Growth is the check that fits the three formats alike. For text the test can ask for
        // more: the old bytes have to stand unchanged at the start, with the new ones after them.
        EXPECT_GT(ReadFile(r.target).size(), earlier.size()) << c.name;
        if (std::string(c.name) == "text") {
            EXPECT_EQ(ReadFile(r.target).substr(0, earlier.size()), earlier);
        }

        // A symbolic link is never merged into.
        WriterRun linked(Writer{c.name, c.file, c.make});
        WriteFile(linked.dir / "other.bin", earlier);
        fs::create_symlink("other.bin", linked.target);
        linked.writer->Options.Include(soMergeData);
        linked.writer->Execute();
        // With a link as the target, the merge has to fail with a message that names the link. A
        // plain export, by contrast, replaces the link.
        EXPECT_EQ(linked.writer->ExportState, xsFailed) << c.name;
        EXPECT_NE(linked.desktop.Boxes().back().text.find("symbolische Verknüpfung"_cp1252),
                  std::string::npos)
            << linked.desktop.Boxes().back().text;
        EXPECT_EQ(ReadFile(linked.dir / "other.bin"), earlier) << c.name;
    }
}

// The clipboard writer has a FileName too, but a file that already exists under it is not its
// output and must survive a complete run as well as a cancelled one. The last check covers both
// cases: the clipboard is filled after a complete run and still empty after a cancelled one.
TEST(OutputSafety, TheClipboardLeavesAFileOfItsNameAsItWas) {
    for (const bool cancel : {false, true}) {
        WriterRun r(Writer{"clipboard", "Export.TXT", Make<TTarvexToClipboard>()});
        WriteFile(r.target, kEarlier);
        if (cancel) r.StopAt(kFailAt, true);
        r.writer->Execute();
        EXPECT_EQ(ReadFile(r.target), kEarlier);
        EXPECT_EQ(Names(r.dir.path()), std::set<std::string>{"Export.TXT"});
        EXPECT_EQ(r.desktop.ClipboardText().empty(), cancel);
    }
}

// A table a format cannot hold is refused before any file exists.
TEST(OutputSafety, LimitsAreCheckedBeforeAnythingIsCreated) {
    // `fields`, `records` and `layout` together decide how many rows and columns the export would
    // need, and `message` is a part of the text expected in the message box.
    struct Case {
        const char* name;
        const char* file;
        std::function<std::unique_ptr<TTarvexBaseComponent>()> make;
        int fields, records;
        TTarvexLayout layout;
        const char* message;
    };
    // The sizes sit just over the limits in most cases. elColumnar needs a column per field,
    // elReversedColumnar a column per record (300), and elTabularForm a row per field of each
    // record: 200 * 328 = 65600 against 65536, where 327 records would fit with 65400. Likewise 10
    // * 820 = 8200 exceeds 8192, while 819 records need 8190. The two layout cases are refused
    // because of the layout, however small the table.
    const Case cases[] = {
        {"xls columns", "Export.XLS", Make<TTarvexToXLS>(), 257, 1, elColumnar,
         "Eine Excel-Datei fasst höchstens 256 Spalten, dieser Export braucht 257. Exportieren Sie weniger Spalten"_cp1252},
        {"xls rows", "Export.XLS", Make<TTarvexToXLS>(), 200, 328, elTabularForm,
         "Eine Excel-Datei fasst höchstens 65536 Zeilen, dieser Export braucht 65600. Mit RowsPerFile"_cp1252},
        {"xls reversed", "Export.XLS", Make<TTarvexToXLS>(), 1, 300, elReversedColumnar,
         "höchstens 256 Spalten, dieser Export braucht 300."_cp1252},
        {"xlsx columns", "Export.XLSX", Make<TTarvexToXLSX>(), 16385, 1, elColumnar,
         "Eine Excel-2007-Datei fasst höchstens 16384 Spalten, dieser Export braucht 16385."_cp1252},
        {"lotus rows", "Export.WK1", Make<TTarvexToWKS>(), 10, 820, elTabularForm,
         "Eine Lotus-1-2-3-Datei fasst höchstens 8192 Zeilen, dieser Export braucht 8200."_cp1252},
        {"lotus columns", "Export.WK1", Make<TTarvexToWKS>(), 300, 1, elColumnar,
         "Eine Lotus-1-2-3-Datei fasst höchstens 256 Spalten"_cp1252},
        {"quattro rows", "Export.WQ1", Make<TTarvexToQuattro>(), 10, 820, elTabularForm,
         "Eine Quattro-Pro-Datei fasst höchstens 8192 Zeilen"_cp1252},
        {"quattro columns", "Export.WQ1", Make<TTarvexToQuattro>(), 257, 1, elColumnar,
         "Eine Quattro-Pro-Datei fasst höchstens 256 Spalten"_cp1252},
        {"dbase fields", "Export.DBF", Make<TTarvexToDBF>(), 256, 1, elColumnar,
         "Eine dBase-Tabelle kann höchstens 255 Felder haben; der Export hat 256 Spalten. Exportieren Sie weniger"_cp1252},
        {"dbase layout", "Export.DBF", Make<TTarvexToDBF>(), 2, 1, elTabularForm,
         "nur im Layout elColumnar"},
        {"spss layout", "Export.SAV", Make<TTarvexToSPSS>(), 2, 1, elReversedColumnar,
         "Eine SPSS-Datei kann nur im Layout elColumnar"},
        {"paradox fields", "Export.DB", Table(ttParadox), 256, 1, elColumnar,
         "Eine Paradox-Tabelle kann höchstens 255 Felder"_cp1252},
    };
    for (const auto& c : cases) {
        FakeDesktop desktop;
        TempDir dir;
        GridTable source;
        // One value per record is enough even for 16385 fields, since the limits depend on the
        // counts and not on the content.
        std::vector<std::vector<std::string>> rows(static_cast<size_t>(c.records),
                                                   std::vector<std::string>{"x"});
        FillResultTable(source.Table, c.fields, rows);
        auto writer = c.make();
        writer->SetDBGrid(&source.Grid);
        writer->DataSet = &source.Table;
        writer->AnimatedStatus = false;
        writer->Layout = c.layout;
        writer->FileName = dir / c.file;
        writer->Execute();
        EXPECT_EQ(writer->ExportState, xsFailed) << c.name;
        // back() on an empty list is undefined, so the test stops here if no box was shown.
        ASSERT_FALSE(desktop.Boxes().empty()) << c.name;
        EXPECT_NE(desktop.Boxes().back().text.find(c.message), std::string::npos)
            << c.name << ": " << desktop.Boxes().back().text;
        // No earlier file is written in this test, so an empty folder proves that neither the
        // target nor a temporary file was created.
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.name;
    }
}

} // namespace
