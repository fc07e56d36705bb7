/*
 * Gives typed access to the fields of a record and runs the cursor and edit cycle of the data set
 * that holds them. A field keeps no value itself: it reads through GetSlot and writes through
 * SetSlot or ClearSlot, turning its type into one of five storage forms. Writes need Append or
 * Edit first; they fill buffer_, which Post hands to StoreRecord and Cancel abandons. Reads come
 * from that buffer while editing and from RecordSlot at cursor_ while browsing. Values lying in
 * the latest attached source are held as views, others as copies in copies_.
 */
#include "platform/DB.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace velquin {

// StorageOf builds on this list: a type named here is stored as a 64-bit integer, whatever its
// declared width.
bool IsIntegerFieldType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

// ftFMTBcd counts as a float type for alignment and display, yet it is stored as decimal text, not
// as a double.
bool IsFloatFieldType(TFieldType t) {
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool IsNumericFieldType(TFieldType t) {
    return IsIntegerFieldType(t) || IsFloatFieldType(t);
}

bool IsDateTimeFieldType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool IsBlobFieldType(TFieldType t) {
    return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftParadoxOle ||
           t == ftDBaseOle || t == ftTypedBinary || t == ftOraBlob || t == ftOraClob;
}

// The type's numeric value is the index, so the table must follow the order of the TFieldType
// enumerators; a value outside ftUnknown's zero to ftFMTBcd answers "Unknown".
const char* FieldTypeName(TFieldType t) {
    static const char* const names[] = {
        "Unknown",    "String",     "Smallint", "Integer",     "Word",      "Boolean",
        "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet",
        "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid",
        "TimeStamp",  "FMTBcd"};
    return t >= 0 && t <= ftFMTBcd ? names[t] : "Unknown";
}

// --- TField -------------------------------------------------------------------

namespace {

// Decimal: the exact plain text of an ftFMTBcd value ("-1904.84").
enum class Storage { Text, Int, Double, Bool, Decimal };

// Decides how a slot's bytes are to be read. ftFMTBcd has to be tested first, because
// IsFloatFieldType accepts it too and would have its text read as a binary double.
Storage StorageOf(TFieldType t) {
    if (t == ftFMTBcd) return Storage::Decimal;
    if (IsIntegerFieldType(t)) return Storage::Int;
    if (IsFloatFieldType(t) || IsDateTimeFieldType(t)) return Storage::Double;
    if (t == ftBoolean) return Storage::Bool;
    return Storage::Text;
}

// Copies the bytes instead of casting the pointer, since a view into a record need not be aligned.
// The slot must hold at least eight bytes; StoreInt writes exactly that many.
std::int64_t LoadInt(std::string_view b) {
    std::int64_t v = 0;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

double LoadDouble(std::string_view b) {
    double v = 0;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

// "-1904.84", "7", "0.5": a sign, digits, a point between digits.
bool IsPlainDecimal(std::string_view s) {
    // Only a leading minus is taken off, so "+5" is refused. Without a point, find gives npos,
    // whole becomes the entire rest and the fraction is taken as "0". Both parts need a digit, so
    // "5." and ".5" fail, and "1.2.3" fails because its fraction "2.3" still holds a point.
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view("0") : s.substr(point + 1);
    const auto digits = [](std::string_view d) {
        return !d.empty() &&
               std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(whole) && digits(fraction);
}

// The nearest double; a plain decimal always reads.
double DecimalValue(std::string_view plain) {
    // from_chars reads a point whatever the locale is, which fits the stored form;
    // DecimalSeparator plays no part here.
    double v = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), v);
    return v;
}

std::string BlobDisplayName(TFieldType t) {
    switch (t) {
    case ftMemo:
        return "Memo";
    case ftFmtMemo:
        return "FmtMemo";
    case ftGraphic:
        return "Graphic";
    default:
        return "Blob";
    }
}

} // namespace

// text_ settles once whether the storage is text, so that SetAsString can skip StorageOf for each
// value.
TField::TField(TDataSet& dataSet, int index, const TFieldDef& def)
    : Required(def.Required), dataSet_(&dataSet), index_(index), name_(def.Name),
      type_(def.DataType), text_(StorageOf(def.DataType) == Storage::Text), size_(def.Size),
      precision_(def.Precision) {}

// A width that was set explicitly wins; otherwise the type decides, and for text types the defined
// size.
int TField::DisplayWidth() const {
    if (displayWidth_) return *displayWidth_;
    switch (type_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return size_;
    case ftSmallint:
    case ftWord:
        return 6;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftLargeint:
        return 15;
    case ftBoolean:
        return 5;
    case ftDateTime:
    case ftTimeStamp:
        return 18;
    default:
        return 10;
    }
}

TAlignment TField::Alignment() const {
    if (alignment_) return *alignment_;
    return IsNumeric() ? taRightJustify : taLeftJustify;
}

bool TField::IsNull() const {
    return dataSet_->GetSlot(index_).null;
}

// Hands out the storage bytes unconverted: readable for text and decimals, but eight binary bytes
// for integers, floats and dates. The view can point into the edit buffer's copy, so a later write
// to the field may invalidate it.
std::string_view TField::RawText() const {
    return dataSet_->GetSlot(index_).bytes;
}

// Null gives an empty string, so a caller that must tell null from empty text has to ask IsNull.
std::string TField::AsString() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return {};
    switch (StorageOf(type_)) {
    case Storage::Text:
        return std::string(slot.bytes);
    case Storage::Int:
        return IntToStr(LoadInt(slot.bytes));
    case Storage::Bool:
        return slot.bytes[0] ? "True" : "False";
    case Storage::Decimal: {
        std::string text(slot.bytes);
        // The stored form has a point; with a comma as separator "-1904.84" leaves here as
        // "-1904,84". SetAsConverted makes the reverse replacement.
        std::replace(text.begin(), text.end(), '.', FormatSettings.DecimalSeparator);
        return text;
    }
    case Storage::Double:
        break;
    }
    const double v = LoadDouble(slot.bytes);
    switch (type_) {
    case ftDate:
        return DateToStr(v);
    case ftTime:
        return TimeToStr(v);
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeToStr(v);
    default:
        return FloatToStr(v);
    }
}

// For text the characters are assigned into out directly, so a caller looping over records can
// reuse its capacity.
void TField::GetText(std::string& out) const {
    if (StorageOf(type_) == Storage::Text)
        out.assign(dataSet_->GetSlot(index_).bytes);
    else
        out = AsString();
}

// Blobs show a marker in place of their content, and its case tells whether there is any: "(Memo)"
// for null, "(MEMO)" otherwise. They are handled before the null test for that reason. With a
// DisplayFormat an ftFMTBcd value passes through a double; without one its exact digits are shown.
std::string TField::DisplayText() const {
    const bool null = IsNull();
    if (IsBlob()) {
        const auto name = BlobDisplayName(type_);
        return "(" + (null ? name : UpperCase(name)) + ")";
    }
    if (null) return {};
    if (IsNumeric()) {
        const double v = AsFloat();
        if (!DisplayFormat.empty()) return FormatFloat(DisplayFormat, v);
        return type_ == ftCurrency ? CurrToStrF(v) : AsString();
    }
    if (IsDateTimeFieldType(type_) && !DisplayFormat.empty())
        return FormatDateTime(DisplayFormat, AsDateTime());
    return AsString();
}

bool TField::AsBoolean() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return false;
    switch (StorageOf(type_)) {
    case Storage::Bool:
        return slot.bytes[0] != 0;
    case Storage::Int:
        return LoadInt(slot.bytes) != 0;
    case Storage::Double:
        return LoadDouble(slot.bytes) != 0;
    case Storage::Decimal:
        return DecimalValue(slot.bytes) != 0;
    case Storage::Text:
        break;
    }
    // For text the first letter after trimming decides, in either case: "ja" and "Yes" are true,
    // "nein" and "False" are false. Blank text or any other start, such as "1", raises the error.
    const std::string t = Trim(slot.bytes);
    if (!t.empty()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        if (c == 'T' || c == 'Y' || c == 'J') return true;
        if (c == 'F' || c == 'N') return false;
    }
    throw Error(fmt::format("'{}' ist kein gültiger boolescher Wert"_cp1252, t));
}

