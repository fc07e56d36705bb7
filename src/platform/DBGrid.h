#pragma once

#include "platform/DB.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Base of the visual controls the export engine can be pointed at.
class TCustomControl {
public:
    virtual ~TCustomControl() = default;
    std::string Name;
};

enum TGridOption : std::uint16_t {
    dgEditing = 1 << 0,
    dgAlwaysShowEditor = 1 << 1,
    dgTitles = 1 << 2,
    dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4,
    dgColLines = 1 << 5,
    dgRowLines = 1 << 6,
    dgTabs = 1 << 7,
    dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9,
    dgConfirmDelete = 1 << 10,
    dgCancelOnExit = 1 << 11,
    dgMultiSelect = 1 << 12,
};

inline constexpr std::uint16_t kDefaultGridOptions = dgEditing | dgTitles | dgIndicator |
                                                     dgColumnResize | dgColLines | dgRowLines |
                                                     dgTabs | dgConfirmDelete | dgCancelOnExit;

// A grid column as configured; what is left unset the grid fills in.
struct TColumnTitle {
    std::optional<std::string> Caption;
    std::optional<TAlignment> Alignment;
    std::optional<TFont> Font;
    std::optional<TColor> Color;
};

struct TColumn {
    std::string FieldName;
    std::optional<TAlignment> Alignment;
    std::optional<TColor> Color;
    std::optional<TFont> Font;
    bool Visible = true;
    TColumnTitle Title;
};

// A column as the grid shows it, every value resolved.
struct TShownColumn {
    std::string FieldName;
    TAlignment Alignment = taLeftJustify;
    TColor Color = clWindow;
    TFont Font;
    bool Visible = true;
    std::string TitleCaption;
    TAlignment TitleAlignment = taLeftJustify;
    TFont TitleFont;
    TColor TitleColor = clBtnFace;
};

// The data grid: shows the records of its data source's dataset.
class TDBGrid : public TCustomControl {
public:
    TDBGrid() { Name = "DBGrid"; }

    TDataSource* DataSource = nullptr;
    // Columns set up by hand; when empty the grid shows one column per field.
    std::vector<TColumn> Columns;
    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    TFont Font;
    TFont TitleFont;
    std::uint16_t Options = kDefaultGridOptions;
    bool Visible = true;
    bool ReadOnly = false;
    // Bookmarks of the selected rows, in the order they were selected.
    std::vector<std::string> SelectedRows;

    bool HasOption(TGridOption o) const { return (Options & o) != 0; }
    TDataSet* DataSet() const { return DataSource ? DataSource->DataSet : nullptr; }
    std::vector<TShownColumn> ShownColumns() const;
};

// A grid kind that describes its columns as text entries in `Selected`:
// "field name<TAB>width<TAB>caption".
class TSelectionListGrid : public TCustomControl {
public:
    TDataSource* DataSource = nullptr;
    TStringList Selected;
    TColor Color = clWindow;
    TFont Font;
    TFont TitleFont;
};

// A grid kind with a `Fields` collection; a title is either a full object or
// just a caption.
class TFieldListGrid : public TCustomControl {
public:
    struct Item {
        std::string FieldName;
        TAlignment Alignment = taLeftJustify;
        TColor Color = clWindow;
        TFont Font;
        bool Visible = true;
        TColumnTitle Title; // only Caption set: a plain caption
    };
    TDataSource* DataSource = nullptr;
    std::vector<Item> Fields;
};

} // namespace velquin
