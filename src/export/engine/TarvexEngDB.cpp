/*
 * Feeds an export from a dataset, either directly or through one of several grid kinds.
 * FillColumns turns fields or grid columns into export columns, then First, Next and Eof walk the
 * records while GetField links each column to its field for values and types. BeforeExecute and
 * AfterExecute frame the run, so that the dataset can return to the record it stood on. The
 * helpers at the end find an export's dataset and derive a table name from it.
 */
#include "export/engine/TarvexEngDB.h"

#include "export/engine/ExportDS.h"
#include "platform/Error.h"

namespace velquin {

// --- dataset-backed engines -----------------------------------------------------

TDataSet& TTarvexCustomDBDataEngine::Source() const {
    // GetDataset is virtual, so each engine supplies its own link. Methods that cannot work
    // without a dataset come through here and raise; FillColumns asks GetDataset itself and
    // tolerates null.
    TDataSet* ds = GetDataset();
    if (!ds) throw Error("Die Eigenschaft DataSet wurde nicht spezifiziert.");
    return *ds;
}

void TTarvexCustomDBDataEngine::EnableControls() {
    Source().EnableControls();
}
void TTarvexCustomDBDataEngine::DisableControls() {
    Source().DisableControls();
}

void TTarvexCustomDBDataEngine::BeforeExecute() {
    TTarvexCustomDataEngine::BeforeExecute();
    // The bookmark must be taken before the first move, as AfterExecute goes back to it.
    bookmark_ = Source().GetBookmark();
    // Field pointers from an earlier run may no longer be valid, so each run starts with an empty
    // cache.
    fieldCache_.clear();
}

void TTarvexCustomDBDataEngine::AfterExecute() {
    // The event fires first, so its handler still sees the dataset where the run left it.
    TTarvexCustomDataEngine::AfterExecute();
    TDataSet& ds = Source();
    // If the bookmark is no longer valid the dataset stays where it is; the bookmark is freed in
    // both cases.
    if (ds.BookmarkValid(bookmark_)) ds.GotoBookmark(bookmark_);
    ds.FreeBookmark(bookmark_);
    bookmark_.clear();
}

void TTarvexCustomDBDataEngine::FillColumns(TTarvexColumns& Columns, bool Reversed) {
    // The inherited call empties the list and lets OnFillColumns add columns; those from the
    // dataset follow after them.
    TTarvexCustomDataEngine::FillColumns(Columns, Reversed);
    TDataSet* ds = GetDataset();
    if (!ds) return;
    // Fields are reached by index only, while AddColumns needs a container it can walk in both
    // directions.
    std::vector<TField*> fields;
    for (int i = 0; i < ds->FieldCount(); ++i)
        fields.push_back(&ds->Fields(i));
    AddColumns(Columns, fields, Reversed, [](TTarvexColumn& c, TField* f) {
        c.Alignment = f->Alignment();
        c.FieldName = f->FieldName();
        c.Color = clWhite;
        c.Width = f->DisplayWidth();
        c.Visible = f->Visible;
        c.Title.Caption = f->DisplayLabel();
        c.Title.Alignment = f->Alignment();
        c.Title.Font.Style.Include(fsBold);
        c.Title.Color = clSilver;
    });
}

bool TTarvexCustomDBDataEngine::Eof() {
    return Source().Eof();
}

void TTarvexCustomDBDataEngine::First() {
    // The OnFirst event fires before the dataset moves; Next keeps the same order.
    TTarvexCustomDataEngine::First();
    Source().First();
}

void TTarvexCustomDBDataEngine::Next() {
    TTarvexCustomDataEngine::Next();
    Source().Next();
}

void TTarvexCustomDBDataEngine::GetValue(TTarvexColumn& Column, Variant& Value) {
    Value = GetField(Column)->AsVariant();
}

int TTarvexCustomDBDataEngine::Count() {
    return Source().RecordCount();
}

TFieldType TTarvexCustomDBDataEngine::GetFieldType(TTarvexColumn& Column) {
    return GetField(Column)->DataType();
}

bool TTarvexCustomDBDataEngine::IsRequired(TTarvexColumn& Column) {
    return GetField(Column)->Required;
}

bool TTarvexCustomDBDataEngine::IsReadOnly(TTarvexColumn& Column) {
    return GetField(Column)->ReadOnly;
}

TField* TTarvexCustomDBDataEngine::GetField(TTarvexColumn& Column) {
    // Both address and name must match. A column that was renamed, or a new one at a reused
    // address, therefore misses its old entry and is looked up again.
    for (const auto& [column, field] : fieldCache_)
        if (column == &Column && field->FieldName() == Column.FieldName) return field;
    TField* field = &Source().FieldByName(Column.FieldName);
    fieldCache_.emplace_back(&Column, field);
    return field;
}

// --- grid engine ------------------------------------------------------------------

void TTarvexDBGridDataEngine::FillColumns(TTarvexColumns& Columns, bool Reversed) {
    // Calls the plain engine, not the dataset one, which would add a column for each field on top
    // of the grid's own.
    TTarvexCustomDataEngine::FillColumns(Columns, Reversed);
    if (!DBGrid) return;
    TDataSet* ds = GetDataset();
    AddColumns(Columns, DBGrid->ShownColumns(), Reversed,
               [ds](TTarvexColumn& c, const TShownColumn& g) {
                   // The field serves only for the width, with 10 characters when it is not found;
                   // the rest comes from the grid.
                   const TField* f = ds ? ds->FindField(g.FieldName) : nullptr;
                   c.FieldName = g.FieldName;
                   c.Alignment = g.Alignment;
                   c.Width = f ? f->DisplayWidth() : 10;
                   c.Color = g.Color;
                   c.Font = g.Font;
                   c.Visible = g.Visible;
                   c.Title.Caption = g.TitleCaption;
                   c.Title.Alignment = g.TitleAlignment;
                   c.Title.Font = g.TitleFont;
                   c.Title.Color = g.TitleColor;
               });
}

int TTarvexDBGridDataEngine::Count() {
    // The engine's SelectedRows is a switch, while the grid's SelectedRows is the list of
    // bookmarks to export.
    if (SelectedRows && DBGrid) return static_cast<int>(DBGrid->SelectedRows.size());
    return TTarvexCustomDBDataEngine::Count();
}

bool TTarvexDBGridDataEngine::Eof() {
    if (SelectedRows && DBGrid)
        return SelectedIndex > static_cast<int>(DBGrid->SelectedRows.size()) - 1;
    return TTarvexCustomDBDataEngine::Eof();
}

void TTarvexDBGridDataEngine::First() {
    if (!SelectedRows || !DBGrid) return TTarvexCustomDBDataEngine::First();
    // Skips the dataset engine's First, which would move to the first record instead of the first
    // selected one.
    TTarvexCustomDataEngine::First();
    SelectedIndex = 0;
    if (!DBGrid->SelectedRows.empty()) Source().GotoBookmark(DBGrid->SelectedRows[0]);
}

void TTarvexDBGridDataEngine::Next() {
    if (!SelectedRows || !DBGrid) return TTarvexCustomDBDataEngine::Next();
    TTarvexCustomDataEngine::Next();
    ++SelectedIndex;
    // Stepping past the last selected row leaves the dataset on that row; only the index moves on,
    // and Eof reads it.
    if (SelectedIndex < static_cast<int>(DBGrid->SelectedRows.size()))
        Source().GotoBookmark(DBGrid->SelectedRows[static_cast<size_t>(SelectedIndex)]);
}

// --- further grid kinds -----------------------------------------------------------

TDataSet* TTarvexwwDBGridDataEngine::GetDataset() const {
    return DBGrid && DBGrid->DataSource ? DBGrid->DataSource->DataSet : nullptr;
}

void TTarvexwwDBGridDataEngine::FillColumns(TTarvexColumns& Columns, bool Reversed) {
    TTarvexCustomDataEngine::FillColumns(Columns, Reversed);
    TDataSet* ds = GetDataset();
    if (!DBGrid || !ds) return;
    // An empty selection is filled with the visible fields as name, width and label, split by
    // tabs. This changes the grid itself, so a later call finds the list already filled.
    if (DBGrid->Selected.Empty())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField& f = ds->Fields(i);
            if (f.Visible)
                DBGrid->Selected.Add(f.FieldName() + "\t" + std::to_string(f.DisplayWidth()) +
                                     "\t" + f.DisplayLabel());
        }
    const TSelectionListGrid& grid = *DBGrid;
    AddColumns(Columns, grid.Selected, Reversed, [&](TTarvexColumn& c, const std::string& entry) {
        // Takes the name up to the first tab: "CITY\t20\tTown" gives "CITY". An entry without a
        // tab is used whole. Width and caption come from the field, not from the entry.
        c.FieldName = entry.substr(0, entry.find('\t'));
        const TField* f = ds->FindField(c.FieldName);
        c.Alignment = f ? f->Alignment() : taLeftJustify;
        c.Width = f ? f->DisplayWidth() : 10;
        c.Visible = f ? f->Visible : true;
        c.Title.Caption = f ? f->DisplayLabel() : c.FieldName;
        c.Color = grid.Color;
        c.Font = grid.Font;
        c.Title.Font = grid.TitleFont;
        // Needs c.Alignment to be set already.
        c.Title.Alignment = c.Alignment;
        c.Title.Color = clSilver;
    });
}