double TField::AsFloat() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return 0;
    switch (StorageOf(type_)) {
    case Storage::Double:
        return LoadDouble(slot.bytes);
    case Storage::Int:
        return static_cast<double>(LoadInt(slot.bytes));
    case Storage::Bool:
        return slot.bytes[0] ? 1 : 0;
    case Storage::Decimal:
        return DecimalValue(slot.bytes);
    case Storage::Text:
        return StrToFloat(slot.bytes);
    }
    return 0;
}

// Integers are loaded directly rather than through AsFloat, because a double holds whole numbers
// exactly only up to 2 to the 53rd. Other non-text storages are rounded, halves away from zero:
// 2.5 gives 3 and -2.5 gives -3.
std::int64_t TField::AsInteger() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return 0;
    switch (StorageOf(type_)) {
    case Storage::Int:
        return LoadInt(slot.bytes);
    case Storage::Text:
        return StrToInt64(slot.bytes);
    default:
        return std::llround(AsFloat());
    }
}

TDateTime TField::AsDateTime() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return 0;
    if (StorageOf(type_) == Storage::Text) return StrToDateTime(slot.bytes);
    return AsFloat();
}

Variant TField::AsVariant() const {
    const auto slot = dataSet_->GetSlot(index_);
    if (slot.null) return {};
    switch (StorageOf(type_)) {
    case Storage::Text:
        return Variant(slot.bytes);
    case Storage::Int:
        return Variant(LoadInt(slot.bytes));
    case Storage::Bool:
        return Variant(slot.bytes[0] != 0);
    case Storage::Decimal:
        // The variant gets the nearest double as currency, not the exact decimal text; use
        // AsString or RawText where every digit counts.
        return Variant::Currency(DecimalValue(slot.bytes));
    case Storage::Double:
        break;
    }
    const double v = LoadDouble(slot.bytes);
    if (IsDateTimeFieldType(type_)) return Variant::Date(v);
    if (type_ == ftCurrency || type_ == ftBCD || type_ == ftFMTBcd) return Variant::Currency(v);
    return Variant(v);
}

