#include "csvimport/PgCSV.h"

#include "csvimport/ByteSearch.h"
#include "csvimport/TextLineReader.h"
#include "csvimport/ValueForms.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <optional>

namespace velquin {

namespace {

// The file is read in large blocks; BufferSize only sets the least size.
constexpr std::size_t kMinReadBuffer = 64 * 1024;
constexpr std::size_t kMaxMapItem = 255;

void Fire(const TPgCSVNotifyEvent& event, TPgCSV& sender) {
    if (event) event(sender);
}

// The process-wide short date format, replaced for the lifetime of the scope.
class ShortDateFormatScope {
public:
    explicit ShortDateFormatScope(const std::string& format)
        : saved_(FormatSettings.ShortDateFormat) {
        FormatSettings.ShortDateFormat = format;
    }
    ShortDateFormatScope(const ShortDateFormatScope&) = delete;
    ShortDateFormatScope& operator=(const ShortDateFormatScope&) = delete;
    ~ShortDateFormatScope() { Restore(); }
    void Restore() {
        if (active_) FormatSettings.ShortDateFormat = saved_;
        active_ = false;
    }

private:
    std::string saved_;
    bool active_ = true;
};

// Views of the dataset stop updating for the lifetime of the scope.
class DisabledControlsScope {
public:
    explicit DisabledControlsScope(TDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    DisabledControlsScope(const DisabledControlsScope&) = delete;
    DisabledControlsScope& operator=(const DisabledControlsScope&) = delete;
    ~DisabledControlsScope() { Enable(); }
    void Enable() {
        if (active_) dataSet_.EnableControls();
        active_ = false;
    }

private:
    TDataSet& dataSet_;
    bool active_ = true;
};

// --- MySQL's text forms ---------------------------------------------------------

// Digits only, at least one.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <class T> bool ParseNumber(std::string_view s, T& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

// A value read from its text form: a value, null (a zero date), or none.
enum class Parsed { Value, Null, Bad };

// "2024-01-31"; a zero month or day ("0000-00-00") is null.
Parsed ParseDate(std::string_view s, TDateTime& v) {
    int y = 0, m = 0, d = 0;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !AllDigits(s.substr(0, 4)) ||
        !AllDigits(s.substr(5, 2)) || !AllDigits(s.substr(8, 2)))
        return Parsed::Bad;
    ParseNumber(s.substr(0, 4), y);
    ParseNumber(s.substr(5, 2), m);
    ParseNumber(s.substr(8, 2), d);
    if (m == 0 || d == 0) return Parsed::Null;
    return TryEncodeDate(y, m, d, v) ? Parsed::Value : Parsed::Bad;
}

// "13:45:00", "838:59:59", "13:45:00.250" as a fraction of days; a day's
// time has at most 23 hours.
bool ParseTime(std::string_view s, bool dayTime, TDateTime& v) {
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 3 || s.size() < colon + 6 ||
        s[colon + 3] != ':')
        return false;
    const std::string_view fraction = s.substr(colon + 6);
    int h = 0, m = 0, sec = 0;
    if (!AllDigits(s.substr(0, colon)) || !AllDigits(s.substr(colon + 1, 2)) ||
        !AllDigits(s.substr(colon + 4, 2)) ||
        (!fraction.empty() && (fraction[0] != '.' || !AllDigits(fraction.substr(1)))))
        return false;
    ParseNumber(s.substr(0, colon), h);
    ParseNumber(s.substr(colon + 1, 2), m);
    ParseNumber(s.substr(colon + 4, 2), sec);
    if (m > 59 || sec > 59 || (dayTime && h > 23)) return false;
    double parts = 0;
    if (!fraction.empty()) ParseNumber(std::string("0") + std::string(fraction), parts);
    v = (h * 3600.0 + m * 60.0 + sec + parts) / 86400.0;
    return true;
}

// "2024-01-31 13:45:00"; a zero date is null.
Parsed ParseDateTime(std::string_view s, TDateTime& v) {
    TDateTime time = 0;
    if (s.size() < 19 || s[10] != ' ' || !ParseTime(s.substr(11), true, time)) return Parsed::Bad;
    const Parsed date = ParseDate(s.substr(0, 10), v);
    if (date == Parsed::Value) v = v < 0 ? v - time : v + time;
    return date;
}

void CheckDataset(const TDataSet* dataSet) {
    if (!dataSet) throw Error("Der CSV-Komponente ist keine Datenmenge zugewiesen");
}

} // namespace

