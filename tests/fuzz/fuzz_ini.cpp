// The profile (INI) reader on arbitrary bytes: reading never fails, the text
// it gives back parses to itself, and a value written into the document reads
// back trimmed and cut to the line limit, whole when asked for whole.
// Input: the value's length byte, the value, then the file.

#include "platform/IniFile.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velquin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view value = input.substr(0, data[0]);
    const std::string_view file = input.substr(value.size());

    TIniDocument doc(file);
    const std::string text = doc.Text();
    if (TIniDocument(text).Text() != text) std::abort();
    for (const char* section : {"NAMES", "SELECT", "FROM", "SOFTWARE\\Velquin"})
        for (const std::string& key : doc.ReadSection(section)) {
            if (!doc.ValueExists(section, key)) std::abort();
            const std::string whole = doc.ReadString(section, key, std::string::npos);
            if (doc.ReadString(section, key) != whole.substr(0, TIniDocument::IniMaxValueLength))
                std::abort();
        }

    // A value without line breaks stays one line of its own.
    if (value.find_first_of("\r\n") != std::string_view::npos) return 0;
    doc.WriteString("FROM", "0", value);
    TIniDocument reread(doc.Text());
    const std::string expected = Trim(value);
    if (reread.ReadString("FROM", "0", std::string::npos) != expected) std::abort();
    if (reread.ReadString("FROM", "0") != expected.substr(0, TIniDocument::IniMaxValueLength))
        std::abort();
    return 0;
}