// Checks the range of the declared type before storing, since the slot itself is always 64 bits
// wide: 70000 fits an ftInteger field but raises the error for ftWord. ftLargeint keeps the full
// range.
void TField::StoreInt(std::int64_t v) {
    std::int64_t lo = INT64_MIN, hi = INT64_MAX;
    if (type_ == ftSmallint)
        lo = -32768, hi = 32767;
    else if (type_ == ftWord)
        lo = 0, hi = 65535;
    else if (type_ == ftInteger || type_ == ftAutoInc)
        lo = INT32_MIN, hi = INT32_MAX;
    if (v < lo || v > hi)
        throw Error(fmt::format("{} ist kein gültiger Wert für Feld '{}'. Der erlaubte "
                                "Bereich ist {} bis {}"_cp1252,
                                v, name_, lo, hi));
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    dataSet_->SetSlot(index_, std::string_view(b, sizeof b));
}

// b lives only for this call. That is enough because SetSlot copies bytes that lie outside the
// attached source.
void TField::StoreDouble(double v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    dataSet_->SetSlot(index_, std::string_view(b, sizeof b));
}

void TField::SetAsString(std::string_view text) {
    // Text first, the load's case: no frame for the conversions.
    if (text_) return dataSet_->SetSlot(index_, text);
    SetAsConverted(text);
}