// State of one operation: a fresh map-item cache and no stop request.
class TPgCSV::Operation {
public:
    explicit Operation(TPgCSV& csv) : csv_(csv) {
        csv_.stop_ = false;
        csv_.mapCache_.clear();
        csv_.operating_ = true;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() {
        csv_.operating_ = false;
        csv_.mapCache_ = {};
    }

private:
    TPgCSV& csv_;
};

// A map item resolved once per operation.
struct TPgCSV::Column {
    // The plain kinds take a text as the platform reads it; the canonical
    // ones (CanonicalValues) take MySQL's forms or fail.
    enum Kind { Text, Int32, Int64, Float, CInteger, CDecimal, CFloat, CDate, CTime, CDateTime };
    TPgCSVMapItem item;
    bool ignore = false;
    TField* field = nullptr; // nullptr for a literal or a missing field
    Kind kind = Text;
};

// --- item splitting -----------------------------------------------------------

// CountItems runs over every line of a file before it is read, so it searches
// as SplitLine does. The two functions after it are the plain reference forms:
// each looks at every position from the start of the text.

std::size_t TPgCSV::CountItems(std::string_view text, std::string_view separator) {
    std::size_t count = 1;
    if (separator.empty()) return count;
    // Occurrences may overlap, as in the reference forms.
    ForEachOccurrence(text, separator, [&count](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::size_t TPgCSV::FindOccurrence(std::size_t n, std::string_view text,
                                   std::string_view separator) {
    if (n == 0 || separator.empty()) return 0;
    for (std::size_t i = 0; i + separator.size() <= text.size(); ++i)
        if (text.compare(i, separator.size(), separator) == 0 && --n == 0) return i + 1;
    return 0;
}

std::string_view TPgCSV::ExtractItem(std::size_t n, std::string_view text,
                                     std::string_view separator) {
    if (n == 0) return {};
    std::size_t start = 0;
    if (n >= 2) {
        const std::size_t previous = FindOccurrence(n - 1, text, separator);
        if (previous == 0) return {};
        start = previous - 1 + separator.size();
    }
    const std::size_t next = FindOccurrence(n, text, separator);
    const std::size_t end = next == 0 ? text.size() : next - 1;
    return end > start ? text.substr(start, end - start) : std::string_view();
}

TPgCSVMapItem TPgCSV::MakeMapItem(std::string_view text) const {
    text = text.substr(0, kMaxMapItem);
    TPgCSVMapItem item;
    item.IsField = !text.empty() && text[0] == FieldIndicator;
    item.Name = text.substr(item.IsField ? 1 : 0);
    return item;
}

TPgCSVMapItem TPgCSV::MapItem(std::size_t n) {
    if (operating_) {
        // The whole map in one pass, once per operation: looking each item up
        // from the start would make a wide map cost the square of its length.
        if (mapCache_.empty()) {
            const std::string_view map = CSVMap;
            for (std::size_t start = 0;;) {
                const std::size_t at = map.find(Seprator, start);
                mapCache_.push_back(MakeMapItem(map.substr(start, at - start)));
                if (at == std::string_view::npos) break;
                start = at + 1;
            }
        }
        if (n >= 1 && n <= mapCache_.size()) return mapCache_[n - 1];
    }
    return MakeMapItem(ExtractItem(n, CSVMap, std::string_view(&Seprator, 1)));
}

std::string TPgCSV::ValueSeparator() const {
    return UseDelimiter ? std::string{Delimiter, Seprator, Delimiter} : std::string(1, Seprator);
}

std::string_view TPgCSV::LineValue(std::size_t n, std::string_view line) const {
    const std::string separator = ValueSeparator();
    std::string_view value = ExtractItem(n, line, separator);
    if (!UseDelimiter) return value;
    if (n == 1 && !value.empty() && value.front() == Delimiter) value.remove_prefix(1);
    if (n == CountItems(line, separator) && !value.empty() && value.back() == Delimiter)
        value.remove_suffix(1);
    return value;
}

std::size_t TPgCSV::SplitLine(std::string_view line, std::size_t count,
                              std::vector<std::string_view>& values) const {
    const std::string separator = ValueSeparator();
    values.assign(count, std::string_view());
    // Item q runs from the end of occurrence q - 1 to the start of occurrence q;
    // overlapping occurrences leave it empty. Only when the line has no more
    // than count items is one of them its last.
    if (count == 0) return 1; // every line has more than none
    std::size_t start = 0, q = 0, last = 0;
    ForEachOccurrence(line, separator, [&](std::size_t at) {
        if (at > start) values[q] = std::string_view(line.data() + start, at - start);
        start = at + separator.size();
        return ++q < count;
    });
    if (q < count) {
        values[q] = std::string_view(line.data() + start, line.size() - start);
        last = q + 1;
    }
    const std::size_t items = last == 0 ? count + 1 : last;
    if (!UseDelimiter) return items;
    std::string_view& first = values[0];
    if (!first.empty() && first.front() == Delimiter) first.remove_prefix(1);
    if (last == 0) return items;
    std::string_view& lastValue = values[last - 1];
    if (!lastValue.empty() && lastValue.back() == Delimiter) lastValue.remove_suffix(1);
    return items;
}

// --- reading the file into the dataset -----------------------------------------

TPgCSV::Column TPgCSV::MakeColumn(std::size_t n) {
    Column column;
    column.item = MapItem(n);
    column.ignore = SameText(column.item.Name, IgnoreString);
    if (column.ignore) return column;
    column.field = Dataset->FindField(column.item.Name);
    if (!column.field) return column;
    const TFieldType type = column.field->DataType();
    if (CanonicalValues) {
        static constexpr std::pair<TFieldType, Column::Kind> kKinds[] = {
            {ftFMTBcd, Column::CDecimal},
            {ftDate, Column::CDate},
            {ftTime, Column::CTime},
            {ftDateTime, Column::CDateTime},
            {ftTimeStamp, Column::CDateTime}};
        for (const auto& [fieldType, kind] : kKinds)
            if (type == fieldType) column.kind = kind;
        if (IsIntegerFieldType(type)) column.kind = Column::CInteger;
        if (type == ftFloat || type == ftCurrency || type == ftBCD) column.kind = Column::CFloat;
        if (column.kind != Column::Text) return column;
    }
    if (type == ftLargeint)
        column.kind = Column::Int64;
    else if (IsIntegerFieldType(type))
        column.kind = Column::Int32;
    else if (IsFloatFieldType(type))
        column.kind = Column::Float;
    return column;
}

void TPgCSV::StoreValue(const Column& column, std::string_view value, int line) {
    // A text as it is first, the common case: no frame for the conversions.
    if (column.kind == Column::Text && !TrimData) return column.field->SetAsString(value);
    StoreConverted(column, value, line);
}

void TPgCSV::StoreConverted(const Column& column, std::string_view value, int line) {
    TField& field = *column.field;
    switch (column.kind) {
    case Column::Int32: {
        int v = 0;
        if (!TryStrToInt(Trim(value), v)) v = DefaultInt;
        return field.SetAsInteger(v);
    }
    case Column::Int64: {
        std::int64_t v = 0;
        if (!TryStrToInt64(Trim(value), v)) v = DefaultInt;
        return field.SetAsInteger(v);
    }
    case Column::Float: {
        double v = 0;
        if (!TryStrToFloat(Trim(value), v)) v = DefaultInt;
        return field.SetAsFloat(v);
    }
    case Column::Text:
        if (TrimData) return field.SetAsString(Trim(value));
        return field.SetAsString(value);
    default:
        return StoreCanonical(column, value, line);
    }
}

void TPgCSV::StoreCanonical(const Column& column, std::string_view text, int line) {
    TField& field = *column.field;
    const auto fail = [&](std::string_view what) {
        throw Error(fmt::format("Zeile {}, Spalte '{}': '{}' ist {}", line, field.DisplayLabel(),
                                text, what));
    };
    if (text.empty()) return field.Clear();
    std::string_view value = text;
    // Other programs' files hold their own forms; the gateway's holds MySQL's.
    if (ReadsOtherForms(Dialect)) {
        static constexpr std::pair<Column::Kind, TValueKind> kForms[] = {
            {Column::CInteger, TValueKind::Integer}, {Column::CDecimal, TValueKind::Decimal},
            {Column::CFloat, TValueKind::Decimal},   {Column::CDate, TValueKind::Date},
            {Column::CTime, TValueKind::Time},       {Column::CDateTime, TValueKind::DateTime}};
        for (const auto& [kind, form] : kForms)
            if (column.kind == kind)
                value = CanonicalValue(form, text, Dialect.DecimalComma, canonical_).value_or(text);
    }
    TDateTime when = 0;
    // Writers of formats whose numbers hold fewer digits than the field's
    // type learn whether any value has them.
    if (column.kind == Column::CInteger || column.kind == Column::CDecimal)
        field.LongestValue = std::max(
            field.LongestValue, static_cast<int>(value.size() - (value.front() == '-' ? 1 : 0)));
    switch (column.kind) {
    case Column::CInteger: {
        std::int64_t v = 0;
        if (!ParseNumber(value, v)) fail("keine ganze Zahl");
        try {
            return field.SetAsInteger(v);
        } catch (const Error& e) {
            fail(fmt::format("zu groß ({})"_cp1252, e.what()));
        }
        return;
    }
    case Column::CDecimal:
        // SetAsDecimal checks the form; the message names the place.
        try {
            return field.SetAsDecimal(value);
        } catch (const Error&) {
            fail("keine Dezimalzahl");
        }
        return;
    case Column::CFloat: {
        double v = 0;
        if (!ParseNumber(value, v) || !std::isfinite(v)) fail("keine Zahl");
        return field.SetAsFloat(v);
    }
    case Column::CDate:
    case Column::CDateTime: {
        const bool date = column.kind == Column::CDate;
        const Parsed parsed = date ? ParseDate(value, when) : ParseDateTime(value, when);
        if (parsed == Parsed::Bad)
            fail(date ? "kein Datum (JJJJ-MM-TT)" : "kein Zeitpunkt (JJJJ-MM-TT hh:mm:ss)");
        if (parsed == Parsed::Null) return field.Clear();
        return field.SetAsDateTime(when);
    }
    case Column::CTime:
        if (!ParseTime(value, false, when)) fail("keine Uhrzeit (hh:mm:ss)");
        return field.SetAsDateTime(when);
    default:
        return;
    }
}

std::size_t TPgCSV::StoreLine(std::string_view line, int lineNumber, std::vector<Column>& columns,
                              std::size_t& count, std::vector<std::string_view>& values) {
    Dataset->Append();
    if (count == 0) count = CountItems(CSVMap, std::string_view(&Seprator, 1));
    const std::size_t items = SplitLine(line, count, values);
    StoreValues(values, count, lineNumber, columns);
    Dataset->Post();
    return items;
}

std::size_t TPgCSV::StoreRecord(int lineNumber, std::vector<Column>& columns, std::size_t& count,
                                std::vector<std::string_view>& values) {
    Dataset->Append();
    if (count == 0) count = CountItems(CSVMap, std::string_view(&Seprator, 1));
    const std::size_t items = values.size();
    // Values the record lacks are empty, as in a short gateway line.
    if (items < count) values.resize(count);
    StoreValues(values, count, lineNumber, columns);
    Dataset->Post();
    return items;
}

void TPgCSV::StoreValues(const std::vector<std::string_view>& values, std::size_t count,
                         int lineNumber, std::vector<Column>& columns) {
    for (std::size_t q = 0; q < count; ++q) {
        if (q == columns.size()) columns.push_back(MakeColumn(q + 1));
        const Column& column = columns[q];
        if (column.ignore) continue;
        // A missing field fails on every line with the dataset's own error.
        if (!column.field) Dataset->FieldByName(column.item.Name);
        StoreValue(column, values[q], lineNumber);
    }
}

void TPgCSV::CSVToDataset() {
    CheckDataset(Dataset);
    Operation operation(*this);
    TTextLineReader file(
        CSVFile,
        std::max<std::size_t>(kMinReadBuffer,
                              static_cast<std::size_t>(std::max<std::int32_t>(BufferSize, 0))),
        CSVDescriptor);
    // An RFC 4180 file is read whole: a record may span lines.
    const bool records = Dialect.Form == TCsvForm::Rfc4180;
    const TStableBytes bytes = records ? file.ReadAll() : file.Source();
    std::optional<TCsvRecords> rfc;
    if (records) rfc.emplace(bytes.bytes, Dialect);
    LostCharacters = 0;
    UnclosedQuote = false;
    // Text values stay views into the mapped file instead of copies of it.
    Dataset->AttachSource(bytes);
    if (AutoOpen) {
        Fire(BeforeOpenTable, *this);
        Dataset->Open();
        Fire(AfterOpenTable, *this);
    }
    Fire(BeforeExport, *this);
    int recordNumber = 0;
    ShortDateFormatScope dateFormat(DateFormat);
    DisabledControlsScope controls(*Dataset);

    std::vector<Column> columns;
    std::size_t count = 0; // map items, worked out at the first line
    std::vector<std::string_view> values;
    std::string_view line;
    // The next line, or record with its values.
    const auto read = [&] {
        if (!records) return file.ReadLine(line);
        if (!rfc->Next(values)) return false;
        line = rfc->Raw();
        return true;
    };
    for (int skipped = 0; skipped < SkipLines && read(); ++skipped) {}
    while (!stop_ && read()) {
        try {
            const int lineNumber = records ? rfc->Line() : recordNumber + 1 + SkipLines;
            const std::size_t items = records ? StoreRecord(lineNumber, columns, count, values)
                                              : StoreLine(line, lineNumber, columns, count, values);
            if (OnReadLine) OnReadLine(*this, lineNumber, line, items);
        } catch (const std::exception& e) {
            if (!SilentExport) throw;
            // The unfinished record is left as it is; the next Append posts it.
            TPgCSVErrorResponse response = pgcsvIgnore;
            if (ExportError) ExportError(*this, e.what(), recordNumber, response);
            if (response == pgcsvAbort) break;
        }
        Fire(OnAddRecord, *this);
        if (ExportProgress) ExportProgress(*this, recordNumber, stop_);
        ++recordNumber;
    }

    controls.Enable();
    if (rfc) {
        LostCharacters = rfc->LostCharacters();
        UnclosedQuote = rfc->Unclosed();
    }
    Fire(AfterExport, *this);
    // The dataset closes while the file is still open and DateFormat in force.
    if (AutoOpen) {
        Fire(BeforeCloseTable, *this);
        Dataset->Close();
        Fire(AfterCloseTable, *this);
    }
    file.Close();
    dateFormat.Restore();
}

// --- writing the dataset to the file -------------------------------------------

std::string TPgCSV::RecordLine(std::vector<Column>& columns) {
    const std::string_view separator(&Seprator, 1);
    if (columns.empty()) {
        const std::size_t count = CountItems(CSVMap, separator);
        for (std::size_t q = 1; q <= count; ++q) {
            Column column;
            column.item = MapItem(q);
            if (column.item.IsField) column.field = &Dataset->FieldByName(column.item.Name);
            columns.push_back(std::move(column));
        }
    }
    std::string line;
    for (std::size_t q = 0; q < columns.size(); ++q) {
        const Column& column = columns[q];
        if (q > 0) line += Seprator;
        std::string value = column.field ? column.field->AsString() : column.item.Name;
        if (column.field && TrimData) value = Trim(value);
        if (UseDelimiter) line += Delimiter;
        line += value;
        if (UseDelimiter) line += Delimiter;
    }
    line += "\r\n";
    return line;
}

void TPgCSV::DatasetToCSV() {
    CheckDataset(Dataset);
    Operation operation(*this);
    std::optional<TFileStream> file;
    if (EmptyTable) {
        Fire(BeforeEmptyTable, *this);
        file.emplace(CSVFile, TFileStream::fmCreate);
        Fire(AfterEmptyTable, *this);
    } else {
        file.emplace(CSVFile, TFileStream::fmAppend);
    }
    if (AutoOpen) {
        Fire(BeforeOpenTable, *this);
        Dataset->Open();
        Fire(AfterOpenTable, *this);
    }
    Fire(BeforeImport, *this);
    Dataset->First();
    if (Trim(CSVMap).empty()) {
        CSVMap.clear();
        for (int i = 0; i < Dataset->FieldCount(); ++i) {
            if (i > 0) CSVMap += Seprator;
            CSVMap += FieldIndicator + Dataset->Fields(i).FieldName();
        }
    }

    std::vector<Column> columns; // resolved at the first record
    TStream& out = *file;
    int recordNumber = 0;
    while (!Dataset->Eof() && !stop_) {
        out.Write(RecordLine(columns));
        Dataset->Next();
        if (ImportProgress) ImportProgress(*this, recordNumber, stop_);
        ++recordNumber;
    }
    Fire(AfterImport, *this);
    if (AutoOpen) {
        Fire(BeforeCloseTable, *this);
        Dataset->Close();
        Fire(AfterCloseTable, *this);
    }
    file->Close();
}

} // namespace velquin
