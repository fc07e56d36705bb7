#include "common/BenchSupport.h"

#include <cstdio>
#include <fmt/format.h>
#include <sys/resource.h>

namespace velquin::bench {

namespace {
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
        return fmt::format("{},{:02d}", 5 + i % 500, i % 100);
    case 5:
        return std::to_string(1 + i % 12);
    case 6:
        return fmt::format("{:02d}.{:02d}.20{:02d}", 1 + i % 28, 1 + i % 12, 20 + i % 7);
    default:
        return i % 5 == 0 ? "" : "Lieferung \"express\"";
    }
}
} // namespace

std::string ShopLine(std::int64_t i) {
    std::string line = "\"";
    for (int c = 0; c < 8; ++c) {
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
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Report(const std::string& what, int rows, double seconds, std::uint64_t outputBytes) {
    std::printf("%s: %d rows in %.2f s = %.0f rows/s, %.1f MB/s output, peak %.0f MiB\n",
                what.c_str(), rows, seconds, rows / seconds, outputBytes / seconds / 1e6,
                PeakMemoryMiB());
    std::fflush(stdout);
}

} // namespace velquin::bench