// For storages other than text, empty input means null and clears the field. Text that is only
// blanks is not empty in this sense and goes on to the conversion.
void TField::SetAsConverted(std::string_view text) {
    switch (StorageOf(type_)) {
    case Storage::Text:
        dataSet_->SetSlot(index_, text);
        return;
    case Storage::Int:
        if (text.empty()) return Clear();
        return StoreInt(StrToInt64(text));
    case Storage::Bool: {
        if (text.empty()) return Clear();
        const std::string t = Trim(text);
        const char c =
            t.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
        if (c == 'T' || c == 'Y' || c == 'J') return SetAsBoolean(true);
        if (c == 'F' || c == 'N') return SetAsBoolean(false);
        throw Error(fmt::format("'{}' ist kein gültiger boolescher Wert"_cp1252, t));
    }
    case Storage::Decimal: {
        if (text.empty()) return Clear();
        // With a comma as separator "1904,84" becomes "1904.84" and is stored digit for digit,
        // without passing through a double. A point already in the text is accepted as well. If
        // the result is not plain, as with "1,5E3", StrToFloat gets the original text, not the
        // replaced one.
        std::string plain = Trim(text);
        std::replace(plain.begin(), plain.end(), FormatSettings.DecimalSeparator, '.');
        // Any other number form goes through the platform's conversion.
        return IsPlainDecimal(plain) ? SetAsDecimal(plain) : SetAsFloat(StrToFloat(text));
    }
    case Storage::Double:
        break;
    }
    if (text.empty()) return Clear();
    switch (type_) {
    case ftDate:
        return StoreDouble(StrToDate(text));
    case ftTime:
        return StoreDouble(StrToTime(text));
    case ftDateTime:
    case ftTimeStamp:
        return StoreDouble(StrToDateTime(text));
    default:
        return StoreDouble(StrToFloat(text));
    }
}

// Text fields receive "True" or "False", which AsBoolean reads back by the first letter.
void TField::SetAsBoolean(bool v) {
    switch (StorageOf(type_)) {
    case Storage::Bool: {
        const char b = v ? 1 : 0;
        return dataSet_->SetSlot(index_, std::string_view(&b, 1));
    }
    case Storage::Text:
        return SetAsString(v ? "True" : "False");
    case Storage::Int:
        return StoreInt(v ? 1 : 0);
    case Storage::Double:
        return StoreDouble(v ? 1 : 0);
    case Storage::Decimal:
        return SetAsDecimal(v ? "1" : "0");
    }
}

// Converts to the field's storage; integers are rounded and then pass StoreInt's range check.
void TField::SetAsFloat(double v) {
    switch (StorageOf(type_)) {
    case Storage::Double:
        return StoreDouble(v);
    case Storage::Int:
        return StoreInt(std::llround(v));
    case Storage::Bool:
        return SetAsBoolean(v != 0);
    case Storage::Text:
        return SetAsString(FloatToStr(v));
    case Storage::Decimal:
        // Infinity and NaN have no digits to format, so they are refused here with the field's
        // name in the message.
        if (!std::isfinite(v))
            throw Error(fmt::format("{} ist kein gültiger Wert für Feld '{}'"_cp1252, v, name_));
        // size_ is the number of decimals, with a negative size taken as 0: 2.5 in a field of size
        // 2 is stored as "2.50". The fixed format never writes an exponent, which SetAsDecimal
        // would refuse.
        return SetAsDecimal(fmt::format("{:.{}f}", v, std::max(size_, 0)));
    }
}

void TField::SetAsInteger(std::int64_t v) {
    switch (StorageOf(type_)) {
    case Storage::Int:
        return StoreInt(v);
    case Storage::Double:
        return StoreDouble(static_cast<double>(v));
    case Storage::Bool:
        return SetAsBoolean(v != 0);
    case Storage::Text:
        return SetAsString(IntToStr(v));
    case Storage::Decimal:
        // Formatted from the integer itself, so large values keep all their digits.
        return SetAsDecimal(std::to_string(v));
    }
}

// Storages other than double and text take the value as a plain number; an integer field stores
// 45000.75 as 45001.
void TField::SetAsDateTime(TDateTime v) {
    if (StorageOf(type_) == Storage::Double) return StoreDouble(v);
    if (StorageOf(type_) == Storage::Text) return SetAsString(DateTimeToStr(v));
    SetAsFloat(v);
}

