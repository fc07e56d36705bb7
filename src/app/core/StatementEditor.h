#pragma once

#include "app/core/Statements.h"
#include "platform/StringList.h"

#include <string_view>

namespace velquin {

// The texts a statement list's selection stands for: the texts of the key
// of entry itemIndex, or two empty texts when no entry is selected (-1).
TStatementTexts SelectedStatementTexts(const TStatementFile& file, const TStringList& entries,
                                       int itemIndex);

// The statement editor and its new-statement dialog without a window: the
// list of entries, the selected entry and the texts the two fields show,
// which always belong to the selected entry.
class TStatementEditor {
public:
    explicit TStatementEditor(TStatementFile& file) : file_(file) {}

    const TStringList& Entries() const { return entries_; }
    int ItemIndex() const { return itemIndex_; } // -1: none
    const TStatementTexts& Fields() const { return fields_; }

    // The editor is shown: the list filled, its first entry selected.
    void Show();
    // The user picked an entry.
    void Pick(int index);
    // Save: both texts under the selected entry's key; nothing without one.
    void Save(const TStatementTexts& texts);
    // Delete: the selected statement removed, the entry before it selected
    // (none when it was the first); nothing without a selection.
    void DeleteSelected();
    // The new-statement dialog's OK: false for an empty name (nothing written); else the
    // new statement under the smallest free key, and the list filled again
    // with the new statement selected, so its empty texts are what the user
    // types into next (not another statement's).
    bool AddStatement(std::string_view name);

private:
    void Fill();
    void Select(int index);

    TStatementFile& file_;
    TStringList entries_;
    int itemIndex_ = -1;
    TStatementTexts fields_;
};

} // namespace velquin
