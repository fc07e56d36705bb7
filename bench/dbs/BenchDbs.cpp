// The database writers on a 1,000,000-record shop table:
// bench_dbs_export [dbf|sav|sql|paradox]... [rows].
#include "common/BenchSupport.h"

int main(int argc, char** argv) {
    return velquin::bench::RunExportBench(argc, argv, {{"dbf"}, {"sav"}, {"sql"}, {"paradox"}});
}