// Takes a point as the decimal sign, whatever DecimalSeparator says. Decimal fields keep the
// digits as given, without fitting them to size_. SetAsFloat calls back here only for decimal
// storage, which has already returned, so the two cannot loop.
void TField::SetAsDecimal(std::string_view plain) {
    if (!IsPlainDecimal(plain))
        throw Error(fmt::format("'{}' ist kein gültiger Dezimalwert"_cp1252, plain));
    if (StorageOf(type_) == Storage::Decimal) return dataSet_->SetSlot(index_, plain);
    SetAsFloat(DecimalValue(plain));
}

// The variant's kind selects the setter, so a string given to a number field is parsed, and an
// empty one clears it.
void TField::SetAsVariant(const Variant& v) {
    switch (v.kind()) {
    case Variant::vkNull:
        return Clear();
    case Variant::vkBoolean:
        return SetAsBoolean(v.AsBoolean());
    case Variant::vkInteger:
        return SetAsInteger(v.AsInteger());
    case Variant::vkDouble:
    case Variant::vkCurrency:
        return SetAsFloat(v.AsFloat());
    case Variant::vkDate:
        return SetAsDateTime(v.AsDateTime());
    case Variant::vkString:
        return SetAsString(v.AsString());
    }
}

void TField::Clear() {
    dataSet_->ClearSlot(index_);
}

// --- TDataSet -----------------------------------------------------------------

void TDataSet::Fail(const std::string& message) const {
    throw Error(Name.empty() ? message : Name + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active()) Fail("Operation bei geschlossener Datenmenge nicht möglich"_cp1252);
}

// Discards earlier TField objects, so pointers and references to them end here. The index may hold
// raw pointers because each field sits in its own allocation and stays put while fields_ grows.
// Names are keyed in upper case, as FindField looks them up.
void TDataSet::CreateFields() {
    if (FieldDefs.Count() == 0)
        Fail("Für die Tabelle sind keine Felddefinitionen vorhanden"_cp1252);
    fields_.clear();
    fieldIndex_.clear();
    fieldIndex_.reserve(static_cast<size_t>(FieldDefs.Count()));
    for (int i = 0; i < FieldDefs.Count(); ++i) {
        fields_.push_back(std::make_unique<TField>(*this, i, FieldDefs[i]));
        fieldIndex_.emplace(UpperCase(fields_.back()->FieldName()), fields_.back().get());
    }
    // buffer_ and copies_ run parallel to fields_: the field's index selects the entry in all
    // three.
    buffer_.assign(fields_.size(), BufferSlot{});
    copies_.assign(fields_.size(), {});
}

TField* TDataSet::FindField(std::string_view name) const {
    auto it = fieldIndex_.find(UpperCase(name));
    return it == fieldIndex_.end() ? nullptr : it->second;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name)) return *f;
    // Fail always throws, so no return is needed after it.
    Fail(fmt::format("Feld '{}' nicht gefunden", name));
}

// Fields are created only if there are none, so field objects and their settings survive Close and
// a new Open. The state is set before First, which refuses to work on a closed data set. Opening
// twice does nothing and raises no events.
void TDataSet::Open() {
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    if (fields_.empty()) CreateFields();
    state_ = dsBrowse;
    DoOpen();
    First();
    if (AfterOpen) AfterOpen(*this);
}

// A pending edit is not posted here; values still in the buffer are dropped.
void TDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    state_ = dsInactive;
    cursor_ = -1;
    eof_ = bof_ = true;
    DoClose();
    if (AfterClose) AfterClose(*this);
}

// Does not check the index; callers pass one within RecordCount. Both flags are cleared because
// the cursor now stands on a record.
void TDataSet::SetCursor(int index) {
    cursor_ = index;
    eof_ = bof_ = false;
}

