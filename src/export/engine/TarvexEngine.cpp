/*
 * Holds the column list's copying and counting, and the plain engine's default behaviour. The
 * engine's steps mostly pass control to an optional event, and derived engines call them before
 * doing their own work.
 */
#include "export/engine/TarvexEngine.h"

namespace velquin {

void TTarvexColumns::Assign(const TTarvexColumns& source) {
    // Assigning a list to itself would otherwise clear the source before it is copied.
    if (&source == this) return;
    // The old columns are destroyed here, so references to them end; the new ones are separate
    // copies.
    items_.clear();
    for (const auto& c : source.items_)
        Add().Assign(*c);
}

int TTarvexColumns::VisibleCount() const {
    int n = 0;
    for (const auto& c : items_)
        n += c->Visible ? 1 : 0;
    return n;
}

void TTarvexCustomDataEngine::BeforeExecute() {
    if (OnBeforeExecute) OnBeforeExecute(*this);
}

void TTarvexCustomDataEngine::AfterExecute() {
    if (OnAfterExecute) OnAfterExecute(*this);
}

void TTarvexCustomDataEngine::FillColumns(TTarvexColumns& Columns, bool) {
    // Cleared first, so a handler starts from an empty list and refilling does not double the
    // columns.
    Columns.Clear();
    if (OnFillColumns) OnFillColumns(Columns);
}

void TTarvexCustomDataEngine::First() {
    if (OnFirst) OnFirst(*this);
}

void TTarvexCustomDataEngine::Next() {
    bool abort = false;
    if (OnNext) OnNext(*this, abort);
}

void TTarvexCustomDataEngine::GetValue(TTarvexColumn&, Variant& Value) {
    Value = Variant();
}

int TTarvexCustomDataEngine::Count() {
    // Stays 0 when no handler sets it.
    int count = 0;
    if (OnCount) OnCount(*this, count);
    return count;
}

TFieldType TTarvexCustomDataEngine::GetFieldType(TTarvexColumn&) {
    return ftString;
}
bool TTarvexCustomDataEngine::IsRequired(TTarvexColumn&) {
    return false;
}
bool TTarvexCustomDataEngine::IsReadOnly(TTarvexColumn&) {
    return false;
}
TField* TTarvexCustomDataEngine::GetField(TTarvexColumn&) {
    return nullptr;
}

} // namespace velquin
