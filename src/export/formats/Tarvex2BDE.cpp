/*
 * Copies the visible columns of the source into a database table, one appended record per source
 * record. ExportData first creates the table or keeps an existing one for a merge, then opens it
 * and pairs each visible column with a target field. The targets and fields lists run in parallel,
 * so one index gives both the column to read and the field to set.
 */
#include "export/formats/Tarvex2BDE.h"

#include "export/engine/TarvexStat.h"

#include <filesystem>

namespace velquin {

TTarvexToBDE::TTarvexToBDE() {
    SetTableType(etParadox);
}

// TableType is taken over only from another TTarvexToBDE; with a different kind of source the
// present value stays.
void TTarvexToBDE::Assign(const TTarvexCustomBaseComponent& Source) {
    TTarvexBaseComponent::Assign(Source);
    if (const auto* bde = dynamic_cast<const TTarvexToBDE*>(&Source)) TableType = bde->TableType;
}

void TTarvexToBDE::ExportData() {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    TTable table;
    table.TableName = FileName;
    table.TableType = TableType;
    // A merge skips creation only if the file exists; otherwise the table is built as in a plain
    // export.
    if (!(Options.Contains(soMergeData) && std::filesystem::exists(FileName))) {
        for (const auto& column : Columns) {
            if (!column->Visible) continue;
            // A column without a source field is described by its own name and width, and by the
            // type the engine reports.
            if (TField* field = engine.GetField(*column))
                table.FieldDefs.Add(field->FieldName(), field->DataType(), field->Size(),
                                    field->Required);
            else
                table.FieldDefs.Add(column->FieldName, engine.GetFieldType(*column), column->Width,
                                    engine.IsRequired(*column));
        }
        table.CreateTable();
    }
    table.Open();

    // The target of each visible column: the field of its name, else the
    // field at its position; a column without one fails at the first record.
    std::vector<std::pair<TTarvexColumn*, std::string>> targets;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        // Counts visible columns only, so a hidden one does not shift the positions: with A,
        // hidden B and C, column C falls back to field 1.
        const int k = static_cast<int>(targets.size());
        TTableField* field = table.FindField(column->FieldName);
        if (!field && k < table.FieldCount()) field = &table.Fields(k);
        targets.emplace_back(column.get(), field ? field->FieldName() : std::string());
    }
    std::vector<TTableField*> fields;
    // Looking the fields up once spares a search by name for each value; a null entry is looked up
    // again in the loop.
    for (const auto& target : targets)
        fields.push_back(table.FindField(target.second));

    engine.DisableControls();
    try {
        engine.BeforeExecute();
        engine.First();
        int record = 0;
        Variant value;
        while (!ProcessCancelled() && !engine.Eof()) {
            ServeProgress(record);
            ++record;
            table.Append();
            for (std::size_t j = 0; j < targets.size(); ++j) {
                engine.GetValue(*targets[j].first, value);
                TTableField& field = fields[j] ? *fields[j] : table.FieldByName(targets[j].second);
                field.SetValue(value);
            }
            table.Post();
            engine.Next();
        }
        engine.AfterExecute();
    } catch (...) {
        engine.EnableControls(); // the views stay usable after a failed export
        throw;
    }
    engine.EnableControls();
    // A cancelled table is dropped with its temporary file.
    if (!ProcessCancelled()) table.Close();
}

} // namespace velquin
