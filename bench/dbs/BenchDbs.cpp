// Exports a 1,000,000-record shop table with one of the database writers
// and prints the speed and the memory; the table is built first and
// measured apart. Usage: bench_dbs_export dbf|sav|sql|paradox [rows]
#include "common/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

using namespace velquin;

namespace {
// Processor time of this process so far (user and system), in seconds: the
// figure that does not depend on what else the machine is doing.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

int main(int argc, char** argv) {
    struct Format {
        const char* key;
        int index;
        const char* file;
    };
    static constexpr Format kFormats[] = {{"dbf", 1, "export/Export.DBF"},
                                          {"sav", 13, "export/Export.SAV"},
                                          {"sql", 14, "export/Export.SQL"},
                                          {"paradox", 10, "export/Export.DB"}};
    const Format* format = nullptr;
    for (const auto& f : kFormats)
        if (argc > 1 && std::strcmp(argv[1], f.key) == 0) format = &f;
    if (!format) {
        std::fprintf(stderr, "usage: %s dbf|sav|sql|paradox [rows]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / "velquin-bench-dbs";
    std::filesystem::create_directories(dir / "export");
    std::filesystem::current_path(dir);

    TResultTable table;
    bench::FillShopTable(table, rows);
    const double afterLoad = bench::PeakMemoryMiB();
    std::printf("table: %d rows, peak %.0f MiB after the load\n", rows, afterLoad);

    TExportComponents components(table);
    auto& component = components[format->index];
    component.Options.Exclude(soShowMessage);
    const double cpuBefore = CpuSeconds();
    bench::Stopwatch watch;
    RunExport(components, table, format->index);
    const double seconds = watch.Seconds();
    const double cpu = CpuSeconds() - cpuBefore;
    const auto bytes = std::filesystem::file_size(format->file);
    bench::Report(std::string(format->key) + " export", rows, seconds, bytes);
    std::printf("processor time: %.2f s = %.0f rows/s, %.1f MB/s output\n", cpu, rows / cpu,
                double(bytes) / cpu / 1e6);
    std::printf("memory beyond the table during the export: %.0f MiB\n",
                bench::PeakMemoryMiB() - afterLoad);
    std::filesystem::remove_all(dir);
    return component.ExportState == xsDone ? 0 : 1;
}
