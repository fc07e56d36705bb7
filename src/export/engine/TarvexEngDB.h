#pragma once

#include "export/engine/TarvexEngine.h"
#include "platform/DBGrid.h"

#include <string>
#include <utility>
#include <vector>

namespace velquin {

// Base of the engines that walk a dataset: the dataset's own order, its
// fields as values, and the dataset back on its record after the run.
class TTarvexCustomDBDataEngine : public TTarvexCustomDataEngine {
public:
    virtual TDataSet* GetDataset() const { return nullptr; }

    void EnableControls() override;
    void DisableControls() override;
    void BeforeExecute() override;
    void AfterExecute() override;
    void FillColumns(TTarvexColumns& Columns, bool Reversed) override;
    bool Eof() override;
    void First() override;
    void Next() override;
    void GetValue(TTarvexColumn& Column, Variant& Value) override;
    int Count() override;
    TFieldType GetFieldType(TTarvexColumn& Column) override;
    bool IsRequired(TTarvexColumn& Column) override;
    bool IsReadOnly(TTarvexColumn& Column) override;
    TField* GetField(TTarvexColumn& Column) override;

protected:
    TDataSet& Source() const; // the dataset; raises Error when there is none
    // Adds one column per source item, first to last or reversed.
    template <class Items, class AddOne>
    static void AddColumns(TTarvexColumns& Columns, const Items& items, bool reversed,
                           AddOne addOne) {
        if (reversed)
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                addOne(Columns.Add(), *it);
        else
            for (const auto& item : items)
                addOne(Columns.Add(), item);
    }

private:
    std::string bookmark_;
    // Field of each column, looked up once per run (by column address).
    std::vector<std::pair<const TTarvexColumn*, TField*>> fieldCache_;
};

class TTarvexDatasetDataEngine : public TTarvexCustomDBDataEngine {
public:
    TDataSet* Dataset = nullptr;
    TDataSet* GetDataset() const override { return Dataset; }
};

// The engine over a data grid's columns; with SelectedRows it walks the
// grid's selection instead of the dataset order.
class TTarvexDBGridDataEngine : public TTarvexCustomDBDataEngine {
public:
    TDBGrid* DBGrid = nullptr;
    int SelectedIndex = 0;

    TDataSet* GetDataset() const override { return DBGrid ? DBGrid->DataSet() : nullptr; }
    void FillColumns(TTarvexColumns& Columns, bool Reversed) override;
    bool Eof() override;
    void First() override;
    void Next() override;
    int Count() override;
};

// The engine over a grid kind that lists its columns in `Selected`.
class TTarvexwwDBGridDataEngine : public TTarvexCustomDBDataEngine {
public:
    TSelectionListGrid* DBGrid = nullptr;
    TDataSet* GetDataset() const override;
    void FillColumns(TTarvexColumns& Columns, bool Reversed) override;
};

// The engine over a grid kind with a `Fields` collection.
class TTarvexDBAdvStringGridDataEngine : public TTarvexCustomDBDataEngine {
public:
    TFieldListGrid* DBGrid = nullptr;
    TDataSet* GetDataset() const override;
    void FillColumns(TTarvexColumns& Columns, bool Reversed) override;
};

class TTarvexBaseComponent;

// The dataset an export reads: the engine's when it is dataset-backed, else
// `DataSet` for csDataSet, else the grid's dataset (nullptr when a link is missing).
TDataSet* GetExportDataset(const TTarvexBaseComponent& Component);
// The table name a dataset stands for: its published TableName, else the
// word after "FROM " of its SQL; any extension or schema part cut off.
std::string GetDatasetTableName(const TDataSet* Dataset);

} // namespace velquin
