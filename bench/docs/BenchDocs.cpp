// Exports the shop table with one document writer and prints the speed and
// the memory: bench_docs_export <html|xml|rtf|pdf|ldif> [rows]. The table is
// built first and measured apart, so "beyond the table" is what the export
// itself needs; run it with two row counts to see that this stays flat.
#include "common/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

using namespace velquin;

namespace {
// Processor time of this process so far (user and system), in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    const std::string key = argc > 1 ? argv[1] : "html";
    const int index = FindExportFormat(key);
    if (key != "html" && key != "xml" && key != "rtf" && key != "pdf" && key != "ldif") {
        std::fprintf(stderr, "usage: %s <html|xml|rtf|pdf|ldif> [rows]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : key == "pdf" ? 100000 : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / ("velquin-bench-" + key);
    std::filesystem::create_directories(dir / "export");
    std::filesystem::current_path(dir);

    TResultTable table;
    bench::FillShopTable(table, rows);
    const double afterLoad = bench::PeakMemoryMiB();
    std::printf("table: %d rows, peak %.0f MiB after the load\n", rows, afterLoad);

    TExportComponents components(table);
    components[index].Options.Exclude(soShowMessage);
    const double cpuBefore = CpuSeconds();
    bench::Stopwatch watch;
    RunExport(components, table, index);
    const double seconds = watch.Seconds();
    const double cpu = CpuSeconds() - cpuBefore;
    const auto bytes = std::filesystem::file_size(ExportFormatTable()[index].FileName);
    bench::Report(key + " export", rows, seconds, bytes);
    // On a shared machine the wall clock also counts other processes' turns.
    std::printf("processor time: %.2f s = %.1f MB/s output per processor second\n", cpu,
                static_cast<double>(bytes) / cpu / 1e6);
    std::printf("memory beyond the table during the export: %.0f MiB\n",
                bench::PeakMemoryMiB() - afterLoad);
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return components[index].ExportState == xsDone ? 0 : 1;
}
