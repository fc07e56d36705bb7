/*
 * Turns exported rows into an SQL script. WriteFileBegin settles the column and table names,
 * prepares the fixed text that surrounds a row's values, and writes the session lines and the
 * optional CREATE TABLE. After that each row is gathered in row_: BeginRow starts it, WriteCell
 * adds values or comments through WriteText, and EndRow writes it in one go and counts data rows
 * towards the batch commit. FieldToText and the quoting share one remembered null check, which
 * BeginRow has to reset for every record.
 */
#include "export/formats/Tarvex2SQL.h"

#include "export/engine/TarvexEngDB.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <array>
#include <cctype>
#include <fmt/format.h>
#include <span>

namespace velquin {

namespace {

// The type text's "%d" filled in order from Args ("%%" is a percent sign);
// a pattern asking for more numbers than there are, or for anything but
// numbers, fails like the platform's Format.
std::string FormatTypeText(const std::string& Pattern, std::span<const int> Args) {
    // A text without a "%d", such as INTEGER, comes back unchanged, percent signs included; only
    // the others are parsed below.
    if (Pattern.find("%d") == std::string::npos) return Pattern;
    std::string out;
    auto next = Args.begin();
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != '%') {
            out += Pattern[i];
            continue;
        }
        // A lone percent sign at the end yields a 0 character here, which matches neither
        // conversion and so ends in the error.
        const char conversion = i + 1 < Pattern.size() ? Pattern[i + 1] : '\0';
        ++i;
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 'd' && next != Args.end()) {
            // Numbers left over are ignored: with 8 and 15, "FLOAT(%d)" becomes FLOAT(8), while a
            // third "%d" would throw.
            out += std::to_string(*next++);
        } else {
            throw Error("Format '" + Pattern +
                        "' ungültig oder nicht vereinbar mit Argument"_cp1252);
        }
    }
    return out;
}

// MySQL's names of the code pages a script can be in (its latin1 is
// Windows-1252); nullptr for a page it has no name for.
const char* MySqlCharset(int CodePage) {
    static constexpr std::pair<int, const char*> kNames[] = {{1252, "latin1"}, {850, "cp850"}};
    for (const auto& [page, name] : kNames)
        if (page == CodePage) return name;
    return nullptr;
}

// A name of letters, digits, _ and $ only, which backquotes can enclose as it
// is; any other name is taken as written (already quoted, or with a schema).
bool PlainIdentifier(const std::string& Name) {
    if (Name.empty()) return false;
    // Bytes from 0x80 up pass as well, so accented letters keep a name plain, while a space, dot
    // or backquote does not. The cast is needed because isalnum is undefined for negative char
    // values.
    for (char c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' &&
            static_cast<unsigned char>(c) < 0x80)
            return false;
    return true;
}

// The numbers a type text's "%d"s receive: storage sizes of the stored
// values, the field's size, or its size with a string's terminating zero.
constexpr int kFieldSize = -1;
// Both markers are negative so that they cannot be confused with the positive literal sizes in the
// rows.
constexpr int kFieldSizeZero = -2;

// Pattern points to a member, not to a text, so the constant table follows whatever the caller has
// put in SQLTypes. Only the first Count entries of Args are offered to the pattern; a second "%d"
// in a one-number text therefore throws instead of printing the unused 0.
struct TSQLTypeRow {
    TFieldType Type;
    std::string TTarvexSQLTypes::*Pattern;
    std::size_t Count;
    std::array<int, 2> Args;
};

constexpr int kFloatPrecision = 15; // the platform's float precision

const TSQLTypeRow kSQLTypeRows[] = {
    {ftString, &TTarvexSQLTypes::ftString, 1, {kFieldSizeZero}},
    {ftSmallint, &TTarvexSQLTypes::ftSmallint, 1, {2}},
    {ftInteger, &TTarvexSQLTypes::ftInteger, 1, {4}},
    {ftWord, &TTarvexSQLTypes::ftWord, 1, {2}},
    {ftBoolean, &TTarvexSQLTypes::ftBoolean, 1, {2}},
    {ftFloat, &TTarvexSQLTypes::ftFloat, 2, {8, kFloatPrecision}},
    {ftCurrency, &TTarvexSQLTypes::ftCurrency, 2, {8, kFloatPrecision}},
    {ftBCD, &TTarvexSQLTypes::ftBCD, 1, {8}},
    {ftDate, &TTarvexSQLTypes::ftDate, 1, {8}},
    {ftTime, &TTarvexSQLTypes::ftTime, 1, {8}},
    {ftDateTime, &TTarvexSQLTypes::ftDateTime, 1, {8}},
    {ftAutoInc, &TTarvexSQLTypes::ftAutoInc, 1, {4}},
    {ftGraphic, &TTarvexSQLTypes::ftGraphic, 1, {kFieldSize}},
    {ftLargeint, &TTarvexSQLTypes::ftLargeint, 1, {8}},
    {ftMemo, &TTarvexSQLTypes::ftMemo, 1, {kFieldSize}},
    {ftFmtMemo, &TTarvexSQLTypes::ftMemo, 1, {kFieldSize}},
};
// Every other blob type.
constexpr TSQLTypeRow kSQLBlobRow{ftBlob, &TTarvexSQLTypes::ftBlob, 1, {kFieldSize}};

