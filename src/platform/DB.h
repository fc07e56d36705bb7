#pragma once

#include "platform/Graphics.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velquin {

// The platform's field types, in the platform's order.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};

// Whole-number, floating-point, money and decimal types (the numeric field classes).
bool IsNumericFieldType(TFieldType t);
bool IsIntegerFieldType(TFieldType t);  // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
bool IsFloatFieldType(TFieldType t);    // ftFloat, ftCurrency, ftBCD, ftFMTBcd
bool IsDateTimeFieldType(TFieldType t); // ftDate, ftTime, ftDateTime, ftTimeStamp
bool IsBlobFieldType(TFieldType t);     // ftBlob, ftMemo, ftGraphic, ftFmtMemo and kin
const char* FieldTypeName(TFieldType t);

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    // Numbers: the most digits a value has, as the source describes them
    // (decimal(10,2): 10; bigint: 19); 0 when not known.
    int Precision = 0;
};

class TFieldDefs {
public:
    void Add(std::string name, TFieldType type, int size = 0, bool required = false) {
        defs_.push_back({std::move(name), type, size, required});
    }
    void Clear() { defs_.clear(); }
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }
    TFieldDef& operator[](int i) { return defs_.at(static_cast<size_t>(i)); }
    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

private:
    std::vector<TFieldDef> defs_;
};

// Bytes that stay as they are while they are held, such as a read-only
// mapping of an input file.
struct TStableBytes {
    std::string_view bytes;
    std::shared_ptr<const void> owner; // keeps the bytes
};

class TDataSet;

// One column of a dataset; its value is that of the dataset's current record.
class TField {
public:
    TField(TDataSet& dataSet, int index, const TFieldDef& def);

    TDataSet& DataSet() const { return *dataSet_; }
    int Index() const { return index_; }
    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    int Precision() const { return precision_; } // TFieldDef::Precision
    // The length in bytes of the longest value where the loader measured it
    // (0: not measured): of a text, or of an exact number's text without its
    // sign. It may exceed DisplayWidth, which stays a width for display.
    int LongestValue = 0;

    // Presentation, each with the platform's default until set.
    std::string DisplayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a) { alignment_ = a; }
    std::string DisplayFormat; // numbers: FormatFloat pattern; dates: FormatDateTime pattern
    bool Visible = true;
    bool Required = false;
    bool ReadOnly = false;

    bool IsNumeric() const { return IsNumericFieldType(type_); }
    bool IsBlob() const { return IsBlobFieldType(type_); }
    bool IsNull() const;

    // Reading.
    std::string AsString() const;         // the plain text conversion
    void GetText(std::string& out) const; // AsString into a reused buffer
    std::string DisplayText() const;      // through DisplayFormat and the type's display rules
    bool AsBoolean() const;
    double AsFloat() const;
    std::int64_t AsInteger() const;
    TDateTime AsDateTime() const;
    Variant AsVariant() const;
    // The stored bytes: text of string and blob fields (no copy).
    std::string_view RawText() const;

    // Writing (the dataset must be in insert or edit state). Texts are
    // converted by the field's type; a text that does not fit throws Error.
    void SetAsString(std::string_view text);
    void SetAsBoolean(bool v);
    void SetAsFloat(double v);
    void SetAsInteger(std::int64_t v);
    void SetAsDateTime(TDateTime v);
    // An exact decimal in its plain form ("-1904.84", point and all digits):
    // an ftFMTBcd field keeps it as it is (no digit is lost to a double),
    // any other field takes it as a number. Raises Error for another text.
    void SetAsDecimal(std::string_view plain);
    void SetAsVariant(const Variant& v);
    void Clear(); // null

private:
    void SetAsConverted(std::string_view text);
    void StoreInt(std::int64_t v);
    void StoreDouble(double v);

    TDataSet* dataSet_;
    int index_;
    std::string name_;
    TFieldType type_;
    bool text_; // stored as its text
    int size_;
    int precision_;
    std::string displayLabel_;
    std::optional<int> displayWidth_;
    std::optional<TAlignment> alignment_;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

