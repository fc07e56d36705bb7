// The text export of a 1,000,000-record shop table: bench_text_export [rows].
#include "common/BenchSupport.h"

int main(int argc, char** argv) {
    return velquin::bench::RunExportBench(argc, argv, {{"txt"}});
}