// The row of a field type; nullptr for a type the script has no text for.
const TSQLTypeRow* FindSQLTypeRow(TFieldType Type) {
    for (const TSQLTypeRow& row : kSQLTypeRows)
        if (row.Type == Type) return &row;
    // Reached only after the table has been searched, so graphic and memo fields keep their own
    // texts and do not fall into the general blob row.
    return IsBlobFieldType(Type) ? &kSQLBlobRow : nullptr;
}

} // namespace

TTarvexToSQL::TTarvexToSQL() {
    Options.Exclude(soBlankRowAfterCaptions);
    SetTableType(etSQL);
}

std::string TTarvexToSQL::ColumnName(const TTarvexColumn& Column) const {
    std::string name;
    switch (FieldNameCharCase) {
    case ecUpperCase:
        name = AnsiUpperCase(Column.FieldName);
        break;
    case ecLowerCase:
        name = AnsiLowerCase(Column.FieldName);
        break;
    case ecProper:
        name = AnsiLowerCase(Column.FieldName);
        // Only the first character is raised again: ORDER DATE becomes Order date, not Order Date.
        if (!name.empty()) name = AnsiUpperCase(name.substr(0, 1)) + name.substr(1);
        break;
    case ecNormal:
        name = Column.FieldName;
        break;
    }
    // IdentifierQuote takes precedence and encloses every name; without it, SQLQuote is put only
    // around names that contain a space.
    if (IdentifierQuote != 0) return QuotedIdentifier(name);
    if (SQLQuote != 0 && name.find(' ') != std::string::npos) name = SQLQuote + name + SQLQuote;
    return name;
}

std::string TTarvexToSQL::QuotedIdentifier(const std::string& Name) const {
    std::string quoted;
    AppendQuoted(quoted, Name, IdentifierQuote);
    return quoted;
}

std::string TTarvexToSQL::TypeText(TTarvexColumn& Column) const {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    TFieldType type;
    int size;
    bool required;
    if (TField* field = engine.GetField(Column)) {
        const auto index = static_cast<std::size_t>(field->Index());
        // An explicit type is returned before the NULL or NOT NULL suffix is added, so it has to
        // carry its own if one is wanted.
        if (index < ColumnTypes.size() && !ColumnTypes[index].empty()) return ColumnTypes[index];
        type = field->DataType();
        size = field->Size();
        required = field->Required;
    } else {
        // Without a dataset field the engine supplies the type, and the column's width stands in
        // for the field size.
        type = engine.GetFieldType(Column);
        size = Column.Width;
        required = engine.IsRequired(Column);
    }
    // Stays in the script as a visible marker when FindSQLTypeRow has no row for the type.
    std::string text = "#UNKNOWN#";
    if (const TSQLTypeRow* row = FindSQLTypeRow(type)) {
        std::array<int, 2> args{};
        // The markers are replaced by real sizes here: a string field of size 20 passes 21, so
        // CHAR(%d) becomes CHAR(21).
        for (std::size_t i = 0; i < row->Count; ++i)
            args[i] = row->Args[i] == kFieldSize       ? size
                      : row->Args[i] == kFieldSizeZero ? size + 1
                                                       : row->Args[i];
        text =
            FormatTypeText(SQLTypes.*(row->Pattern), std::span<const int>(args.data(), row->Count));
    }
    return text + (required ? " NOT NULL" : " NULL");
}

