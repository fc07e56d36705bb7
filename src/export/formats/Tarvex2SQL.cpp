#include "export/formats/Tarvex2SQL.h"

#include "export/engine/TarvexEngDB.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

#include <cctype>
#include <fmt/format.h>
#include <initializer_list>

namespace velquin {

namespace {

// The type text's "%d" filled in order from Args ("%%" is a percent sign);
// a pattern asking for more numbers than there are, or for anything but
// numbers, fails like the platform's Format.
std::string FormatTypeText(const std::string& Pattern, std::initializer_list<int> Args) {
    if (Pattern.find("%d") == std::string::npos) return Pattern;
    std::string out;
    auto next = Args.begin();
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != '%') {
            out += Pattern[i];
            continue;
        }
        const char conversion = i + 1 < Pattern.size() ? Pattern[i + 1] : '\0';
        ++i;
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 'd' && next != Args.end()) {
            out += std::to_string(*next++);
        } else {
            throw Error("Format '" + Pattern + "' ung\xFCltig oder nicht vereinbar mit Argument");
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
    for (char c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' &&
            static_cast<unsigned char>(c) < 0x80)
            return false;
    return true;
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
        if (!name.empty()) name = AnsiUpperCase(name.substr(0, 1)) + name.substr(1);
        break;
    case ecNormal:
        name = Column.FieldName;
        break;
    }
    if (SQLQuote != 0 && name.find(' ') != std::string::npos) name = SQLQuote + name + SQLQuote;
    return name;
}

std::string TTarvexToSQL::TypeText(TTarvexColumn& Column) const {
    TTarvexCustomDataEngine& engine = *CurrentEngine();
    TFieldType type;
    int size;
    bool required;
    if (TField* field = engine.GetField(Column)) {
        type = field->DataType();
        size = field->Size();
        required = field->Required;
    } else {
        type = engine.GetFieldType(Column);
        size = Column.Width;
        required = engine.IsRequired(Column);
    }
    // Storage sizes of the stored values: strings hold a terminating zero.
    const TTarvexSQLTypes& t = SQLTypes;
    std::string text;
    switch (type) {
    case ftString:
        text = FormatTypeText(t.ftString, {size + 1});
        break;
    case ftSmallint:
        text = FormatTypeText(t.ftSmallint, {2});
        break;
    case ftInteger:
        text = FormatTypeText(t.ftInteger, {4});
        break;
    case ftWord:
        text = FormatTypeText(t.ftWord, {2});
        break;
    case ftBoolean:
        text = FormatTypeText(t.ftBoolean, {2});
        break;
    case ftFloat:
        text = FormatTypeText(t.ftFloat, {8, 15}); // 15: the platform's float precision
        break;
    case ftCurrency:
        text = FormatTypeText(t.ftCurrency, {8, 15});
        break;
    case ftBCD:
        text = FormatTypeText(t.ftBCD, {8});
        break;
    case ftDate:
        text = FormatTypeText(t.ftDate, {8});
        break;
    case ftTime:
        text = FormatTypeText(t.ftTime, {8});
        break;
    case ftDateTime:
        text = FormatTypeText(t.ftDateTime, {8});
        break;
    case ftAutoInc:
        text = FormatTypeText(t.ftAutoInc, {4});
        break;
    case ftGraphic:
        text = FormatTypeText(t.ftGraphic, {size});
        break;
    case ftLargeint:
        text = FormatTypeText(t.ftLargeint, {8});
        break;
    default:
        if (type == ftMemo || type == ftFmtMemo)
            text = FormatTypeText(t.ftMemo, {size});
        else if (IsBlobFieldType(type))
            text = FormatTypeText(t.ftBlob, {size});
        else
            text = "#UNKNOWN#";
        break;
    }
    return text + (required ? " NOT NULL" : " NULL");
}

void TTarvexToSQL::FieldToText(TField* Field, std::string& Text) {
    if (!Field) {
        Text.clear();
        return;
    }
    const TFieldType type = Field->DataType();
    if (BlankIfZero && Field->IsNull()) {
        Text = "NULL";
    } else if (type == ftBoolean) {
        Text = Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    } else if (type == ftDate) {
        Text = FormatDateTime(DataFormats.GetDateFormat(), Field->AsDateTime());
    } else if (type == ftTime) {
        Text = FormatDateTime(DataFormats.GetTimeFormat(), Field->AsDateTime());
    } else if (type == ftDateTime) {
        Text = FormatDateTime(DataFormats.GetDateTimeFormat(), Field->AsDateTime());
    } else if (Field->IsNumeric() && Field->IsNull()) {
        Text = "0";
    } else {
        TTarvexToCellFile::FieldToText(Field, Text);
    }
}

