/*
 * Writes a table as XML in the layout chosen by Format: a row is either one element whose cells
 * are attributes, or, under xmlElement, a record element with a child element per cell.
 * WriteFileBegin puts out the declaration, the opening root tag and, when asked for, the field
 * descriptions and a style sheet in a side file; WriteFileEnd closes what it opened. Between them
 * each row needs BeginRow, its WriteCell calls and EndRow in that order, because the attribute
 * layouts leave the row tag open for the cells. FieldToText escapes the values beforehand, so
 * WriteCell adds its text unchanged.
 */
#include "export/formats/Tarvex2XML.h"

#include "export/formats/TarvexMIME.h"
#include "platform/CodePage.h"
#include "platform/Streams.h"

#include <filesystem>
#include <fmt/format.h>

namespace velquin {

namespace {

// The style sheet of the attribute layouts; the other two differ in a few lines.
constexpr const char* kSheet[] = {
    "<?xml version=\"1.0\"?>",
    "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/TR/WD-xsl\">",
    "  <xsl:template match=\"/\">",
    "    <xsl:apply-templates/>",
    "  </xsl:template>",
    "",
    "  <xsl:template match=\"RECORDS\">",
    "    <table border=\"1\">",
    "    <xsl:apply-templates select=\"METADATA/FIELDS\"/>",
    "    <xsl:apply-templates select=\"RECORD/ROW\"/>",
    "    </table>",
    "  </xsl:template>",
    "",
    "  <xsl:template match=\"FIELDS\">",
    "    <tr>",
    "    <xsl:apply-templates/>",
    "    </tr>",
    "  </xsl:template>",
    "",
    "  <xsl:template match=\"FIELD\">",
    "    <th>",
    "    <xsl:value-of select=\"@attrname\"/>",
    "    </th>",
    "  </xsl:template>",
    "",
    "  <xsl:template match=\"ROW\">",
    "    <tr>",
    "    <xsl:for-each select=\"@*\">",
    "      <td>",
    "      <xsl:value-of/>",
    "      </td>",
    "    </xsl:for-each>",
    "    </tr>",
    "  </xsl:template>",
    "",
    "</xsl:stylesheet>",
};

// A space would end an XML name, so "Unit Price" becomes "Unit_Price". WriteMetadata and WriteCell
// both pass their names through here.
std::string Spaced(const std::string& name) {
    std::string n = name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
}

// The field type text of a METADATA entry.
std::string TypeText(TFieldType type, int width) {
    // The result brings its own quotes and may carry further attributes, since WriteMetadata sets
    // it directly behind "fieldtype=": a string of width 20 gives "string" WIDTH="20".
    switch (type) {
    case ftString:
        return "\"string\" WIDTH=\"" + std::to_string(width) + "\"";
    case ftSmallint:
        return "\"i2\"";
    case ftInteger:
        return "\"i4\"";
    case ftWord:
        return "\"ui2\"";
    case ftBoolean:
        return "\"boolean\"";
    case ftFloat:
    case ftBCD:
        return "\"r8\"";
    case ftLargeint:
        return "\"i8\"";
    case ftFMTBcd:
        return "\"fixed\"";
    case ftCurrency:
        return "\"r8\" SUBTYPE=\"Money\"";
    case ftDate:
        return "\"date\"";
    case ftTime:
        return "\"time\"";
    case ftDateTime:
        return "\"datetime\"";
    case ftAutoInc:
        return "\"i4\" SUBTYPE=\"Autoinc\"";
    case ftMemo:
        return "\"blob\" SUBTYPE=\"Text\"";
    default:
        return {};
    }
}

} // namespace

// Appends to out without clearing it, so the caller decides what stands before the value. Both
// quote characters are escaped, which lets the result stand inside an attribute whichever of them
// delimits it.
void AppendXmlValue(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // An XML parser turns a literal line break or tab in an attribute value into a space; as
        // character references they survive reading.
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            // XML 1.0 forbids the remaining control characters even as references, so U+FFFD
            // (65533) takes their place. A byte without a character in code page 1252 goes out by
            // its number, 0x81 as "&#129;". The casts matter because a plain char may be negative
            // from 0x80 on.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#65533;";
            else if (UndefinedInCp1252(static_cast<unsigned char>(c)))
                out += fmt::format("&#{};", static_cast<unsigned char>(c));
            else
                out += c;
            break;
        }
    }
}

TTarvexToXML::TTarvexToXML() {
    SetTableType(etXML);
}