void TTarvexToSQL::FieldToText(TField* Field, std::string& Text) {
    if (!Field) {
        Text.clear();
        return;
    }
    const TFieldType type = Field->DataType();
    // Tested ahead of the type branches, so that a null boolean or date is not formatted as if it
    // held a value.
    if ((BlankIfZero || NullValues) && IsNull(Field)) {
        Text = "NULL";
    } else if (type == ftBoolean) {
        Text = Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    } else if (type == ftDate || type == ftTime || type == ftDateTime) {
        Text = FormatDateTime(DateTimeFormat(type), Field->AsDateTime());
    } else if (Field->IsNumeric() && IsNull(Field)) {
        Text = "0";
    } else {
        TTarvexToCellFile::FieldToText(Field, Text);
    }
}

void TTarvexToSQL::WriteFileBegin() {
    batchCount_ = 0;
    columnList_.clear();
    std::string definitions;
    for (const auto& column : Columns) {
        if (!column->Visible) continue;
        const std::string name = ColumnName(*column);
        if (!columnList_.empty()) columnList_ += ", ";
        columnList_ += name;
        if (AddCreateTable) {
            if (!definitions.empty()) definitions += ", ";
            definitions += "\r\n   " + name + " " + TypeText(*column);
        }
    }
    // An explicit TableName wins, then the dataset's table name, then the exporter's own Name.
    if (TableName.empty()) TableName = GetDatasetTableName(GetExportDataset(*this));
    if (TableName.empty()) TableName = Name;
    // Backquotes keep a reserved word such as SQL a name in MySQL, MariaDB
    // and SQLite alike.
    const std::string table = IdentifierQuote != 0 ? QuotedIdentifier(TableName)
                              : SQLQuote != 0 && PlainIdentifier(TableName) ? "`" + TableName + "`"
                                                                            : TableName;
    // Everything before a row's first value is the same for all records, so it is built once and
    // copied by BeginRow; insertEnd_ closes the parenthesis opened here.
    insertHead_ = "INSERT INTO " + table + "\r\n  (" + columnList_ + ")\r\nVALUES\r\n  (";
    insertEnd_ = ")" + SQLTerm + "\r\n\r\n";
    row_.clear();
    // FieldKind recognises its entries by field pointer, so those of an earlier export must go: a
    // new field could lie at an old address.
    fieldKinds_.clear();
    // The script's character set; MS-DOS text of a page MySQL cannot name
    // goes back to the ANSI page.
    const char* charset = MySqlCharset(TextCodePage());
    // For example, text in page 850 is named cp850 and stays as it is. MS-DOS text in page 437 has
    // no name in the list, so WriteCell converts it and the script is labelled with the ANSI page,
    // if that one has a name.
    backToAnsi_ = !charset && CharacterSet == csASCII_MSDOS;
    if (!charset) charset = MySqlCharset(CodePageSettings.AnsiCodePage);
    if (charset)
        WriteString(std::string("/*!40101 SET NAMES ") + charset + " */" + SQLTerm + "\r\n");
    // Must come before the first INSERT, since WriteText doubles quotes but leaves backslashes as
    // they are.
    WriteString(std::string(kLiteralBackslashes) + SQLTerm + "\r\n\r\n");
    if (AddCreateTable)
        WriteString("CREATE TABLE " + table + " (" + definitions + "\r\n)" + SQLTerm + "\r\n\r\n");
}

void TTarvexToSQL::BeginRow(bool /*IsCaption*/) {
    // The same field object serves every record, so an answer kept from the previous row would
    // match by pointer and be wrong; with a single column this would happen on every row.
    nullField_ = {};
    // A row's text is gathered and written at its end.
    if (InDataSection)
        row_.assign(insertHead_);
    else
        row_.clear();
}

void TTarvexToSQL::WriteCell(TField* Field, TCellType CellType, int /*ARow*/, int ACol,
                             const std::string& Text, TAlignment /*Alignment*/, TFont* /*Font*/,
                             TColor /*Color*/) {
    // Converted before quoting, so that WriteText searches for quotes in the bytes that are really
    // written.
    if (backToAnsi_) {
        ansi_ = OemToAnsi(Text);
        WriteText(Field, CellType, ACol, ansi_);
    } else {
        WriteText(Field, CellType, ACol, Text);
    }
}

