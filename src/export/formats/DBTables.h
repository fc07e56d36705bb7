#pragma once

#include "platform/DB.h"
#include "platform/Variant.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The physical format of a table: Paradox, dBase (also for FoxPro) or
// delimited text; ttDefault is a Paradox table.
enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

class TTable;
class TAtomicFile;

// One field of an open table.
class TTableField {
public:
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    // Stores a typed value in the current record, converted to the field's
    // type (null leaves the field empty); a value that does not convert or
    // does not fit raises Error.
    void SetValue(const Variant& Value);

private:
    friend class TTable;
class TAtomicFile;
    TTableField(TTable& table, int index, std::string name, TFieldType type, int size)
        : table_(&table), index_(index), name_(std::move(name)), type_(type), size_(size) {}

    TTable* table_;
    int index_;
    std::string name_;
    TFieldType type_;
    int size_;
};

// The file of a table: TableName, with the type's extension added when it
// has none.
std::string TableFileName(const std::string& TableName, TTableType Type);

// A table file handled record by record, in the manner of a desktop
// database engine: define the fields, create the table (replacing one of the
// same name), open it, then append, set and post records; Close completes the
// file. Until Close everything goes to a temporary file beside the table, so
// a table destroyed without Close leaves the earlier file as it was. Paradox tables are written through pxlib
// as the records come; dBase and text tables are kept until Close and then
// written by the dBase and text export writers. Appending to an existing
// table works for Paradox tables only.
class TTable {
public:
    TTable();
    ~TTable(); // without Close: no file, the earlier one unchanged
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    std::string TableName; // the path; without extension the type's is added
    TTableType TableType = ttDefault;
    TFieldDefs FieldDefs;

    // The file the table lives in.
    std::string FileName() const;
    // Creates the table file with FieldDefs, replacing an existing one.
    void CreateTable();
    // Opens the table for appending; its fields become available.
    void Open();
    bool Active() const { return backend_ != nullptr; }
    // Completes and closes the file.
    void Close();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TTableField& Fields(int Index) const { return *fields_.at(static_cast<std::size_t>(Index)); }
    TTableField* FindField(std::string_view Name) const; // ignoring letter case
    TTableField& FieldByName(std::string_view Name) const;

    // Starts a new record at the end; all its fields are empty.
    void Append();
    // Writes the current record.
    void Post();

    class Backend;

private:
    friend class TTableField;
    [[noreturn]] void Fail(const std::string& message) const;

    std::unique_ptr<Backend> backend_;
    std::unique_ptr<TAtomicFile> work_; // the temporary file until Close
    std::vector<std::unique_ptr<TTableField>> fields_;
    bool created_ = false;
    bool inRecord_ = false;
};

} // namespace velquin
