// The document writers on a 1,000,000-record shop table (PDF on 100,000):
// bench_docs_export [html|xml|rtf|pdf|ldif]... [rows].
#include "common/BenchSupport.h"

int main(int argc, char** argv) {
    return velquin::bench::RunExportBench(argc, argv,
                                          {{"html"}, {"xml"}, {"rtf"}, {"pdf", 100000}, {"ldif"}});
}