const TTarvexToSQL::TFieldKind& TTarvexToSQL::FieldKind(const TField* Field) {
    const auto index = static_cast<std::size_t>(Field->Index());
    // Growing the vector invalidates references returned earlier, so a caller must finish with one
    // kind before asking for the next.
    if (index >= fieldKinds_.size()) fieldKinds_.resize(index + 1);
    TFieldKind& kind = fieldKinds_[index];
    // True on first use, when the entry is still empty, and again if a different field turns up at
    // the same index.
    if (kind.Field != Field) {
        kind.Field = Field;
        kind.Numeric = Field->IsNumeric();
        kind.Text = !kind.Numeric && Field->DataType() != ftBoolean;
    }
    return kind;
}

const std::string& TTarvexToSQL::DateTimeFormat(TFieldType Type) {
    const TTarvexDataFormats& f = DataFormats;
    const std::array<int, 5> settings{f.DateOrder, f.DateSeparator, f.TimeSeparator,
                                      f.FourDigitYear, f.LeadingZerosInDate};
    // The empty check forces the first build: the initial zero settings could equal the real ones
    // and leave the formats blank.
    if (settings != dateTimeFormats_.Settings || dateTimeFormats_.Date.empty())
        dateTimeFormats_ = {settings, f.GetDateFormat(), f.GetTimeFormat(), f.GetDateTimeFormat()};
    return Type == ftDate   ? dateTimeFormats_.Date
           : Type == ftTime ? dateTimeFormats_.Time
                            : dateTimeFormats_.DateTime;
}

bool TTarvexToSQL::IsNull(TField* Field) {
    // Remembers one field only, which is enough because FieldToText and WriteText handle the same
    // cell in turn.
    if (Field != nullField_.first) nullField_ = {Field, Field->IsNull()};
    return nullField_.second;
}

void TTarvexToSQL::WriteText(TField* Field, TCellType CellType, int ACol, const std::string& Text) {
    if (!InDataSection) {
        row_ += "/* ";
        row_ += Text;
        row_ += " */";
        return;
    }
    const char sep = FormatSettings.DecimalSeparator;
    bool quote = false;
    if (SQLQuote != 0) {
        // Searched only for numbers: texts are quoted anyway.
        const auto commaDecimal = [&] { return sep == ',' && Text.find(sep) != std::string::npos; };
        if (Field) {
            // Booleans are neither Numeric nor Text and so stay unquoted. Cells without a field
            // are judged by CellType instead.
            const TFieldKind& kind = FieldKind(Field);
            if (NullValues && IsNull(Field))
                quote = false; // the NULL of FieldToText
            else if (kind.Text)
                quote = true;
            else if (kind.Numeric && CellType != ctBlank && commaDecimal())
                quote = true;
        } else if (CellType == ctString || CellType == ctDateTime || CellType == ctDate ||
                   CellType == ctCurrency || CellType == ctTime) {
            quote = true;
        } else if (CellType == ctDouble && commaDecimal()) {
            quote = true;
        }
    }
    if (quote) {
        row_ += SQLQuote;
        // Copied in runs between quotes; each quote doubled.
        for (std::size_t from = 0;;) {
            const std::size_t quoteAt = Text.find(SQLQuote, from);
            if (quoteAt == std::string::npos) {
                row_.append(Text, from);
                break;
            }
            // The run includes the quote found, and the next line adds its twin: O"Neil is copied
            // as O", then ", then Neil, giving O""Neil.
            row_.append(Text, from, quoteAt + 1 - from);
            row_ += SQLQuote;
            from = quoteAt + 1;
        }
        row_ += SQLQuote;
    } else {
        // An unquoted empty value (a blanked zero, say) would break the
        // statement; it stands for no value.
        row_ += Text.empty() ? std::string_view("NULL") : std::string_view(Text);
    }
    // ACol counts from 0, so with three visible columns a comma follows columns 0 and 1 but not 2.
    if (ACol < VisibleColumnCount() - 1) row_ += ", ";
}

void TTarvexToSQL::EndRow(bool IsCaption) {
    row_ += InDataSection ? std::string_view(insertEnd_) : std::string_view("\r\n");
    WriteString(row_);
    // Captions and lines outside the data section are written but do not count towards a batch.
    if (InDataSection && !IsCaption) CheckBatch();
}

void TTarvexToSQL::WriteFileEnd() {
    CheckBatch();
}

void TTarvexToSQL::CheckBatch() {
    // Counted before the comparison, so a BatchRecCount of 1 or less commits after every record.
    ++batchCount_;
    if (batchCount_ >= BatchRecCount) {
        WriteString(CommitTerm + "\r\n\r\n");
        batchCount_ = 0;
    }
}

} // namespace velquin
