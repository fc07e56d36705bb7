#pragma once

#include "export/engine/ExportDS.h"
#include "export/formats/DBTables.h"

namespace velquin {

// Exports into a database table through the table layer: the table gets a
// field per visible column (the source field's type and size) and a record
// per source record, values passed typed rather than as texts.
class TTarvexToBDE : public TTarvexBaseComponent {
public:
    TTarvexToBDE();

    TTableType TableType = ttDefault;

    void Assign(const TTarvexCustomBaseComponent& Source) override;
    std::string OutputFileName() const override { return TableFileName(FileName, TableType); }

protected:
    void ExportData() override;
};

} // namespace velquin
