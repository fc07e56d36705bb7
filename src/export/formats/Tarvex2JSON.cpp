/*
 * Writes each data row as one JSON object. WriteFileBegin prepares the escaped column names,
 * BeginRow opens an object in out_, WriteCell adds name and value, and EndRow sends the finished
 * text in one piece. AppendTyped decides whether a value can go out bare or as an ISO date; where
 * it declines, the cell's text becomes a JSON string through AppendString.
 */
#include "export/formats/Tarvex2JSON.h"

#include "export/formats/SheetCells.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <fmt/format.h>

namespace velquin {

TTarvexToJSON::TTarvexToJSON() {
    SetTableType(etJSON);
}

void TTarvexToJSON::WriteFileBegin() {
    if (Layout != elColumnar)
        throw Error("Der JSON-Export kennt nur die Anordnung in Spalten (columnar).");
    names_.clear();
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        std::string name;
        AppendString(name, column->Title.Caption);
        // Escaped once per file instead of once per cell. Hidden columns are skipped, so the index
        // matches the ACol that WriteCell receives.
        names_.push_back(name + ':');
    }
    firstRecord_ = true;
    if (!JSONLines) WriteString("[");
}

void TTarvexToJSON::WriteFileEnd() {
    if (!JSONLines) WriteString("\n]\n");
}

void TTarvexToJSON::BeginRow(bool /*IsCaption*/) {
    if (!InDataSection) return;
    // The comma goes before every record but the first, so none is left over before the closing
    // bracket.
    out_ = JSONLines || firstRecord_ ? "" : ",";
    if (!JSONLines) out_ += '\n';
    out_ += '{';
    firstRecord_ = false;
}

void TTarvexToJSON::EndRow(bool /*IsCaption*/) {
    if (!InDataSection) return;
    out_ += JSONLines ? "}\n" : "}";
    WriteString(out_);
}

void TTarvexToJSON::WriteCell(TField* Field, TCellType CellType, int /*ARow*/, int ACol,
                              const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                              TColor /*Color*/) {
    if (!InDataSection || ACol < 0 || ACol >= static_cast<int>(names_.size())) return;
    // Relies on cell 0 being the first cell of the row.
    if (ACol > 0) out_ += ',';
    out_ += names_[static_cast<size_t>(ACol)];
    if (!AppendTyped(out_, Field, CellType, Text)) AppendString(out_, Text);
}

bool TTarvexToJSON::AppendTyped(std::string& out, TField* Field, TCellType CellType,
                                const std::string& Text) const {
    // Every path that returns false leaves out untouched, so the caller can append the string form
    // straight after the name.
    if (!Field || Options.Contains(soFieldMask)) return false;
    if (Field->DataType() == ftBoolean) {
        if (Text == DataFormats.BooleanTrue || Text == DataFormats.BooleanFalse)
            out += Text == DataFormats.BooleanTrue ? "true" : "false";
        else if (Text.empty())
            out += "null";
        else
            return false;
        return true;
    }
    if (CellType == ctString) return false;
    if (CellType == ctBlank || Text.empty()) {
        out += "null";
        return true;
    }
    // An exact decimal keeps all its digits: a JSON number may have any number.
    if (Field->DataType() == ftFMTBcd && !Field->IsNull()) {
        out += Field->RawText();
        return true;
    }
    const TCellValue* kept = CellValue(Field);
    // Integers skip the double below, which is exact only up to 2^53.
    if (kept && CellType == ctInteger) {
        out += fmt::format("{}", kept->Integer);
        return true;
    }
    double value = kept ? kept->Number : 0;
    // JSON has no notation for infinity or NaN, so such a value falls back to a string, as does
    // text that cannot be read as its type.
    if ((!kept && !CellValueOfText(CellType, Text, value)) || !std::isfinite(value)) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    switch (CellType) {
    case ctDate:
        out += fmt::format("\"{:04d}-{:02d}-{:02d}\"", y, mo, d);
        break;
    case ctTime:
        out += fmt::format("\"{:02d}:{:02d}:{:02d}\"", h, mi, s);
        break;
    case ctDateTime:
        out += fmt::format("\"{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}\"", y, mo, d, h, mi, s);
        break;
    default:
        // The default format gives the shortest digits that read back as the same double, so 0.1
        // stays 0.1.
        out += fmt::format("{}", value);
        break;
    }
    return true;
}

void TTarvexToJSON::AppendString(std::string& out, std::string_view Text) const {
    std::string escaped;
    escaped.reserve(Text.size() + 2);
    escaped += '"';
    const bool ansi = CharacterSet == csANSI_WINDOWS;
    for (char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            // Control characters must be escaped; the bytes Windows-1252
            // leaves undefined go out as their code points, as in the XML
            // export.
            if (b < 0x20 || (ansi && UndefinedInCp1252(b)))
                escaped += fmt::format("\\u{:04x}", b);
            else
                escaped += c;
            break;
        }
    }
    escaped += '"';
    out += Utf8Text(escaped);
}

} // namespace velquin
