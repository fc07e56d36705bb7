/*
 * Turns a path pattern into the file of an export and points a component at it. Statement names
 * and message texts are Windows-1252 while paths are UTF-8, so text is converted wherever it
 * crosses between them. Format placeholders are answered from the format table by an index that is
 * checked on each use.
 */
#include "app/core/ExportPath.h"

#include "app/core/ExportFormats.h"
#include "app/core/Settings.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

namespace velquin {

namespace {

// A statement name as one harmless file-name part (UTF-8).
std::string SafeNamePart(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // A dot is replaced while only underscores precede it, so "../a.b" becomes "___a.b": the
        // leading dots go, the later one stays.
        const bool bad = c == '/' || c == '\\' || b < 0x20 || b == 0x7F ||
                         (c == '.' && out.find_first_not_of('_') == std::string::npos);
        out += bad ? '_' : c;
    }
    if (out.empty()) out = "_";
    // Converted only after the loop, which relies on one byte per character.
    return Cp1252ToUtf8(out);
}

std::string TimeText(const char* format, const std::tm& t) {
    // strftime returns the length written, 10 for 2024-01-31, which bounds the string.
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &t));
}

// The format table's entry; an index outside it is a fault of the caller.
const TExportFormatInfo& FormatAt(int formatIndex) {
    const auto formats = ExportFormatTable();
    if (formatIndex < 0 || static_cast<size_t>(formatIndex) >= formats.size())
        throw std::out_of_range("export format index");
    return formats[static_cast<size_t>(formatIndex)];
}

} // namespace

std::string FormatExtension(int formatIndex) {
    // The file the format's component writes: a table engine adds its
    // extension to a name without one (Paradox).
    const TExportFormatInfo& info = FormatAt(formatIndex);
    // A throwaway table and component, made only to ask for the file name; nothing is exported.
    TResultTable table;
    const std::string file = info.Make(table, info)->OutputFileName();
    const std::string extension = std::filesystem::path(file).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

std::string ExpandExportPath(std::string_view pattern, const TExportNames& names) {
    std::string out;
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t open = pattern.find('{', pos);
        const size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        // A missing "{" or "}" makes the rest literal text, so "a{b" stays as it is.
        if (close == std::string_view::npos) {
            out += pattern.substr(pos);
            break;
        }
        out += pattern.substr(pos, open - pos);
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        if (name == "statement")
            out += SafeNamePart(names.Statement);
        else if (name == "format")
            out += FormatAt(names.FormatIndex).Key;
        else if (name == "date")
            out += TimeText("%Y-%m-%d", names.Time);
        else if (name == "time")
            out += TimeText("%H%M%S", names.Time);
        else if (name == "ext")
            out += FormatExtension(names.FormatIndex);
        else
            throw Error(fmt::format("Unbekannter Platzhalter {{{}}} im Exportpfad (bekannt: "
                                    "{{statement}}, {{format}}, {{date}}, {{time}}, {{ext}})",
                                    Utf8ToCp1252(name)));
        // Only the pattern is scanned, so a statement named "{date}" is not expanded again.
        pos = close + 1;
    }
    return out;
}

std::string ExportPathSetting() {
    return Cp1252ToUtf8(ReadSetting(SettingsKey, "export_path"));
}

void UseExportFile(TTarvexBaseComponent& component, const std::string& file) {
    component.FileName = file;
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    // A bare file name has no folder to create.
    if (dir.empty()) return;
    std::error_code ec;
    // An existing folder is no error here.
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw Error(fmt::format("Ordner {} kann nicht angelegt werden ({})",
                                Utf8ToCp1252(dir.string()), SystemErrorText(ec.value())));
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return t;
}

} // namespace velquin