void TTarvexToSQL::WriteFileBegin() {
    TTarvexToCellFile::WriteFileBegin();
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
    if (TableName.empty()) TableName = GetDatasetTableName(GetExportDataset(*this));
    if (TableName.empty()) TableName = Name;
    // Backquotes keep a reserved word such as SQL a name in MySQL, MariaDB
    // and SQLite alike.
    const std::string table =
        SQLQuote != 0 && PlainIdentifier(TableName) ? "`" + TableName + "`" : TableName;
    insertHead_ = "INSERT INTO " + table + "\r\n  (" + columnList_ + ")\r\nVALUES\r\n  (";
    // The script's character set; MS-DOS text of a page MySQL cannot name
    // goes back to the ANSI page.
    const char* charset = MySqlCharset(TextCodePage());
    backToAnsi_ = !charset && CharacterSet == csASCII_MSDOS;
    if (!charset) charset = MySqlCharset(CodePageSettings.AnsiCodePage);
    if (charset)
        WriteString(std::string("/*!40101 SET NAMES ") + charset + " */" + SQLTerm + "\r\n");
    WriteString(std::string(kLiteralBackslashes) + SQLTerm + "\r\n\r\n");
    if (AddCreateTable)
        WriteString("CREATE TABLE " + table + " (" + definitions + "\r\n)" + SQLTerm + "\r\n\r\n");
}

void TTarvexToSQL::BeginRow(bool IsCaption) {
    TTarvexToCellFile::BeginRow(IsCaption);
    if (InDataSection) WriteString(insertHead_);
}

void TTarvexToSQL::WriteCell(TField* Field, TCellType CellType, int ARow, int ACol,
                             const std::string& Text, TAlignment Alignment, TFont* Font,
                             TColor Color) {
    TTarvexToCellFile::WriteCell(Field, CellType, ARow, ACol, Text, Alignment, Font, Color);
    if (backToAnsi_) {
        ansi_ = OemToAnsi(Text);
        WriteText(Field, CellType, ACol, ansi_);
    } else {
        WriteText(Field, CellType, ACol, Text);
    }
}

void TTarvexToSQL::WriteText(TField* Field, TCellType CellType, int ACol, const std::string& Text) {
    if (!InDataSection) {
        WriteString("/* " + Text + " */");
        return;
    }
    const char sep = FormatSettings.DecimalSeparator;
    bool quote = false;
    if (SQLQuote != 0) {
        const bool commaDecimal = sep == ',' && Text.find(sep) != std::string::npos;
        if (Field) {
            const TFieldType type = Field->DataType();
            if (!Field->IsNumeric() && type != ftBoolean)
                quote = true;
            else if (Field->IsNumeric() && commaDecimal && CellType != ctBlank)
                quote = true;
        } else if (CellType == ctString || CellType == ctDateTime || CellType == ctDate ||
                   CellType == ctCurrency || CellType == ctTime) {
            quote = true;
        } else if (CellType == ctDouble && commaDecimal) {
            quote = true;
        }
    }
    if (quote) {
        cell_.assign(1, SQLQuote);
        for (char c : Text) {
            cell_ += c;
            if (c == SQLQuote) cell_ += c;
        }
        cell_ += SQLQuote;
    } else {
        // An unquoted empty value (a blanked zero, say) would break the
        // statement; it stands for no value.
        cell_ = Text.empty() ? "NULL" : Text;
    }
    if (ACol < VisibleColumnCount() - 1) cell_ += ", ";
    WriteString(cell_);
}

void TTarvexToSQL::EndRow(bool IsCaption) {
    TTarvexToCellFile::EndRow(IsCaption);
    if (!InDataSection) {
        WriteString("\r\n");
        return;
    }
    WriteString(")" + SQLTerm + "\r\n\r\n");
    if (!IsCaption) CheckBatch();
}

void TTarvexToSQL::WriteFileEnd() {
    TTarvexToCellFile::WriteFileEnd();
    CheckBatch();
}

void TTarvexToSQL::CheckBatch() {
    ++batchCount_;
    if (batchCount_ >= BatchRecCount) {
        WriteString(CommitTerm + "\r\n\r\n");
        batchCount_ = 0;
    }
}

} // namespace velquin
