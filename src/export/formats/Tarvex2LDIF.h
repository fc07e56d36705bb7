#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace velquin {

// Whether LDIF can carry the text as it stands: not empty, not starting with
// a space, ":", ";" or "<", and made only of the safe printable characters.
bool LdifPlainValue(std::string_view Text);

// Every record as one directory entry of an LDIF (version 1) file: an empty
// distinguished name, the object classes "top" and `ObjectClass`, and one
// attribute line per non-empty field, named after it (made a valid, unique
// attribute name: letters, digits and hyphens); other values than plain
// printable ASCII, and all blobs, in base64. Title, header and footer lines, which
// belong to no entry, are comment lines (UTF-8).
class TTarvexToLDIF : public TTarvexToCellFile {
public:
    TTarvexToLDIF();

    std::string ObjectClass = "organization";

    // The inherited text, then ":" + base64 where the value needs it.
    void FieldToText(TField* Field, std::string& Text) override;

protected:
    void WriteFileBegin() override;
    void BeginRow(bool IsCaption) override;
    void EndRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;

private:
    const std::string& Attribute(const std::string& FieldName);

    std::string raw_;
    std::string line_;
    // The attribute of each column, by field name.
    std::unordered_map<std::string, std::string> attributes_;
    bool comment_ = false; // the row is a title, header or footer line
};

} // namespace velquin
