// Exports a 1,000,000-record shop table with each spreadsheet writer of the
// format list and prints the speed and the memory; the table itself is built
// first and measured apart. The Excel file is split every 65,000 records,
// as its row numbers end at 65,535.
#include "common/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

using namespace velquin;

namespace {
// Processor seconds of this process so far (user and system), to tell the
// writer's own time from waiting for the disk.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / "velquin-bench-sheets";
    std::filesystem::create_directories(dir / "export");
    std::filesystem::current_path(dir);

    TResultTable table;
    bench::FillShopTable(table, rows);
    const double afterLoad = bench::PeakMemoryMiB();
    std::printf("table: %d rows, peak %.0f MiB after the load\n", rows, afterLoad);

    TExportComponents components(table);
    components[7].RowsPerFile = 65000;
    int failed = 0;
    for (int index : {7, 15, 4, 5, 11}) {
        components[index].Options.Exclude(soShowMessage);
        bench::Stopwatch watch;
        const double cpuBefore = CpuSeconds();
        RunExport(components, table, index);
        const double seconds = watch.Seconds();
        const double cpu = CpuSeconds() - cpuBefore;
        std::uintmax_t bytes = 0;
        for (const auto& f : std::filesystem::directory_iterator("export"))
            bytes += f.file_size();
        bench::Report(ExportFormatTable()[static_cast<size_t>(index)].EntryText, rows, seconds,
                      bytes);
        std::printf(
            "  processor time %.2f s (%.1f MB/s), memory beyond the table so far: %.0f MiB\n", cpu,
            bytes / cpu / 1e6, bench::PeakMemoryMiB() - afterLoad);
        failed += components[index].ExportState != xsDone;
        std::filesystem::remove_all("export");
        std::filesystem::create_directory("export");
    }
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