// A table of records with a cursor. Fields are made from FieldDefs when the
// dataset is created; values are stored by the concrete class.
class TDataSet {
public:
    TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    virtual ~TDataSet() = default;

    std::string Name;
    TFieldDefs FieldDefs;

    // Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, OnNewRecord, BeforePost,
        AfterPost;

    // Fields.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int i) const { return *fields_.at(static_cast<size_t>(i)); }
    TField* FindField(std::string_view name) const;   // ignoring letter case; nullptr if none
    TField& FieldByName(std::string_view name) const; // throws Error if none

    // State.
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    void Open();
    void Close(); // keeps the records
    void SetActive(bool active) { active ? Open() : Close(); }

    // Navigation.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    virtual int RecordCount() const = 0;
    int RecNo() const; // 1-based, 0 when there is no current record

    // Bookmarks in their stored text form.
    std::string GetBookmark() const;
    void GotoBookmark(const std::string& bookmark);
    void FreeBookmark(const std::string&) {}
    bool BookmarkValid(const std::string& bookmark) const;

    // Editing.
    void Append();
    void Edit();
    void Post();
    void Cancel();

    // Views bound to the dataset stop updating while controls are disabled; nests.
    void DisableControls() { ++disableCount_; }
    void EnableControls() {
        if (disableCount_ > 0) --disableCount_;
    }
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Published properties a dataset class may carry (table name, SQL text);
    // the in-memory table has neither.
    virtual const std::string* PublishedTableName() const { return nullptr; }
    virtual const TStringList* PublishedSQL() const { return nullptr; }

    // Value storage, used by TField. A null value has no bytes.
    struct Slot {
        bool null = true;
        std::string_view bytes;
    };
    Slot GetSlot(int field) const;
    void SetSlot(int field, std::string_view bytes);
    void ClearSlot(int field); // null

    // Values set as views into the latest attached source are kept as views,
    // not copied: the dataset shares ownership of its sources until its
    // records are dropped.
    void AttachSource(TStableBytes source);

protected:
    // Builds the field objects from FieldDefs (throws Error when there are none).
    void CreateFields();
    [[noreturn]] void Fail(const std::string& message) const;

    // Storage hooks of the concrete class.
    virtual void DoOpen() {}
    virtual void DoClose() {}
    virtual Slot RecordSlot(int record, int field) const = 0;
    // A value of the record being inserted or edited: a view into the latest
    // source (stable) or into the insert buffer.
    struct BufferSlot : Slot {
        bool stable = false;
    };
    virtual void StoreRecord(int record /* -1 appends */,
                             const std::vector<BufferSlot>& values) = 0;
    void DropSources() { sources_.clear(); }

private:
    void CheckActive() const;
    void LoadBuffer(bool fromCurrent);
    [[noreturn]] void RefuseWrite(size_t field) const;
    // Puts a value into the insert buffer, copying it unless it lies in a source.
    void Keep(size_t field, std::string_view bytes);
    void KeepCopy(size_t field, std::string_view bytes);
    // Whether the bytes lie in the latest source, which outlives the records.
    bool InSource(std::string_view bytes) const;
    void SetCursor(int index);

    std::vector<std::unique_ptr<TField>> fields_;
    // Upper-case name to the first field of that name: a wide table finds its
    // fields without a scan.
    std::unordered_map<std::string, TField*> fieldIndex_;
    TDataSetState state_ = dsInactive;
    int cursor_ = -1; // current record, -1 for none
    bool eof_ = true;
    bool bof_ = true;
    int disableCount_ = 0;
    // The record being inserted or edited: each value a view into an attached
    // source or into its copy in copies_.
    std::vector<BufferSlot> buffer_;
    std::vector<std::string> copies_;
    std::vector<TStableBytes> sources_;
};

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr) : DataSet(dataSet) {}
    std::string Name;
    TDataSet* DataSet;
};

} // namespace velquin
