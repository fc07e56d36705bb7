// The XLSX, CSV and JSON writers on a 1,000,000-record shop table:
// bench_interchange_export [xlsx|csv|json]... [rows]. The XLSX line's memory
// beyond the table shows the constant-memory mode staying flat.
#include "common/BenchSupport.h"

int main(int argc, char** argv) {
    return velquin::bench::RunExportBench(argc, argv, {{"xlsx"}, {"csv"}, {"json"}});
}
