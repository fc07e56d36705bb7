#pragma once

#include "platform/DB.h"
#include "platform/Graphics.h"
#include "platform/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquin {

// The caption cell of an export column.
struct TTarvexColumnTitle {
    std::string Caption;
    TAlignment Alignment = taLeftJustify;
    TFont Font;
    TColor Color = clSilver;
};

// One exported column. Copies (Assign) copy fonts and title, never share them.
struct TTarvexColumn {
    std::string FieldName;
    TColor Color = clWhite;
    int Width = 0; // characters
    TFont Font;
    TAlignment Alignment = taLeftJustify;
    bool Visible = true;
    TTarvexColumnTitle Title;

    void Assign(const TTarvexColumn& source) { *this = source; }
};

// The ordered column list of an export component; the order is the output order.
class TTarvexColumns {
public:
    TTarvexColumn& Add() { return *items_.emplace_back(std::make_unique<TTarvexColumn>()); }
    TTarvexColumn& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TTarvexColumn& operator[](int index) const { return Items(index); }
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    void Assign(const TTarvexColumns& source);
    int VisibleCount() const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<TTarvexColumn>> items_;
};

class TTarvexCustomDataEngine;
using TTarvexEngineNotify = std::function<void(TTarvexCustomDataEngine& Sender)>;
using TTarvexGetNext = std::function<void(TTarvexCustomDataEngine& Sender, bool& Abort)>;
using TTarvexGetCount = std::function<void(TTarvexCustomDataEngine& Sender, int& Count)>;
using TTarvexFillColumns = std::function<void(TTarvexColumns& Columns)>;
using TTarvexGetValue =
    std::function<void(TTarvexCustomDataEngine& Sender, TTarvexColumn& Column, Variant& Value)>;

// The plain data engine: stands between an export and its source, walks the
// records and hands out values. On its own it yields no records; programs
// supply engines of their own through the events or by deriving.
class TTarvexCustomDataEngine {
public:
    virtual ~TTarvexCustomDataEngine() = default;

    std::string Name;
    TTarvexEngineNotify OnFirst;
    TTarvexGetNext OnNext;
    TTarvexGetCount OnCount;
    TTarvexEngineNotify OnBeforeExecute;
    TTarvexEngineNotify OnAfterExecute;
    TTarvexFillColumns OnFillColumns;
    TTarvexGetValue OnGetValue;

    // Export only the rows selected in the grid (grid engine).
    bool SelectedRows = false;

    virtual void EnableControls() {}
    virtual void DisableControls() {}
    virtual void BeforeExecute();
    virtual void AfterExecute();
    virtual void FillColumns(TTarvexColumns& Columns, bool Reversed);
    virtual bool Eof() { return true; }
    virtual void First();
    virtual void Next();
    virtual void GetValue(TTarvexColumn& Column, Variant& Value);
    virtual int Count();
    virtual TFieldType GetFieldType(TTarvexColumn& Column);
    virtual bool IsRequired(TTarvexColumn& Column);
    virtual bool IsReadOnly(TTarvexColumn& Column);
    virtual TField* GetField(TTarvexColumn& Column);
};

} // namespace velquin
