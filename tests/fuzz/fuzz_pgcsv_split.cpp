// One-pass line splitting against the per-item reference functions.
// Input: a settings byte, a value count byte, then the line.

#include "csvimport/PgCSV.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace velquin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t settings = data[0];
    const std::size_t count = data[1] % 24;
    const std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);

    // Mostly the gateway's characters, sometimes ones that make the
    // separator overlap itself.
    static const char kChars[] = {'"', ',', '"', ',', 'a', ';', '\0', '\xE4'};
    TPgCSV csv;
    csv.UseDelimiter = (settings & 1) == 0;
    csv.Delimiter = kChars[(settings >> 1) & 7];
    csv.Seprator = kChars[((settings >> 4) + 1) & 7];

    std::vector<std::string_view> values;
    csv.SplitLine(line, count, values);
    if (values.size() != count) std::abort();
    for (std::size_t n = 1; n <= count; ++n)
        if (values[n - 1] != csv.LineValue(n, line)) std::abort();

    const std::string separator = csv.UseDelimiter
                                      ? std::string{csv.Delimiter, csv.Seprator, csv.Delimiter}
                                      : std::string(1, csv.Seprator);
    const std::size_t items = TPgCSV::CountItems(line, separator);
    if (items > 1 && TPgCSV::FindOccurrence(items - 1, line, separator) == 0) std::abort();
    if (TPgCSV::FindOccurrence(items, line, separator) != 0) std::abort();
    return 0;
}
