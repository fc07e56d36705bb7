/*
 * Keeps the entry list, the selected index and the selected statement's texts in step with the
 * statement file. Fill reloads the entries and drops the selection, so its callers select again
 * afterwards. An index of -1 means no selection; saving and deleting then do nothing.
 */
#include "app/core/StatementEditor.h"

namespace velquin {

TStatementTexts SelectedStatementTexts(const TStatementFile& file, const TStringList& entries,
                                       int itemIndex) {
    if (itemIndex < 0 || itemIndex >= entries.Count()) return {};
    return file.Texts(TStatementFile::EntryKey(entries[itemIndex]));
}

void TStatementEditor::Fill() {
    entries_ = file_.Entries();
    itemIndex_ = -1;
}

void TStatementEditor::Select(int index) {
    itemIndex_ = index >= 0 && index < entries_.Count() ? index : -1;
    fields_ = SelectedStatementTexts(file_, entries_, itemIndex_);
}

void TStatementEditor::Show() {
    Fill();
    Select(0);
}

void TStatementEditor::Pick(int index) {
    Select(index);
}

void TStatementEditor::Save(const TStatementTexts& texts) {
    if (itemIndex_ < 0) return;
    file_.Save(TStatementFile::EntryKey(entries_[itemIndex_]), texts);
    fields_ = texts; // the fields keep what was typed
}

void TStatementEditor::DeleteSelected() {
    if (itemIndex_ < 0) return;
    const int position = itemIndex_;
    file_.Delete(TStatementFile::EntryKey(entries_[position]));
    Fill();
    // Moves to the entry before the deleted one; after deleting the first, the index is -1 and the
    // fields become empty.
    Select(position - 1);
}

bool TStatementEditor::AddStatement(std::string_view name) {
    if (name.empty()) return false;
    const std::string key = file_.Add(name);
    Fill();
    // The new entry is found by its key, wherever the reloaded list places it.
    for (int i = 0; i < entries_.Count(); ++i)
        if (TStatementFile::EntryKey(entries_[i]) == key) Select(i);
    return true;
}

} // namespace velquin
