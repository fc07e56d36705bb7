#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <string>
#include <string_view>

namespace velquin {

enum TTarvexXMLFormat { xmlIE, xmlIECompact, xmlClientDataset, xmlElement };

// The element names of the XML writer.
class TTarvexXMLTags {
public:
    std::string RecordsTag = "RECORDS"; // the root (all layouts but xmlClientDataset)
    std::string RecordTag = "RECORD";   // around one record
    std::string RowTag = "ROW";         // carries the field attributes
    void Assign(const TTarvexXMLTags& source) { *this = source; }
};

// A field value for XML: "&", "<", ">", the double quote and the apostrophe
// as entities, CR, LF and TAB as character references (so that a parser
// gives them back instead of turning them into blanks). The five bytes
// Windows-1252 leaves undefined become references to the code points
// Windows gives them (U+0081 ...), which no decoder of the declared encoding
// accepts as bytes; the other control characters, which XML 1.0 cannot hold
// at all, become U+FFFD. The rest is unchanged.
void AppendXmlValue(std::string& out, std::string_view text);

// The rows as XML in one of four layouts: records whose fields are
// attributes of a row element (readable or compact), the data packet of a
// client dataset, or records whose fields are child elements. Optionally a
// METADATA block (AddTitle) and an XSL style sheet beside the file.
class TTarvexToXML : public TTarvexToCellFile {
public:
    TTarvexToXML();

    TTarvexXMLFormat Format = xmlIE;
    bool GenerateXSL = false;
    TTarvexXMLTags XMLTags;
    char QuoteTerm = '"'; // written around every value; 0 for none

    // The XML text of a value: dates as yyyymmdd, Booleans upper-cased,
    // blobs in base64, everything else escaped.
    void FieldToText(TField* Field, std::string& Text) override;

protected:
    bool SupportsTitles() override { return false; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    void WriteStyleSheet(const std::string& name);
    void WriteMetadata();

    std::string raw_;
    std::string cell_;
};

} // namespace velquin