TDataSet* TTarvexDBAdvStringGridDataEngine::GetDataset() const {
    return DBGrid && DBGrid->DataSource ? DBGrid->DataSource->DataSet : nullptr;
}

void TTarvexDBAdvStringGridDataEngine::FillColumns(TTarvexColumns& Columns, bool Reversed) {
    TTarvexCustomDataEngine::FillColumns(Columns, Reversed);
    if (!DBGrid) return;
    TDataSet* ds = GetDataset();
    AddColumns(Columns, DBGrid->Fields, Reversed,
               [ds](TTarvexColumn& c, const TFieldListGrid::Item& item) {
                   const TField* f = ds ? ds->FindField(item.FieldName) : nullptr;
                   c.FieldName = item.FieldName;
                   c.Alignment = item.Alignment;
                   c.Color = item.Color;
                   c.Font = item.Font;
                   c.Visible = item.Visible;
                   c.Width = f ? f->DisplayWidth() : 10;
                   c.Title.Caption = item.Title.Caption.value_or("");
                   // Title settings that the item leaves unset keep the defaults of a new column
                   // title.
                   if (item.Title.Alignment) c.Title.Alignment = *item.Title.Alignment;
                   if (item.Title.Font) c.Title.Font = *item.Title.Font;
                   if (item.Title.Color) c.Title.Color = *item.Title.Color;
               });
}