// Builds the unescaped value in raw_, a member reused from cell to cell, and then escapes or
// encodes it into Text.
void TTarvexToXML::FieldToText(TField* Field, std::string& Text) {
    // With a quote term set, a null field yields the pair of quotes as its text. That text is not
    // empty, so WriteCell still writes the cell, with an empty value; without a quote term the
    // cell is dropped.
    if (!Field || (BlankIfZero && Field->IsNull())) {
        Text.assign(QuoteTerm ? 2 : 0, QuoteTerm);
        return;
    }
    int year, month, day, hour, minute, second, msec;
    switch (Field->DataType()) {
    case ftBoolean:
        raw_ = UpperCase(Field->AsString());
        break;
    case ftDate:
        raw_.clear();
        // A null date leaves raw_ empty, and so Text too, which makes WriteCell leave the cell
        // out. The times below do the same.
        if (Field->IsNull()) break;
        DecodeDate(Field->AsDateTime(), year, month, day);
        raw_ = fmt::format("{:04d}{:02d}{:02d}", year, month, day);
        break;
    case ftTime:
        raw_.clear();
        if (Field->IsNull()) break;
        DecodeTime(Field->AsDateTime(), hour, minute, second, msec);
        raw_ = fmt::format("{:02d}{:02d}{:02d}", hour, minute, second);
        break;
    case ftDateTime:
        raw_.clear();
        if (Field->IsNull()) break;
        DecodeDate(Field->AsDateTime(), year, month, day);
        DecodeTime(Field->AsDateTime(), hour, minute, second, msec);
        raw_ = fmt::format("{:04d}{:02d}{:02d}", year, month, day);
        // A time of exactly midnight is left out, so such a value looks like a plain date: 5 March
        // 2024 at 00:00 gives "20240305".
        if (hour || minute || second || msec)
            raw_ += fmt::format("T{:02d}:{:02d}:{:02d}{:03d}", hour, minute, second, msec);
        break;
    default:
        // The OEM conversion of csASCII_MSDOS is left to the pipeline, which
        // applies it to every cell text once.
        Field->GetText(raw_);
        break;
    }
    Text.clear();
    // Blob contents go out as Base64, whose alphabet has no character that XML would need escaped;
    // an empty blob leaves Text empty.
    if (!Field->IsBlob()) {
        AppendXmlValue(Text, raw_);
    } else if (!raw_.empty()) {
        if (Format == xmlClientDataset) {
            AppendBase64(Text, raw_);
        } else {
            Text = "[CDATA[";
            AppendBase64(Text, raw_);
            Text += "]]";
        }
    }
}

void TTarvexToXML::WriteStyleSheet(const std::string& name) {
    std::string sheet;
    for (int i = 0; i < static_cast<int>(std::size(kSheet)); ++i) {
        const int line = i + 1;
        std::string text = kSheet[i];
        if (Format == xmlClientDataset) {
            if (line == 7) text = "  <xsl:template match=\"DATAPACKET\">";
            if (line == 10) text = "    <xsl:apply-templates select=\"ROWDATA/ROW\"/>";
            if (line == 26) text = "  <xsl:template match=\"ROWDATA/ROW\">";
        } else if (Format == xmlElement) {
            if (line == 10) text = "    <xsl:apply-templates select=\"RECORD\"/>";
            if (line == 26) text = "  <xsl:template match=\"RECORD\">";
            if (line == 28) text = "    <xsl:for-each>";
        }
        sheet += text + "\r\n";
    }
    WriteSideFile(name, sheet);
}

void TTarvexToXML::WriteFileBegin() {
    // The style sheet lies beside the export, "out/list.xsl" for "out/list.xml". The href further
    // down names only "list.xsl", so the two files can be moved together.
    const std::string sheetName =
        std::filesystem::path(FileName).replace_extension(".xsl").string();
    if (GenerateXSL) WriteStyleSheet(sheetName);
    std::string text = "<?xml version=\"1.0\" encoding=\"" + CodePageName(TextCodePage()) +
                       "\" standalone=\"yes\"?>";
    if (GenerateXSL)
        text += "\r\n<?xml-stylesheet type=\"text/xsl\" href=\"" +
                std::filesystem::path(sheetName).filename().string() + "\"?>";
    if (Format != xmlClientDataset) text += "<!-- Generated by " + KeyGenerator + "-->";
    switch (Format) {
    case xmlIE:
    case xmlElement:
        text += "  \r\n<" + XMLTags.RecordsTag + ">\r\n";
        break;
    case xmlIECompact:
        text += "  <" + XMLTags.RecordsTag + ">";
        break;
    case xmlClientDataset:
        text += "  <DATAPACKET Version=\"2.0\">";
        break;
    }
    WriteString(text);
    // The field descriptions belong inside the root element but ahead of ROWDATA, which holds
    // nothing but rows.
    if (AddTitle) WriteMetadata();
    if (Format == xmlClientDataset) WriteString("<ROWDATA>");
}