// Like the other moves, posts a pending edit first, so it can fail on a missing required value.
// With no records the cursor is -1 and both flags are true, which ends a loop over eof at once.
void TDataSet::First() {
    CheckActive();
    if (state_ != dsBrowse) Post();
    cursor_ = RecordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = RecordCount() == 0;
}

void TDataSet::Last() {
    CheckActive();
    if (state_ != dsBrowse) Post();
    cursor_ = RecordCount() - 1;
    eof_ = true;
    bof_ = RecordCount() == 0;
}

// eof_ is set only by trying to go past the last record, and the cursor stays on that record. With
// three records, First puts it at 0, two calls lead to 2, and the third call sets eof_ with the
// cursor still at 2.
void TDataSet::Next() {
    CheckActive();
    if (state_ != dsBrowse) Post();
    if (eof_) return;
    if (cursor_ + 1 < RecordCount())
        SetCursor(cursor_ + 1);
    else
        eof_ = true;
    // Needed with a single record: First left bof_ set, and the branch that sets eof_ does not go
    // through SetCursor.
    bof_ = false;
}

// Mirrors Next: moving before record 0 sets bof_ and leaves the cursor there.
void TDataSet::Prior() {
    CheckActive();
    if (state_ != dsBrowse) Post();
    if (bof_) return;
    if (cursor_ > 0)
        SetCursor(cursor_ - 1);
    else
        bof_ = true;
    eof_ = false;
}

// Counts from 1; 0 stands for closed, inserting, or no current record, where cursor_ is -1.
int TDataSet::RecNo() const {
    return Active() && state_ != dsInsert ? cursor_ + 1 : 0;
}

// The bookmark is the record's position as text, "4" for the fifth record. It marks the place, not
// the record that was there.
std::string TDataSet::GetBookmark() const {
    if (!Active() || cursor_ < 0 || state_ == dsInsert) return {};
    return std::to_string(cursor_);
}

bool TDataSet::BookmarkValid(const std::string& bookmark) const {
    int index = -1;
    return TryStrToInt(bookmark, index) && index >= 0 && index < RecordCount();
}

// Posting comes before the check because posting a new record can change RecordCount, against
// which the bookmark is measured.
void TDataSet::GotoBookmark(const std::string& bookmark) {
    CheckActive();
    if (state_ != dsBrowse) Post();
    if (!BookmarkValid(bookmark)) Fail("Datensatz nicht gefunden");
    SetCursor(StrToInt(bookmark));
}

void TDataSet::LoadBuffer(bool fromCurrent) {
    // A new record: every value null, the copies keep their capacity.
    std::fill(buffer_.begin(), buffer_.end(), BufferSlot{});
    // Null values need no step of their own, since the fill above has already made every slot
    // null.
    if (!fromCurrent) return;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (const Slot s = RecordSlot(cursor_, static_cast<int>(i)); !s.null) Keep(i, s.bytes);
}

void TDataSet::Keep(size_t field, std::string_view bytes) {
    // The copy apart: the view, the load's case, needs no frame.
    if (!InSource(bytes)) return KeepCopy(field, bytes);
    BufferSlot& slot = buffer_[field];
    slot.null = false;
    slot.bytes = bytes;
    // Marks bytes that lie in the attached source, as opposed to those in copies_, which the next
    // write to the field overwrites.
    slot.stable = true;
}

[[gnu::noinline]] void TDataSet::KeepCopy(size_t field, std::string_view bytes) {
    // assign copes with bytes that are already this copy's own.
    copies_[field].assign(bytes);
    BufferSlot& slot = buffer_[field];
    slot.null = false;
    // The view is taken after the assignment, which may have moved the string's storage.
    slot.bytes = copies_[field];
    slot.stable = false;
}

// cursor_ stays on the old record during the insert. The state changes before OnNewRecord so that
// the handler can already set default values.
void TDataSet::Append() {
    CheckActive();
    if (state_ != dsBrowse) Post();
    LoadBuffer(false);
    state_ = dsInsert;
    if (OnNewRecord) OnNewRecord(*this);
}

