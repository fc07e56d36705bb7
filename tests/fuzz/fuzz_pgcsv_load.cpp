// The whole reader on arbitrary bytes: the bytes are written to a file and
// read into a table. With text fields the records must equal a byte-by-byte
// reading of the bytes; with typed fields the reader must fail cleanly.
// Input: a settings byte, then the file.

#include "csvimport/PgCSV.h"
#include "csvimport/TextLineReader.h"
#include "platform/ClientDataSet.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velquin;

namespace {

const std::string& FilePath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-pgcsv-" + std::to_string(getpid())))
            .string();
    return path;
}

// Removes the input's file whichever way the input ends.
struct RemoveFileAtEnd {
    ~RemoveFileAtEnd() { std::remove(FilePath().c_str()); }
};

void WriteFile(std::string_view bytes) {
    std::FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The lines of the bytes, one byte at a time: LF ends a line, every CR is
// dropped (before LF it belongs to the line end), Ctrl-Z ends the file.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (char c : bytes) {
        if (c == 26) break;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            pending = false;
        } else {
            if (c != '\r') line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t settings = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    WriteFile(bytes);
    const RemoveFileAtEnd removeFile;
    const std::vector<std::string> expected = ReferenceLines(bytes);

    // The line reader at a small buffer size meets every buffer boundary.
    {
        TTextLineReader reader(FilePath(), 1 + settings % 7);
        std::string_view line;
        std::size_t i = 0;
        while (reader.ReadLine(line))
            if (i >= expected.size() || line != expected[i++]) std::abort();
        if (i != expected.size()) std::abort();
    }

    const int fields = 1 + (settings >> 3) % 4;
    const bool typed = settings & 0x20;
    TClientDataSet table;
    TPgCSV csv;
    std::string map;
    for (int i = 1; i <= fields; ++i) {
        const TFieldType types[] = {ftInteger, ftFloat, ftDate, ftBoolean};
        table.FieldDefs.Add("F" + std::to_string(i), typed ? types[i - 1] : ftString, 15);
        map += (i > 1 ? ",$F" : "$F") + std::to_string(i);
    }
    table.CreateDataSet();
    csv.Dataset = &table;
    csv.CSVFile = FilePath();
    csv.CSVMap = map;
    csv.UseDelimiter = (settings & 0x40) == 0;
    csv.SilentExport = settings & 0x80;
    csv.DateFormat = "DD/MM/YY";
    ResetFormatSettings();

    try {
        csv.CSVToDataset();
    } catch (const Error&) {
        if (!typed || csv.SilentExport) std::abort(); // text fields take any value
        if (FormatSettings.ShortDateFormat != "dd.mm.yyyy" || !table.Active()) std::abort();
        return 0;
    }
    if (FormatSettings.ShortDateFormat != "dd.mm.yyyy" || table.Active()) std::abort();
    if (typed) return 0;

    table.Open();
    if (table.RecordCount() != static_cast<int>(expected.size())) std::abort();
    std::size_t r = 0;
    for (table.First(); !table.Eof(); table.Next(), ++r)
        for (int q = 1; q <= fields; ++q)
            if (table.Fields(q - 1).RawText() != csv.LineValue(q, expected[r])) std::abort();
    return 0;
}
