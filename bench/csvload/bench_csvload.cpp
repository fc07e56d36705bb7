// Speed and memory of loading a gateway result file into the result table.
// Usage: bench_csvload [lines]

#include "common/BenchSupport.h"
#include "csvimport/PgCSV.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velquin;

namespace {

// Writes `lines` shop records in the gateway's line format; returns the file's size.
std::uint64_t WriteShopFile(const std::string& path, long lines) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::uint64_t bytes = 0;
    for (long i = 0; i < lines; ++i) {
        const std::string line = bench::ShopLine(i) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        bytes += line.size();
    }
    std::fclose(f);
    return bytes;
}

// The same records as RFC 4180 writers put them: values quoted only where
// they hold the separator or a quote, quotes doubled; UTF-8 text when asked.
std::uint64_t WriteRfc4180File(const std::string& path, long lines, bool utf8) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::uint64_t bytes = 0;
    for (long i = 0; i < lines; ++i) {
        std::string line;
        for (int c = 0; c < 8; ++c) {
            std::string value = bench::ShopField(i, c);
            if (utf8) value = Cp1252ToUtf8(value);
            if (c > 0) line += ',';
            if (value.find_first_of(",\"") == std::string::npos) {
                line += value;
                continue;
            }
            line += '"';
            for (const char ch : value)
                line += ch == '"' ? "\"\"" : std::string(1, ch);
            line += '"';
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        bytes += line.size();
    }
    std::fclose(f);
    return bytes;
}

// Load time of a file of 8 columns in the dialect, as the converter loads it.
double LoadSeconds(const std::string& path, const TCsvDialect& dialect, long lines) {
    TResultTable table;
    table.DefineFields(8);
    TPgCSV csv;
    csv.Dataset = &table.ClientDataSet;
    csv.CSVFile = path;
    csv.CSVMap = table.ColumnMap();
    csv.Dialect = dialect;
    table.ClientDataSet.CreateDataSet();
    const bench::Stopwatch watch;
    csv.CSVToDataset();
    const double seconds = watch.Seconds();
    table.ClientDataSet.Open();
    if (table.ClientDataSet.RecordCount() != lines) throw std::runtime_error("load incomplete");
    return seconds;
}

// Splitting speed of one gateway line of the given number of values, in MB/s.
double SplitSpeed(int columns) {
    std::string line;
    for (int c = 0; c < columns; ++c)
        line += fmt::format("{}\"Wert {}\"", c ? "," : "", c);
    TPgCSV csv;
    std::vector<std::string_view> values;
    const std::size_t repeat = 200000000 / line.size() + 1; // about 200 MB
    const bench::Stopwatch watch;
    for (std::size_t i = 0; i < repeat; ++i) {
        csv.SplitLine(line, static_cast<std::size_t>(columns), values);
        asm volatile("" : : "r"(values.data()) : "memory"); // keep the work
    }
    return static_cast<double>(line.size() * repeat) / 1e6 / watch.Seconds();
}

// Load time of a table of `columns` text columns and `lines` lines: time that
// grew with the square of the column count would show here first.
double WideLoadSeconds(int columns, int lines) {
    const std::string path =
        (std::filesystem::temp_directory_path() / fmt::format("csvwide-{}.csv", getpid())).string();
    std::string line;
    for (int c = 0; c < columns; ++c)
        line += fmt::format("{}\"{}\"", c ? "," : "", c);
    line += "\r\n";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    for (int i = 0; i < lines; ++i)
        std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);

    TResultTable table;
    table.DefineFields(columns);
    TPgCSV csv;
    csv.Dataset = &table.ClientDataSet;
    csv.CSVFile = path;
    csv.CSVMap = table.ColumnMap();
    table.ClientDataSet.CreateDataSet();
    const bench::Stopwatch watch;
    csv.CSVToDataset();
    const double seconds = watch.Seconds();
    std::filesystem::remove(path);
    if (table.ClientDataSet.RecordCount() != lines)
        throw std::runtime_error("wide load incomplete");
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path =
        (std::filesystem::temp_directory_path() / fmt::format("csvload-{}.csv", getpid())).string();
    const std::uint64_t fileBytes = WriteShopFile(path, lines);

    // The result table and the reader as a run sets them up.
    TResultTable table;
    table.ClientDataSet.Name = "ClientDataSet";
    table.DefineFields(8);
    long loaded = 0;
    table.ClientDataSet.OnNewRecord = [&](TDataSet&) { ++loaded; };
    TPgCSV csv;
    csv.Dataset = &table.ClientDataSet;
    csv.CSVFile = path;
    csv.CSVMap = table.ColumnMap();
    csv.IgnoreString = "$Ignore";
    csv.DateFormat = "DD/MM/YY";
    table.ClientDataSet.CreateDataSet();

    const double cpuStart = bench::CpuSeconds();
    const bench::Stopwatch watch;
    csv.CSVToDataset();
    const double seconds = watch.Seconds();
    const double cpuSeconds = bench::CpuSeconds() - cpuStart;
    std::filesystem::remove(path);

    table.ClientDataSet.Open();
    const double dataBytes = static_cast<double>(bench::TableDataBytes(table.ClientDataSet));
    const double memory = static_cast<double>(table.ClientDataSet.MemoryUsed());
    const double mb = static_cast<double>(fileBytes) / 1e6;
    std::printf("lines loaded      %ld of %ld\n", loaded, lines);
    std::printf("file              %.1f MB, %.1f MB of values\n", mb, dataBytes / 1e6);
    std::printf("load time         %.3f s\n", seconds);
    std::printf("speed             %.1f MB/s (%.1f MB per CPU second)\n", mb / seconds,
                mb / cpuSeconds);
    std::printf("peak memory       %.1f MiB (ru_maxrss)\n", bench::PeakMemoryMiB());
    // Text values refer to the mapped file, whose pages the page cache holds
    // (they count in the peak memory above, not here).
    std::printf("table memory      %.1f MB, %.2f x the values, %.2f x the file\n", memory / 1e6,
                memory / dataBytes, memory / static_cast<double>(fileBytes));
    std::printf("line split        %.0f MB/s with 3 values, %.0f MB/s with 200 values\n",
                SplitSpeed(3), SplitSpeed(200));
    // The RFC 4180 path against the gateway's form on the same records,
    // each the best of three loads.
    const std::string rfcPath = path + ".rfc";
    const auto best = [&](const std::string& file, const TCsvDialect& dialect) {
        double seconds = 1e9;
        for (int run = 0; run < 3; ++run)
            seconds = std::min(seconds, LoadSeconds(file, dialect, lines));
        return seconds;
    };
    WriteShopFile(path, lines);
    const double gateway = best(path, TCsvDialect{});
    std::filesystem::remove(path);
    for (const bool utf8 : {false, true}) {
        WriteRfc4180File(rfcPath, lines, utf8);
        const double rfc = best(rfcPath, TCsvDialect{TCsvForm::Rfc4180, ',', utf8, false});
        std::printf("RFC 4180 load     %.3f s (%s), %.2f x the gateway's form (%.3f s; "
                    "target <= 1.5)\n",
                    rfc, utf8 ? "UTF-8" : "Windows-1252", rfc / gateway, gateway);
    }
    std::filesystem::remove(rfcPath);
    for (int columns : {10000, 100000})
        std::printf("wide table        %d columns x 10 lines in %.2f s\n", columns,
                    WideLoadSeconds(columns, 10));
    return loaded == lines ? 0 : 1;
}
