/*
 * Works out what each grid column shows: a value set on the column wins, then the field's
 * alignment or label, then the grid's colours and fonts or a fixed default.
 */
#include "platform/DBGrid.h"

namespace velquin {

std::vector<TShownColumn> TDBGrid::ShownColumns() const {
    std::vector<TShownColumn> shown;
    TDataSet* ds = DataSet();
    auto resolve = [&](const TColumn& c) {
        // Without a dataset or a matching field this stays null, so alignment falls back to left
        // and the caption to the field name.
        const TField* field = ds ? ds->FindField(c.FieldName) : nullptr;
        TShownColumn s;
        s.FieldName = c.FieldName;
        s.Alignment = c.Alignment.value_or(field ? field->Alignment() : taLeftJustify);
        s.Color = c.Color.value_or(Color);
        s.Font = c.Font.value_or(Font);
        s.Visible = c.Visible;
        s.TitleCaption = c.Title.Caption.value_or(field ? field->DisplayLabel() : c.FieldName);
        s.TitleAlignment = c.Title.Alignment.value_or(taLeftJustify);
        s.TitleFont = c.Title.Font.value_or(TitleFont);
        s.TitleColor = c.Title.Color.value_or(FixedColor);
        return s;
    };
    // Hidden columns are returned too, with Visible false.
    if (!Columns.empty()) {
        for (const auto& c : Columns)
            shown.push_back(resolve(c));
    } else if (ds) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TColumn c;
            c.FieldName = ds->Fields(i).FieldName();
            c.Visible = ds->Fields(i).Visible;
            shown.push_back(resolve(c));
        }
    }
    return shown;
}

} // namespace velquin
