/*
 * Makes up shop records, loads them into a result table and times the export formats on it. A
 * value depends only on its record number and column, so CSV lines, table and single fields agree
 * and every run sees the same data. The runner parses the command line, builds one table large
 * enough for every chosen format, then exports the formats in turn from it. The process-wide
 * counters for memory and processor time are read around these steps, so their order decides what
 * the figures mean.
 */
#include "common/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velquin::bench {

namespace {
// Windows-1252 bytes. Some literals are split because a hex escape takes in every hex digit that
// follows: without the break, the "de" after \xF6 or the "f" after \xE4 would become part of the
// escape.
const char* const kNames[] = {"M\xFCller",
                              "Schr\xF6"
                              "der",
                              "Wei\xDF",
                              "Becker",
                              "Hoffmann",
                              "Sch\xE4"
                              "fer",
                              "Koch",
                              "Bauer"};
const char* const kCities[] = {"K\xF6ln", "M\xFCnchen",  "D\xFCsseldorf", "Berlin",
                               "Hamburg", "N\xFCrnberg", "Stuttgart",     "Leipzig"};
const char* const kArticles[] = {"Kaffeem\xFChle", "Teekanne", "B\xFCgeleisen",
                                 "Wasserkocher",   "Toaster",  "K\xFChlschrank",
                                 "Staubsauger",    "Mixer"};

// Mixes the record number differently per column so that the columns do not repeat in step. Record
// 1234 gets id 101234, price 239,34, quantity 11 and date 03.11.2022.
std::string Field(std::int64_t i, int column) {
    switch (column) {
    case 0:
        return std::to_string(100000 + i);
    case 1:
        return kNames[i % 8];
    case 2:
        return kCities[(i / 8) % 8];
    case 3:
        return kArticles[(i / 3) % 8];
    case 4:
        // The decimal comma is also the CSV separator, so a writer that quotes only where needed
        // has to quote this column.
        return fmt::format("{},{:02d}", 5 + i % 500, i % 100);
    case 5:
        return std::to_string(1 + i % 12);
    case 6:
        // Days stop at 28, so each date exists in every month, February included.
        return fmt::format("{:02d}.{:02d}.20{:02d}", 1 + i % 28, 1 + i % 12, 20 + i % 7);
    default:
        // Every fifth note is empty; the others hold quotes, which exercises the escaping of the
        // writers and the reader.
        return i % 5 == 0 ? "" : "Lieferung \"express\"";
    }
}
} // namespace

std::string ShopField(std::int64_t i, int column) {
    return Field(i, column);
}

std::string ShopLine(std::int64_t i) {
    std::string line = "\"";
    for (int c = 0; c < 8; ++c) {
        // Closes the previous value and opens the next; the outermost quotes are added before and
        // after the loop. Quotes inside a note are not doubled.
        if (c > 0) line += "\",\"";
        line += Field(i, c);
    }
    return line + "\"";
}

void FillShopTable(TResultTable& table, int rows) {
    table.DefineFields(8);
    table.ClientDataSet.CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        table.ClientDataSet.Append();
        for (int c = 0; c < 8; ++c)
            table.ClientDataSet.Fields(c).SetAsString(Field(i, c));
        table.ClientDataSet.Post();
    }
    table.WidenFields();
}

// Counts only the values' own bytes, without separators or quotes. It moves the table's cursor and
// leaves it at the end.
std::uint64_t TableDataBytes(TClientDataSet& table) {
    std::uint64_t bytes = 0;
    for (table.First(); !table.Eof(); table.Next())
        for (int c = 0; c < table.FieldCount(); ++c)
            bytes += table.Fields(c).RawText().size();
    return bytes;
}

double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB. It is a high-water mark, so it never falls when memory is
    // freed.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int RunExportBench(int argc, char** argv, const std::vector<BenchFormat>& formats,
                   const std::function<void(TExportComponents&)>& configure) {
    std::vector<BenchFormat> chosen;
    // 0 means no count was given, and each format then uses its DefaultRows.
    int rows = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Format names are tried before numbers. An empty argument would pass the all-digits test,
        // hence the extra check that sends it to the usage message instead of std::stoi.
        const auto known = std::find_if(formats.begin(), formats.end(),
                                        [&](const BenchFormat& f) { return arg == f.Key; });
        if (known != formats.end())
            chosen.push_back(*known);
        else if (std::all_of(arg.begin(), arg.end(), ::isdigit) && !arg.empty())
            rows = std::stoi(arg);
        else {
            std::string usage;
            for (const auto& f : formats)
                usage += std::string(usage.empty() ? "" : "|") + f.Key;
            std::fprintf(stderr, "usage: %s [%s]... [rows]\n", argv[0], usage.c_str());
            return 2;
        }
    }
    if (chosen.empty()) chosen = formats;
    // The table is built once, for the largest demand: html (1,000,000) with pdf (100,000) gives
    // 1,000,000 rows, of which pdf exports the first 100,000.
    int tableRows = rows;
    for (const auto& f : chosen)
        tableRows = std::max(tableRows, rows ? rows : f.DefaultRows);

    // The process id keeps benchmarks running at the same time out of each other's folders.
    const auto dir =
        std::filesystem::temp_directory_path() / ("velquin-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The relative "export" folder used below depends on this working directory.
    std::filesystem::current_path(dir);
    TResultTable table;
    FillShopTable(table, tableRows);
    // Baseline for the memory figures. As the peak never falls, a later format's figure also
    // includes what earlier formats reached.
    const double afterLoad = PeakMemoryMiB();
    std::printf("table: %d records, peak %.0f MiB after the load\n", tableRows, afterLoad);

    TExportComponents components(table);
    if (configure) configure(components);
    int failed = 0;
    for (const auto& f : chosen) {
        const int index = ExportFormatIndex(f.Key);
        const int exported = rows ? rows : f.DefaultRows;
        // A format with fewer records by default exports the first ones only.
        TTarvexBaseComponent& component = components[index];
        component.Options.Exclude(soShowMessage);
        // Ends the export through its abort flag at the wanted record, which is why a cancelled
        // state can still be a success below.
        component.OnProgress = [exported](TTarvexCustomBaseComponent&, int cur, int, bool& abort) {
            if (cur >= exported) abort = true;
        };
        std::filesystem::create_directory("export");
        const double cpuBefore = CpuSeconds();
        Stopwatch watch;
        RunExport(components, table, index);
        const double seconds = watch.Seconds();
        const double cpu = CpuSeconds() - cpuBefore;
        // Sizes are summed and the folder removed only after both clocks were read, so neither
        // counts as export time. An export may leave several files.
        std::uintmax_t bytes = 0;
        for (const auto& file : std::filesystem::directory_iterator("export"))
            bytes += file.file_size();
        std::filesystem::remove_all("export");
        // Being cancelled is the expected end only if the table holds more records than this
        // format was to export.
        const bool done = component.ExportState == xsDone ||
                          (component.ExportState == xsCancelled && exported < tableRows);
        failed += !done;
        std::printf("%s: %d records, %.2f s = %.0f rows/s, %.1f MB/s output; processor %.2f s "
                    "= %.1f MB/s; memory beyond the table %.0f MiB%s\n",
                    ExportFormatTable()[static_cast<size_t>(index)].EntryText, exported, seconds,
                    exported / seconds, bytes / seconds / 1e6, cpu, bytes / cpu / 1e6,
                    PeakMemoryMiB() - afterLoad, done ? "" : " (FAILED)");
        std::fflush(stdout);
    }
    // Step out first, so that the process does not remain in a deleted working directory.
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}

} // namespace velquin::bench