// --- data source helpers ----------------------------------------------------------

TDataSet* GetExportDataset(const TTarvexBaseComponent& Component) {
    // A dataset-backed engine settles the answer, even when its dataset is null; the component's
    // own links are not tried then.
    if (auto* engine = dynamic_cast<TTarvexCustomDBDataEngine*>(Component.CurrentEngine()))
        return engine->GetDataset();
    if (Component.ColumnSource == csDataSet) return Component.DataSet;
    if (auto* grid = dynamic_cast<TDBGrid*>(Component.DBGrid())) return grid->DataSet();
    return nullptr;
}

std::string GetDatasetTableName(const TDataSet* Dataset) {
    if (!Dataset) return {};
    std::string name;
    if (const std::string* tableName = Dataset->PublishedTableName();
        tableName && !tableName->empty()) {
        name = *tableName;
    } else if (const TStringList* sql = Dataset->PublishedSQL()) {
        // Upper case lets "FROM " match in any spelling, and the name comes out in upper case too:
        // "select * from orders where id = 1" gives "ORDERS".
        std::string text = AnsiUpperCase(sql->Text());
        if (const size_t from = text.find("FROM "); from != std::string::npos)
            text.erase(0, from + 5);
        auto isStop = [](char ch) {
            // As unsigned, bytes above 127 do not turn negative and so do not count as blanks or
            // control characters.
            const auto c = static_cast<unsigned char>(ch);
            return c <= 32 ||
                   std::string_view("\"'(),./:;[]\\`{}").find(ch) != std::string_view::npos;
        };
        size_t end = 0;
        while (end < text.size() && !isStop(text[end]))
            ++end;
        name = text.substr(0, end);
    }
    // Matters for a published name, such as "orders.db", which becomes "orders"; a name from SQL
    // already stops at the dot.
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

} // namespace velquin
