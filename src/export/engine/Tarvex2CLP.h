#pragma once

#include "export/engine/Tarvex2TXT.h"

namespace velquin {

// The text export put on the clipboard; the file it writes on the way stays
// a temporary one, removed when the part ends.
class TTarvexToClipboard : public TTarvexToText {
public:
    TTarvexToClipboard();

protected:
    void WriteFileBegin() override;
    void WriteString(std::string_view Text) override;
    void ClosePart() override;
    void RunActionAfterExport() override;

private:
    std::string text_;
};

} // namespace velquin
