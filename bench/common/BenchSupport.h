#pragma once

#include "app/core/ExportFormats.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velquin::bench {

// The gateway's result of a shop query as a CSV line, record `i` of eight
// columns: id, customer, city, article, price, quantity, date, note.
std::string ShopLine(std::int64_t i);
// Value `column` of that record, as it is (Windows-1252).
std::string ShopField(std::int64_t i, int column);

// Fills a result table (F1..F8) with `rows` shop records, as a run's load would.
void FillShopTable(TResultTable& table, int rows);

// Bytes of values the table holds.
std::uint64_t TableDataBytes(TClientDataSet& table);

// Peak resident memory of this process so far, in MiB.
double PeakMemoryMiB();

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Processor time of this process so far (user and system): the figure that
// does not depend on what else a shared machine is doing.
double CpuSeconds();

// One format of an export benchmark and the records it exports by default.
struct BenchFormat {
    const char* Key;
    int DefaultRows = 1000000;
};

// An area's export benchmark: `<program> [format...] [rows]`. Builds the
// shop table, exports it with each named format (all of `formats` when none
// is named) into a temporary export folder, and prints per format the rows
// and output per second of wall and of processor time and the memory beyond
// the table. `configure` may change the components first. Answers the exit
// code: 0 when every export ended done, 2 for a wrong command line.
int RunExportBench(int argc, char** argv, const std::vector<BenchFormat>& formats,
                   const std::function<void(TExportComponents&)>& configure = {});

} // namespace velquin::bench