// Does nothing when an insert or edit is under way, so values already entered are kept.
void TDataSet::Edit() {
    CheckActive();
    if (state_ != dsBrowse) return;
    if (cursor_ < 0) Fail("Datensatz nicht gefunden");
    LoadBuffer(true);
    state_ = dsEdit;
}

void TDataSet::Post() {
    if (state_ != dsInsert && state_ != dsEdit)
        Fail("Datenmenge nicht im Bearbeitungs- oder Einfügemodus"_cp1252);
    // Runs before the required check, so a handler can still fill in missing values. If the check
    // fails, state and buffer stay as they are, and the caller can complete the record and post
    // again.
    if (BeforePost) BeforePost(*this);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (buffer_[i].null && fields_[i]->Required)
            Fail(fmt::format("Feld '{}' muss einen Wert haben", fields_[i]->FieldName()));
    // Remembered here because state_ is back to dsBrowse when the cursor is placed. StoreRecord
    // gets -1 for a new record, which must end up last, as the cursor then goes to RecordCount() -
    // 1.
    const bool inserting = state_ == dsInsert;
    StoreRecord(inserting ? -1 : cursor_, buffer_);
    state_ = dsBrowse;
    if (inserting) SetCursor(RecordCount() - 1);
    if (AfterPost) AfterPost(*this);
}

// Changing the state is enough: GetSlot reads the record at cursor_ again, and the next Append or
// Edit refills the buffer.
void TDataSet::Cancel() {
    if (state_ == dsInsert || state_ == dsEdit) state_ = dsBrowse;
}

// Every field read comes through here. While editing, the buffer hides the stored record; closed
// or without a current record, a default slot is returned.
TDataSet::Slot TDataSet::GetSlot(int field) const {
    if (state_ == dsInsert || state_ == dsEdit) return buffer_[static_cast<size_t>(field)];
    if (state_ == dsInactive || cursor_ < 0) return {};
    return RecordSlot(cursor_, field);
}

// Called once a write is known to be refused: if the state allows writing, the field's ReadOnly
// flag must be the reason.
void TDataSet::RefuseWrite(size_t field) const {
    if (state_ != dsInsert && state_ != dsEdit)
        Fail("Datenmenge nicht im Bearbeitungs- oder Einfügemodus"_cp1252);
    Fail(fmt::format("Feld '{}' kann nicht verändert werden"_cp1252, fields_[field]->FieldName()));
}

// Expects bytes already in the field's storage form; the conversions and range checks are done by
// TField.
void TDataSet::SetSlot(int field, std::string_view bytes) {
    const auto i = static_cast<size_t>(field);
    if ((state_ != dsInsert && state_ != dsEdit) || fields_[i]->ReadOnly) RefuseWrite(i);
    Keep(i, bytes);
}

void TDataSet::ClearSlot(int field) {
    const auto i = static_cast<size_t>(field);
    if ((state_ != dsInsert && state_ != dsEdit) || fields_[i]->ReadOnly) RefuseWrite(i);
    buffer_[i] = BufferSlot{};
}

// Empty sources are left out because InSource looks only at the last entry, and an empty one there
// would hide the source before it.
void TDataSet::AttachSource(TStableBytes source) {
    if (!source.bytes.empty()) sources_.push_back(std::move(source));
}

bool TDataSet::InSource(std::string_view bytes) const {
    // Only the latest source: a value from an earlier one is copied, which is
    // rare (an edited record) and keeps the test to two comparisons.
    if (sources_.empty()) return false;
    const std::string_view source = sources_.back().bytes;
    // Addresses as numbers: the bytes may belong to any object.
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto start = reinterpret_cast<std::uintptr_t>(source.data());
    // The first comparison keeps the subtraction from wrapping around. For a source of 50 bytes at
    // address 1000, 10 bytes at 1040 give 40 + 10 = 50 and lie inside; 11 bytes there reach past
    // the end and are copied.
    return begin >= start && begin - start + bytes.size() <= source.size();
}

} // namespace velquin
