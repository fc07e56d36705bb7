#pragma once

#include "export/engine/Tarvex2Cell.h"

#include <array>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

enum TFieldCharCase { ecNormal, ecUpperCase, ecLowerCase, ecProper };

// The SQL type text per source field type; "%d" stands for the field's
// storage size.
class TTarvexSQLTypes {
public:
    std::string ftString = "CHAR(%d)";
    std::string ftSmallint = "INTEGER";
    std::string ftInteger = "INTEGER";
    std::string ftWord = "INTEGER";
    std::string ftBoolean = "INTEGER";
    std::string ftFloat = "DECIMAL";
    std::string ftCurrency = "MONEY";
    std::string ftBCD = "DECIMAL";
    std::string ftDate = "DATETIME";
    std::string ftTime = "DATETIME";
    std::string ftDateTime = "DATETIME";
    std::string ftAutoInc = "IDENTITY";
    std::string ftBlob = "BLOB";
    std::string ftMemo = "BLOB";
    std::string ftGraphic = "IMAGE";
    std::string ftLargeint = "INTEGER";

    void Assign(const TTarvexSQLTypes& Source) { *this = Source; }
};

// A script of SQL statements: an optional CREATE TABLE, one INSERT per
// record, a commit line after every batch; header and footer lines become
// comments. Lines end with CR LF. It speaks MySQL's dialect: its first lines
// name its character set and keep backslashes literal, and a plain table
// name is in backquotes.
class TTarvexToSQL : public TTarvexToCellFile {
public:
    // A leading line of every script, after the character set. MySQL and
    // MariaDB read a backslash in a string as an escape by default, so a value
    // ending in a backslash could end its literal and let the rest of the
    // value run as SQL; this line, a comment for every other database, makes
    // them read values as standard SQL does.
    static constexpr const char* kLiteralBackslashes =
        "/*!40101 SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@sql_mode, ''), "
        "'NO_BACKSLASH_ESCAPES') */";

    TTarvexToSQL();

    bool AddCreateTable = false;
    std::string SQLTerm = ";";
    char SQLQuote = '"'; // 0 switches all quoting off
    std::string CommitTerm = "COMMIT;";
    int BatchRecCount = INT_MAX;
    TFieldCharCase FieldNameCharCase = ecNormal;
    TTarvexSQLTypes SQLTypes;
    // For a table whose real column types are known: the type text of each
    // field by its index, written as it is; an empty or missing entry takes
    // SQLTypes'.
    std::vector<std::string> ColumnTypes;
    // When set, the table and every column name are enclosed in it (one
    // inside doubled), whatever they hold.
    char IdentifierQuote = 0;
    // A null value is written as NULL (else as the field type's empty value).
    bool NullValues = false;

    void FieldToText(TField* Field, std::string& Text) override;

protected:
    bool CanAppend() override { return true; }
    bool SupportsTitles() override { return false; }
    void WriteFileBegin() override;
    void BeginRow(bool IsCaption) override;
    void WriteCell(TField* Field, TCellType CellType, int ARow, int ACol, const std::string& Text,
                   TAlignment Alignment, TFont* Font, TColor Color) override;
    void EndRow(bool IsCaption) override;
    void WriteFileEnd() override;
    // Counts a record; after BatchRecCount of them writes the commit line.
    virtual void CheckBatch();

private:
    // Writes one value (or comment line) whose text is in the script's page.
    void WriteText(TField* Field, TCellType CellType, int ACol, const std::string& Text);
    std::string ColumnName(const TTarvexColumn& Column) const;
    std::string QuotedIdentifier(const std::string& Name) const;
    std::string TypeText(TTarvexColumn& Column) const;

    // What a field holds, for the quoting of its values: looked up once per
    // field, not for every value.
    struct TFieldKind {
        const TField* Field = nullptr;
        bool Numeric = false;
        bool Text = false; // neither a number nor a boolean: always quoted
    };
    const TFieldKind& FieldKind(const TField* Field);
    // The format text of a date, time or date-time field's values.
    const std::string& DateTimeFormat(TFieldType Type);
    // Whether Field's value is null, asked once per cell of a row: FieldToText
    // and the quoting both need it.
    bool IsNull(TField* Field);

    int batchCount_ = 0;
    std::string columnList_;
    std::string insertHead_;                     // "INSERT INTO ... VALUES\r\n  ("
    std::string insertEnd_;                      // ");\r\n\r\n"
    std::string row_;                            // the row being written
    std::vector<TFieldKind> fieldKinds_;         // by the field's index
    std::pair<const TField*, bool> nullField_{}; // the current cell's field and whether it is null
    // The date and time format texts, made again only when the data formats
    // they come from change.
    struct {
        std::array<int, 5> Settings{};
        std::string Date, Time, DateTime;
    } dateTimeFormats_;
    bool backToAnsi_ = false; // MS-DOS text the script's character set cannot name
    std::string ansi_;
};

} // namespace velquin