void TTarvexToXML::WriteMetadata() {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    WriteString("<METADATA><FIELDS>");
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        const std::string name = Spaced(column->FieldName);
        // The original name is added only where Spaced changed it: "Unit Price" gives
        // fieldname="Unit Price" attrname="Unit_Price", while "Price" gives the attrname alone.
        const std::string fieldName =
            name != column->FieldName ? "fieldname=\"" + column->FieldName + "\" " : "";
        std::string type = TypeText(engine.GetFieldType(*column), column->Width);
        // The type text already ends with a closed quote, so these flags follow it as attributes
        // of their own.
        if (engine.IsRequired(*column)) type += " required=\"true\"";
        if (engine.IsReadOnly(*column)) type += " readonly=\"true\"";
        WriteString("<FIELD " + fieldName + "attrname=\"" + name + "\" fieldtype=" + type + "/>");
    }
    WriteString(
        "</FIELDS><PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1033\"/></METADATA>");
    if (Format == xmlIE || Format == xmlElement) WriteString("\r\n");
}

// Must mirror the tags WriteFileBegin opened for the same Format, so Format and XMLTags may not
// change during an export.
void TTarvexToXML::WriteFileEnd() {
    WriteString(Format == xmlClientDataset ? "</ROWDATA></DATAPACKET>"
                                           : "</" + XMLTags.RecordsTag + ">");
}

// In the attribute layouts the last tag stays without its ">", so that WriteCell can append
// attributes; EndRow supplies the "/>". Only xmlElement completes its tag here.
void TTarvexToXML::BeginRow(bool /*IsCaption*/) {
    switch (Format) {
    case xmlIE:
        WriteString("  <" + XMLTags.RecordTag + ">\r\n    <" + XMLTags.RowTag);
        break;
    case xmlIECompact:
        WriteString("<" + XMLTags.RecordTag + "><" + XMLTags.RowTag);
        break;
    case xmlClientDataset:
        WriteString("<" + XMLTags.RowTag);
        break;
    case xmlElement:
        WriteString("<" + XMLTags.RecordTag + ">");
        break;
    }
}

void TTarvexToXML::EndRow(bool /*IsCaption*/) {
    switch (Format) {
    case xmlIE:
        WriteString("\r\n    />\r\n  </" + XMLTags.RecordTag + ">\r\n");
        break;
    case xmlIECompact:
        WriteString("/></" + XMLTags.RecordTag + ">");
        break;
    case xmlClientDataset:
        WriteString("/>");
        break;
    case xmlElement:
        WriteString("\r\n</" + XMLTags.RecordTag + ">\r\n");
        break;
    }
}

void TTarvexToXML::WriteCell(TField* Field, TCellType /*CellType*/, int ARow, int ACol,
                             const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                             TColor /*Color*/) {
    // An empty value leaves no attribute or element at all, so a reader sees the cell as missing.
    if (Text.empty()) return;
    std::string name;
    // Without a field, a cell in the data section takes its column's field name; any other text is
    // named after its row, "LINE3" for row 3.
    if (Field)
        name = Field->DisplayLabel();
    else if (InDataSection && ACol >= 0 && ACol < Columns.Count())
        name = Columns[ACol].FieldName;
    else
        name = "LINE" + std::to_string(ARow);
    name = Spaced(name);
    cell_.clear();
    // A null field under BlankIfZero already carries its pair of quote terms.
    const bool quoted = Field && BlankIfZero && Field->IsNull();
    // Text arrives already escaped; escaping it here again would turn "&amp;" into "&amp;amp;".
    auto appendValue = [&] {
        if (QuoteTerm && !quoted) cell_ += QuoteTerm;
        cell_ += Text;
        if (QuoteTerm && !quoted) cell_ += QuoteTerm;
    };
    switch (Format) {
    case xmlIE:
    case xmlIECompact:
    case xmlClientDataset:
        // Gives each attribute a line of its own in this layout; the other two attribute layouts
        // separate them by a single space.
        if (Format == xmlIE) cell_ = "\r\n     ";
        cell_ += ' ';
        cell_ += name;
        cell_ += '=';
        appendValue();
        break;
    case xmlElement:
        cell_ = "\r\n      <" + name + ">";
        appendValue();
        cell_ += "</" + name + ">";
        break;
    }
    WriteString(cell_);
}

} // namespace velquin
