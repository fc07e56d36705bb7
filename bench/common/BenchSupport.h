#pragma once

#include "app/core/ExportFormats.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace velquin::bench {

// The gateway's result of a shop query as a CSV line, record `i` of eight
// columns: id, customer, city, article, price, quantity, date, note.
std::string ShopLine(std::int64_t i);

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

// Prints one result line: "<what>: <rows> rows in <s> s = <rows/s> rows/s,
// <MB/s> MB/s output, peak <MiB> MiB".
void Report(const std::string& what, int rows, double seconds, std::uint64_t outputBytes);

} // namespace velquin::bench
