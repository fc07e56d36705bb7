// The spreadsheet writers on a 1,000,000-record shop table:
// bench_sheets_export [xls|slk|dif|wk1|wq1]... [rows]. The Excel file is split
// every 65,000 records, as its row numbers end at 65,535.
#include "common/BenchSupport.h"

using namespace velquin;

int main(int argc, char** argv) {
    return bench::RunExportBench(argc, argv, {{"xls"}, {"slk"}, {"dif"}, {"wk1"}, {"wq1"}},
                                 [](TExportComponents& c) { c["xls"].RowsPerFile = 65000; });
}
