// Converts a 1,000,000-record shop table to text and prints the speed and
// the memory; the table itself is built first and measured apart.
#include "common/BenchSupport.h"
#include "platform/Ports.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace velquin;

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const auto dir = std::filesystem::temp_directory_path() / "velquin-bench-text";
    std::filesystem::create_directories(dir / "export");
    std::filesystem::current_path(dir);

    TResultTable table;
    bench::FillShopTable(table, rows);
    const double afterLoad = bench::PeakMemoryMiB();
    std::printf("table: %d rows, peak %.0f MiB after the load\n", rows, afterLoad);

    TExportComponents components(table);
    components[16].Options.Exclude(soShowMessage);
    bench::Stopwatch watch;
    RunExport(components, table, 16);
    const double seconds = watch.Seconds();
    const auto bytes = std::filesystem::file_size("export/Export.TXT");
    bench::Report("text export", rows, seconds, bytes);
    std::printf("memory beyond the table during the export: %.0f MiB\n",
                bench::PeakMemoryMiB() - afterLoad);
    std::filesystem::remove_all(dir);
    return components[16].ExportState == xsDone ? 0 : 1;
}
