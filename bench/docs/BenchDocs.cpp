// The document writers on a 1,000,000-record shop table (PDF on 100,000):
// bench_docs_export [--pdf-paper] [html|xml|rtf|pdf|ldif]... [rows].
// --pdf-paper writes the PDF for A4 paper (fitted, compressed pages).
#include "common/BenchSupport.h"
#include "export/formats/Tarvex2PDF.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool paper = false;
    std::erase_if(args, [&](char* arg) {
        return std::string_view(arg) == "--pdf-paper" && (paper = true);
    });
    return velquin::bench::RunExportBench(
        static_cast<int>(args.size()), args.data(),
        {{"html"}, {"xml"}, {"rtf"}, {"pdf", 100000}, {"ldif"}},
        [paper](velquin::TExportComponents& components) {
            if (paper) dynamic_cast<velquin::TTarvexToPDF&>(components["pdf"]).Paper = velquin::ppA4;
        });
}
