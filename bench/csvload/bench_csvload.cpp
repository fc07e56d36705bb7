// Speed and memory of loading a gateway result file into the result table.
// Usage: bench_csvload [lines]

#include "csvimport/PgCSV.h"
#include "platform/ClientDataSet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace velquin;

namespace {

constexpr int kColumns = 8;

// Shop orders as the gateway writes them: every value in double quotes, the
// values joined by commas, lines ending in CR LF, Windows-1252 text.
std::size_t WriteShopFile(const std::string& path, long lines, std::size_t& dataBytes) {
    const char* const first[] = {"J\xFCrgen",
                                 "Bj\xF6rn",
                                 "G\xFCnther",
                                 "Anna",
                                 "Lea",
                                 "S\xF6ren",
                                 "Ren\xE9",
                                 "Mar\xED"
                                 "a",
                                 "Klaus",
                                 "Fran\xE7oise"};
    const char* const last[] = {"M\xFCller",
                                "Schr\xF6"
                                "der",
                                "Wei\xDF",
                                "Kr\xE4mer",
                                "Becker",
                                "Hoffmann",
                                "G\xF6tze",
                                "Schulz",
                                "Bauer",
                                "Fu\xDF"};
    const char* const cities[] = {"K\xF6ln",
                                  "M\xFCnchen",
                                  "D\xFCsseldorf",
                                  "N\xFCrnberg",
                                  "Saarbr\xFC"
                                  "cken",
                                  "Berlin",
                                  "L\xFC"
                                  "beck",
                                  "Gie\xDF"
                                  "en"};
    const char* const products[] = {"Gartenstuhl Eiche",       "Kaffeem\xFChle",
                                    "Sch\xE4lmesser 3-teilig", "Bl\xFCmentopf gro\xDF",
                                    "K\xFChlbox 24 l",         "Wanduhr \xBBRetro\xAB"};
    std::mt19937 random(42);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::string line, values[kColumns];
    std::size_t bytes = 0;
    dataBytes = 0;
    for (long i = 0; i < lines; ++i) {
        values[0] = std::to_string(100000 + i);
        values[1] = fmt::format("K-{:06}", random() % 900000);
        values[2] = fmt::format("{} {}", first[random() % 10], last[random() % 10]);
        values[3] = cities[random() % 8];
        values[4] = products[random() % 6];
        values[5] = fmt::format("{},{:02}", random() % 500, random() % 100);
        values[6] = std::to_string(1 + random() % 20);
        values[7] = fmt::format("20{:02}-{:02}-{:02} {:02}:{:02}:{:02}", 20 + random() % 6,
                                1 + random() % 12, 1 + random() % 28, random() % 24, random() % 60,
                                random() % 60);
        line.clear();
        for (int c = 0; c < kColumns; ++c) {
            line += c ? "\",\"" : "\"";
            line += values[c];
            dataBytes += values[c].size();
        }
        line += "\"\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
        bytes += line.size();
    }
    std::fclose(f);
    return bytes;
}

// User and system time of the process so far; steadier than the wall clock on
// a busy machine.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Splitting speed of one gateway line of the given number of values, in MB/s.
double SplitSpeed(int columns) {
    std::string line;
    for (int c = 0; c < columns; ++c)
        line += fmt::format("{}\"Wert {}\"", c ? "," : "", c);
    TPgCSV csv;
    std::vector<std::string_view> values;
    const std::size_t repeat = 200000000 / line.size() + 1; // about 200 MB
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < repeat; ++i) {
        csv.SplitLine(line, static_cast<std::size_t>(columns), values);
        asm volatile("" : : "r"(values.data()) : "memory"); // keep the work
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(line.size() * repeat) / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path =
        (std::filesystem::temp_directory_path() / fmt::format("csvload-{}.csv", getpid())).string();
    std::size_t dataBytes = 0;
    const std::size_t fileBytes = WriteShopFile(path, lines, dataBytes);

    // The result table and the reader as a run sets them up.
    TClientDataSet table;
    table.Name = "ClientDataSet";
    std::string map;
    for (int i = 1; i <= kColumns; ++i) {
        table.FieldDefs.Add(fmt::format("F{}", i), ftString, 15);
        map += fmt::format("{}$F{}", i > 1 ? "," : "", i);
    }
    long loaded = 0;
    table.OnNewRecord = [&](TDataSet&) { ++loaded; };
    TPgCSV csv;
    csv.Dataset = &table;
    csv.CSVFile = path;
    csv.CSVMap = map;
    csv.IgnoreString = "$Ignore";
    csv.DateFormat = "DD/MM/YY";
    table.CreateDataSet();

    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    csv.CSVToDataset();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = CpuSeconds() - cpuStart;
    std::filesystem::remove(path);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double mb = static_cast<double>(fileBytes) / 1e6;
    std::printf("lines loaded      %ld of %ld (%d records)\n", loaded, lines, table.RecordCount());
    std::printf("file              %.1f MB, %.1f MB of values\n", mb, dataBytes / 1e6);
    std::printf("load time         %.3f s\n", seconds);
    std::printf("speed             %.1f MB/s (%.1f MB per CPU second)\n", mb / seconds,
                mb / cpuSeconds);
    std::printf("peak memory       %.1f MB (ru_maxrss)\n", usage.ru_maxrss / 1024.0);
    std::printf("table memory      %.1f MB, %.2f x the values\n", table.MemoryUsed() / 1e6,
                static_cast<double>(table.MemoryUsed()) / static_cast<double>(dataBytes));
    std::printf("line split        %.0f MB/s with 3 values, %.0f MB/s with 200 values\n",
                SplitSpeed(3), SplitSpeed(200));
    return loaded == lines ? 0 : 1;
}
