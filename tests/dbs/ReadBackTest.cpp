// Every file the database writers produce, read back whole by the real,
// independent reader of its format: dbfread and Gnumeric for dBase, PSPP
// for SPSS, SQLite and MariaDB for the SQL script, pxlib for Paradox.
#include "DbsSupport.h"
#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2DBF.h"
#include "export/formats/Tarvex2SPSS.h"
#include "export/formats/Tarvex2SQL.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <sstream>

using namespace velquin;
using namespace velquin::test;

namespace {

// Splits at line feeds. A final line feed adds no empty entry, so the tests can check exact line
// counts, and an empty text gives an empty list. A carriage return would stay at the end of its
// line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Records of a CSV text (quotes doubled inside quoted values).
std::vector<std::vector<std::string>> Csv(const std::string& text) {
    // Starts with one record holding one empty value, and each line feed adds another such record,
    // so rows.back().back() exists at every step, even for an empty text.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Looks one character ahead: a doubled quote adds one quote and skips both characters,
            // while a single one ends the quoted part. The text "a""b" in quotes thus gives a"b.
            // The length test comes first, so a quote at the very end closes the value.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                rows.back().back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            // Reached outside quotes only. A line break inside quotes has already been added to
            // the value above, and a carriage return outside quotes is dropped below, so LF and
            // CRLF files give the same records.
            rows.emplace_back(1);
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    // The last line feed has opened a record that nothing filled; without this step each count
    // would be one too high. Just one such record goes, so a blank line in the middle stays as a
    // record with a single empty value.
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// Escapes quotes and backslashes alone and passes all other bytes through, so umlauts are compared
// as raw UTF-8. A value with control characters would not match proper JSON.
std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Converts a copy, so the caller's Windows-1252 rows stay usable for another comparison.
std::vector<std::vector<std::string>> Utf8Rows(const std::vector<std::vector<std::string>>& rows) {
    auto out = rows;
    for (auto& row : out)
        for (auto& v : row)
            v = ToUtf8(v);
    return out;
}

// The rows of the application's checks: umlauts, quotes, separators of
// every kind, a long value, empty values and a leading space.
const std::vector<std::vector<std::string>> kShopRows = {
    {"1001", "M\xFCller", "K\xF6ln", "Kaffeem\xFChle", "12,50", "say \"hi\"; a,b", "", " lead"},
    {"1002", "O'Brien",
     "Stra\xDF"
     "e 7",
     std::string(40, 'w') + "\xE9", "-3", "\xA7 \x80 \xE9 \xB5", "x", "y"},
    {"", "", "", "", "", "", "", ""},
    {"1004", "Wei\xDF", "M\xFCnchen", "B\xFCgeleisen", "0", "tab-free", "z", "last"},
};

// --- dBase ---------------------------------------------------------------------------

std::vector<std::string> DbfRead(const std::string& file) {
    // The expectation on the exit code does not end the calling test, and whatever the script
    // printed is returned. Callers that index the lines therefore assert their number first.
    const auto r =
        RunShell("/usr/bin/python3 " + ReadbackScript("dbs_dbf_dump.py") + " '" + file + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return Lines(r.out);
}

TEST(DbfReadBack, ApplicationExport) {
    if (!RequireProgram("ssconvert")) return;
    AppRun app(kShopRows);
    const std::string file = app.Export("dbf");
    const auto lines = DbfRead(file);
    ASSERT_EQ(lines.size(), 1 + 8 + kShopRows.size());
    EXPECT_EQ(lines[0], "# version=0x03 records=4");
    // The longest value of F3 has 8 bytes, and the field keeps its width of 15. That of F4 has 40
    // + 1 = 41 bytes, since the accented letter is one byte in Windows-1252.
    EXPECT_EQ(lines[3], "# field F3 C 15 0");
    EXPECT_EQ(lines[4], "# field F4 C 41 0"); // widened to the longest value
    for (std::size_t r = 0; r < kShopRows.size(); ++r) {
        // The opening bracket makes the length 1, so a length above 1 means that a value precedes
        // and a comma is due. This also holds for empty values, because they add their two quotes.
        std::string expected = "[";
        for (const auto& v : kShopRows[r])
            expected += (expected.size() > 1 ? ", " : "") + Json(ToUtf8(v));
        EXPECT_EQ(lines[9 + r], expected + "]");
    }
    // Gnumeric reads the same values.
    const auto g = RunShell("sh " + ReadbackScript("dbs_dbf_gnumeric.sh") + " '" + file + "'");
    ASSERT_EQ(g.exitCode, 0) << g.out;
    const auto rows = Csv(g.out);
    ASSERT_EQ(rows.size(), kShopRows.size() + 1);
    EXPECT_EQ(rows[0][0], "F1");
    // The header names the code page, so Gnumeric reads every value whole.
    for (std::size_t r = 0; r < kShopRows.size(); ++r)
        EXPECT_EQ(rows[r + 1], Utf8Rows(kShopRows)[r]) << r;
}

TEST(DbfReadBack, ValueOf300CharactersFillsTheWidestField) {
    // dBase III's widest character field is 254 bytes; the value is cut there.
    auto rows = kShopRows;
    std::string long300;
    // Ten one-byte characters, thirty times over. The cut at 254 falls after 25 full rounds and
    // "abcd".
    for (int i = 0; i < 300; ++i)
        long300 += "abcdefgh\xE4\xF6"[i % 10];
    rows[1][3] = long300;
    AppRun app(rows);
    const auto lines = DbfRead(app.Export("dbf"));
    ASSERT_EQ(lines.size(), 1 + 8 + rows.size());
    EXPECT_EQ(lines[4], "# field F4 C 254 0");
    EXPECT_EQ(lines[10].substr(0, 10), "[\"1002\", \"");
    // The text is cut before the conversion to UTF-8 because the field's limit counts Windows-1252
    // bytes; each umlaut takes two bytes afterwards. The quotes and commas around it prove that
    // the value ends exactly there.
    EXPECT_NE(lines[10].find(", " + Json(ToUtf8(long300.substr(0, 254))) + ", "), std::string::npos)
        << lines[10];
}

TEST(DbfReadBack, TypedTable) {
    if (!RequireProgram("ssconvert")) return;
    WriterRun<TTarvexToDBF> e("typed.dbf");
    FillTypedTable(e.source.Table);
    auto& t = e.source.Table;
    // A fourth record with values at the edges: the largest 32-bit integer, a small negative
    // amount, year 1, and 999999999999.99, whose 15 characters fill the field N 15 2 completely.
    // NOTE is left unset and must read as empty text.
    t.Append();
    t.Fields(0).SetAsInteger(2147483647);
    t.Fields(1).SetAsString("NAME collides");
    t.Fields(2).SetAsFloat(-0.01);
    t.Fields(3).SetAsFloat(999999999999.99);
    t.Fields(4).SetAsDateTime(EncodeDate(1, 1, 1));
    t.Fields(5).SetAsBoolean(true);
    t.Post();
    // The columns of the grid, the name twice: the second becomes NAME1.
    for (const char* name : {"ID", "NAME", "NAME", "PRICE", "WEIGHT", "DAY", "ACTIVE", "NOTE"}) {
        auto& c = e.writer.Columns.Add();
        c.FieldName = name;
        c.Width = t.FieldByName(name).DisplayWidth();
    }
    e.Run();
    ASSERT_EQ(e.writer.ExportState, xsDone);
    const auto lines = DbfRead(e.writer.FileName);
    const std::vector<std::string> expected = {
        "# version=0x03 records=4",
        "# field ID N 11 0",
        "# field NAME C 20 0",
        "# field NAME1 C 20 0",
        "# field PRICE N 15 2",
        "# field WEIGHT N 15 2",
        "# field DAY D 8 0",
        "# field ACTIVE L 1 0",
        "# field NOTE C 254 0",
        "[1, \"M\xC3\xBCller\", \"M\xC3\xBCller\", 12.5, 0.25, \"2026-03-07\", true, \"erste "
        "Zeile\"]",
        "[-20, \"Stra\xC3\x9F"
        "e \\\"B\\\"; 7\", \"Stra\xC3\x9F"
        "e \\\"B\\\"; 7\", 1234.56, -3.0, "
        "\"1999-12-31\", false, \"a;b,c\"]",
        // Empty numbers are written as 0; empty dates and Booleans stay empty.
        "[0, \"\", \"\", 0.0, 0.0, null, null, \"\"]",
        "[2147483647, \"NAME collides\", \"NAME collides\", -0.01, 999999999999.99, "
        "\"0001-01-01\", true, \"\"]",
    };
    EXPECT_EQ(lines, expected);
    const auto g =
        RunShell("sh " + ReadbackScript("dbs_dbf_gnumeric.sh") + " '" + e.writer.FileName + "'");
    ASSERT_EQ(g.exitCode, 0) << g.out;
    const auto rows = Csv(g.out);
    // The names and four records. As NAME takes two columns, PRICE is column 3 and WEIGHT column
    // 4; row 4 is the record appended above. Its price is compared as a number, so the reader's
    // way of printing it does not matter.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[2][4], "-3");
    EXPECT_DOUBLE_EQ(std::stod(rows[4][3]), -0.01);
    EXPECT_EQ(rows[2][1], ToUtf8("Stra\xDF"
                                 "e \"B\"; 7"));
}

// --- SPSS ----------------------------------------------------------------------------

// The cases as pspp-convert writes them (first row: the variable names).
std::vector<std::vector<std::string>> SavCases(const std::string& file) {
    // The CSV goes beside the file under its full name plus .csv. Error output is joined to the
    // normal output, so a warning fails the test even when the program exits with 0.
    const std::string csv = file + ".csv";
    const auto r = RunShell("pspp-convert '" + file + "' '" + csv + "' 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "") << "pspp-convert complained";
    return Csv(ReadFile(csv));
}

// The variable labels PSPP reads, in order.
std::vector<std::string> SavLabels(const std::string& file) {
    const auto r = RunShell("sh " + ReadbackScript("dbs_sav_dictionary.sh") + " '" + file + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> labels;
    // Keeps the rows that describe a variable: more than three columns, the second filled and not
    // the heading "Position". The size is tested first because it guards the indexes; the label is
    // in the third column.
    for (const auto& row : Csv(r.out))
        if (row.size() > 3 && !row[1].empty() && row[1] != "Position") labels.push_back(row[2]);
    return labels;
}

TEST(SavReadBack, ApplicationExport) {
    if (!RequireProgram("pspp") || !RequireProgram("pspp-convert")) return;
    AppRun app(kShopRows);
    const std::string file = app.Export("sav");
    const auto cases = SavCases(file);
    ASSERT_EQ(cases.size(), kShopRows.size() + 1);
    // Row 0 holds the variable names, so record r is row r + 1. The third record, empty in all
    // columns, must come back as a case of its own, and the leading space in F8 must survive.
    for (std::size_t r = 0; r < kShopRows.size(); ++r)
        EXPECT_EQ(cases[r + 1], Utf8Rows(kShopRows)[r]) << r;
    EXPECT_EQ(SavLabels(file),
              (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"}));
    // No records: the dictionary alone.
    AppRun none(8, {});
    EXPECT_EQ(SavCases(none.Export("sav")).size(), 1u);
}

// System files store strings in units of eight bytes, so the widths 1 to 255 meet each possible
// amount of padding many times. They end at the widest string that is stored in one part.
TEST(SavReadBack, WidthsOneTo255) {
    if (!RequireProgram("pspp") || !RequireProgram("pspp-convert")) return;
    WriterRun<TTarvexToSPSS> e("wide.sav");
    auto& t = e.source.Table;
    for (int w = 1; w <= 255; ++w)
        t.FieldDefs.Add("W" + std::to_string(w), ftString, w);
    t.CreateDataSet();
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 3; ++r) {
        t.Append();
        rows.emplace_back();
        for (int w = 1; w <= 255; ++w) {
            // Three kinds of content for each width: row 0 is full, row 1 is shifted by one
            // character and empty where the width is a multiple of 7, and row 2 has a space as
            // each ninth byte. The shift makes values from a wrong row visible.
            std::string v;
            for (int i = 0; i < w; ++i)
                v += r == 2 && i % 9 == 8 ? ' '
                                          : "abc\xE4\xF6\xFC"
                                            "xyz"[(i + r) % 9];
            if (r == 1 && w % 7 == 0) v.clear();
            // Trimmed before it is both stored and expected. In row 2 the value for W9 would end
            // in its space, so it has 8 characters in a variable 9 wide.
            v = TrimRight(v); // readers drop trailing spaces
            t.Fields(w - 1).SetAsString(v);
            rows.back().push_back(ToUtf8(v));
        }
        t.Post();
    }
    for (int w = 1; w <= 255; ++w) {
        auto& c = e.writer.Columns.Add();
        c.FieldName = "W" + std::to_string(w);
        c.Width = w;
        c.Title.Caption = "Breite " + std::to_string(w) + " \xE4";
    }
    // A system file starts with $FL2. Run must come before SavCases, which reads the file it
    // writes, and the assertion ends the test before pspp-convert is given anything else.
    ASSERT_EQ(e.Run().substr(0, 4), "$FL2");
    const auto cases = SavCases(e.writer.FileName);
    ASSERT_EQ(cases.size(), 4u);
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(cases[r + 1], rows[r]) << r;
    const auto labels = SavLabels(e.writer.FileName);
    // One label per column, in column order, so index 254 belongs to W255. The caption's umlaut
    // must arrive as UTF-8, which shows that labels are converted like the values.
    ASSERT_EQ(labels.size(), 255u);
    EXPECT_EQ(labels[254], "Breite 255 \xC3\xA4");
}

TEST(SavReadBack, VeryLongStringsAndNamesInTheirCase) {
    if (!RequireProgram("pspp") || !RequireProgram("pspp-convert")) return;
    // Strings wider than 255 are stored in parts; every part boundary
    // (255, 510 bytes) and the widest string must come back whole.
    struct Column {
        std::string name;
        int width;
    };
    // 255 is the last width kept in one part, 256 the first that is split, and 32767 the widest.
    // The short column comes last, so a wrong length or padding in the split ones before it would
    // shift its value.
    const std::vector<Column> columns = {
        {"KundenNr", 255}, {"Bemerkung", 300}, {"langerFeldnameMitVielenZeichen", 256},
        {"Text_3", 510},   {"Text_4", 757},    {"Riesig", 32767},
        {"kurz", 3}};
    WriterRun<TTarvexToSPSS> e("long.sav");
    auto& t = e.source.Table;
    for (const auto& c : columns)
        t.FieldDefs.Add(c.name, ftString, c.width);
    t.CreateDataSet();
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 3; ++r) {
        t.Append();
        rows.emplace_back();
        for (std::size_t j = 0; j < columns.size(); ++j) {
            std::string v;
            // Record 1 fills half of each width, rounded down: 127 of 255, 1 of 3. Values then end
            // inside a part, and the unused rest must not show up as text.
            const int length = r == 1 ? columns[j].width / 2 : columns[j].width;
            // The pattern of 16 characters starts at a place that depends on record and column, so
            // neighbouring values differ and a swap is noticed. It has no spaces, hence no
            // trimming here.
            for (int i = 0; i < length; ++i)
                v += "0123456789\xE4\xF6\xFC"
                     "ABC"[(i + r + static_cast<int>(j)) % 16];
            if (r == 2 && j == 1) v.clear();
            t.Fields(static_cast<int>(j)).SetAsString(v);
            rows.back().push_back(ToUtf8(v));
        }
        t.Post();
    }
    for (const auto& c : columns) {
        auto& col = e.writer.Columns.Add();
        col.FieldName = c.name;
        col.Width = c.width;
        col.Title.Caption = c.name + " \xE4";
    }
    ASSERT_EQ(e.Run().substr(0, 4), "$FL2");
    const auto cases = SavCases(e.writer.FileName);
    ASSERT_EQ(cases.size(), 4u);
    // The variable records of a system file have room for eight characters of a name; longer names
    // and their case travel in a separate record. This comparison fails if that record is absent
    // or names the wrong variables.
    EXPECT_EQ(cases[0],
              (std::vector<std::string>{"KundenNr", "Bemerkung", "langerFeldnameMitVielenZeichen",
                                        "Text_3", "Text_4", "Riesig", "kurz"}));
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(cases[r + 1], rows[r]) << r;
    const auto labels = SavLabels(e.writer.FileName);
    ASSERT_EQ(labels.size(), columns.size());
    EXPECT_EQ(labels[5], "Riesig \xC3\xA4");
}

TEST(SavReadBack, DateVariableFromADisplayText) {
    if (!RequireProgram("pspp")) return;
    WriterRun<TTarvexToSPSS> e("d.sav");
    e.writer.NumericCells = true;
    auto& t = e.source.Table;
    t.FieldDefs.Add("D", ftDate);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsDateTime(EncodeDate(2024, 1, 31));
    t.Post();
    // A display text no date reader takes stands for the field's value.
    t.Fields(0).DisplayFormat = "dddd";
    e.writer.Options.Include(soFieldMask);
    const auto r =
        RunShell("sh " + ReadbackScript("dbs_sav_pspp.sh") + " '" + e.RunFile() + "' LIST");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The last row of the listing is the single case. PSPP prints a date variable in this form, so
    // the value was stored as a number with a date format, and neither the weekday text nor a
    // missing value took its place.
    EXPECT_EQ(Csv(r.out).back(), std::vector<std::string>{"31-JAN-2024"});
}

TEST(SavReadBack, NumericColumnsAndTenThousandCases) {
    if (!RequireProgram("pspp") || !RequireProgram("pspp-convert")) return;
    WriterRun<TTarvexToSPSS> e("n.sav");
    auto& t = e.source.Table;
    t.FieldDefs.Add("ID", ftInteger);
    t.FieldDefs.Add("PRICE", ftCurrency);
    t.FieldDefs.Add("WEIGHT", ftFloat);
    t.FieldDefs.Add("NAME", ftString, 12);
    t.CreateDataSet();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 10000; ++i) {
        t.Append();
        rows.emplace_back();
        // Runs from -100 to 9899, so the numbers include negative ones and zero.
        t.Fields(0).SetAsInteger(i - 100);
        rows.back().push_back(std::to_string(i - 100));
        // Records 3, 13, 23 and so on never set PRICE, which makes 1000 missing values.
        // pspp-convert writes each as one space, which the comparison below relies on.
        if (i % 10 == 3) {
            rows.back().push_back(" "); // system-missing
        } else {
            t.Fields(1).SetAsFloat(i * 0.25);
            rows.back().push_back(FloatToStr(i * 0.25));
        }
        // Mostly fractions without an exact decimal form, such as -0.333... for i = 2. Both sides
        // of the comparison go through FloatToStr and so are rounded alike.
        t.Fields(2).SetAsFloat(-1.0 / (i + 1));
        rows.back().push_back(FloatToStr(-1.0 / (i + 1)));
        t.Fields(3).SetAsString("N\xE4"
                                "me " +
                                std::to_string(i));
        rows.back().push_back(ToUtf8("N\xE4"
                                     "me " +
                                     std::to_string(i)));
        t.Post();
    }
    ASSERT_EQ(e.Run().substr(0, 4), "$FL2");
    auto cases = SavCases(e.writer.FileName);
    ASSERT_EQ(cases.size(), rows.size() + 1);
    EXPECT_EQ(cases[0], (std::vector<std::string>{"ID", "PRICE", "WEIGHT", "NAME"}));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = cases[r + 1];
        // PRICE and WEIGHT are rewritten in place, so different spellings of one number compare
        // equal. The space for a missing value is skipped because std::stod throws on it. ID and
        // NAME are compared as text.
        for (std::size_t c = 1; c <= 2; ++c) // numbers: compare as numbers
            if (row[c] != " ") row[c] = FloatToStr(std::stod(row[c]));
        // Stops at the first wrong case; with 10000 of them, going on could fill the log with one
        // fault repeated.
        ASSERT_EQ(row, rows[r]) << r;
    }
    // No columns or captions were set up in this test, so the labels are the field names.
    EXPECT_EQ(SavLabels(e.writer.FileName),
              (std::vector<std::string>{"ID", "PRICE", "WEIGHT", "NAME"}));
}

// --- SQL -----------------------------------------------------------------------------

std::string CreateTable(const std::string& name, int fields, const std::string& type) {
    // Gives, for two fields, CREATE TABLE name (F1 type, F2 type); and a line end. The name goes
    // in as it is, so the caller quotes it where the database needs that: SQL stands bare for
    // SQLite and in backticks for MariaDB.
    std::string sql = "CREATE TABLE " + name + " (";
    for (int i = 1; i <= fields; ++i)
        sql += (i > 1 ? ", F" : "F") + std::to_string(i) + " " + type;
    return sql + ");\n";
}

std::vector<std::string> SqliteRows(const std::string& table, const std::string& script,
                                    const std::string& setup = "") {
    // The setup script is passed only when given; a script that creates its own table needs none.
    // Single quotes keep a table name with a space, such as Shop Items, one argument.
    const auto r =
        RunShell("/usr/bin/python3 " + ReadbackScript("dbs_sqlite_run.py") + " '" + table + "' '" +
                 script + "'" + (setup.empty() ? "" : " '" + setup + "'"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return Lines(r.out);
}

// Builds the lines that SqliteRows is expected to return for rows of texts. The input is
// Windows-1252 and is converted here, so callers must not convert it first.
std::vector<std::string> JsonRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string line = "[";
        for (const auto& v : row)
            line += (line.size() > 1 ? ", " : "") + Json(ToUtf8(v));
        out.push_back(line + "]");
    }
    return out;
}

TEST(SqlReadBack, ApplicationScriptRunsInSqlite) {
    if (!RequireProgram("sqlite3")) return;
    AppRun app(kShopRows);
    const std::string script = app.Export("sql");
    // The application's script only fills a table, so the table has to exist first. TEXT columns
    // matter: SQLite would turn "1001" into a number in a numeric column, and the row would no
    // longer match its quoted form.
    WriteFile(app.dir / "setup.sql", CreateTable("SQL", 8, "TEXT"));
    EXPECT_EQ(SqliteRows("SQL", script, app.dir / "setup.sql"), JsonRows(kShopRows));
}

TEST(SqlReadBack, CreateTableVariantsRunInSqlite) {
    if (!RequireProgram("sqlite3")) return;
    // The result table with its CHAR columns, one name with a space.
    // A backslash is an ordinary character in standard SQL.
    WriterRun<TTarvexToSQL> e("create.sql", 3, {{"a", "M\xFCller", "x\"y"}, {"", "b\\c", "c'd"}});
    // TableName is not set in this run, and the rows are found in RESULT, so Name serves as the
    // table's name.
    e.writer.Name = "RESULT";
    e.writer.AddCreateTable = true;
    e.writer.Columns.Add().FieldName = "F1";
    e.writer.Columns.Add().FieldName = "F2";
    e.writer.Columns.Add().FieldName = "F3";
    e.Run();
    EXPECT_EQ(SqliteRows("RESULT", e.writer.FileName),
              JsonRows({{"a", "M\xFCller", "x\"y"}, {"", "b\\c", "c'd"}}));

    // A typed table: numbers, Booleans and dates as the script writes them.
    WriterRun<TTarvexToSQL> typed("typed.sql");
    FillTypedTable(typed.source.Table);
    typed.writer.Name = "Shop Items";
    // The name contains a space and is given with its quotes, since the statements would not parse
    // without them. The reader below gets it unquoted.
    typed.writer.TableName = "\"Shop Items\"";
    typed.writer.AddCreateTable = true;
    typed.writer.DataFormats.BooleanTrue = "TRUE";
    typed.writer.DataFormats.BooleanFalse = "FALSE";
    // A decimal comma would split one number into two values of the INSERT: 12,5 would read as 12
    // and 5.
    typed.writer.DataFormats.DecimalSeparator = '.';
    typed.Run();
    // SQLite reads TRUE and FALSE as 1 and 0. Dates come back as text with the month first, so
    // 2026-03-07 is 03.07.2026. The empty record shows the zero values of its types, with
    // 12.30.1899 as day zero of the date type, where dBase gives null.
    EXPECT_EQ(SqliteRows("Shop Items", typed.writer.FileName),
              (std::vector<std::string>{
                  "[1, \"M\xC3\xBCller\", 12.5, 0.25, \"03.07.2026\", 1, \"erste Zeile\"]",
                  "[-20, \"Stra\xC3\x9F"
                  "e \\\"B\\\"; 7\", 1234.56, -3, \"12.31.1999\", 0, "
                  "\"a;b,c\"]",
                  "[0, \"\", 0, 0, \"12.30.1899\", 0, \"\"]"}));
}

TEST(SqlReadBack, ApplicationScriptRunsInMariaDbFromAUtf8Client) {
    if (!RequireProgram("mariadbd") || !RequireProgram("mariadb-install-db")) return;
    // A value ending in a backslash must not end its string literal.
    auto rows = kShopRows;
    rows.push_back({"1005", "C:\\", "\"); DROP TABLE `SQL`; --", "a\\\"b", "", "", "", ""});
    // The application's script into its table SQL (a reserved word), from a
    // client that speaks utf8mb4: the script names its own character set. In
    // the MS-DOS character set the texts keep the characters of its page.
    for (const TCharacterSet charset : {csANSI_WINDOWS, csASCII_MSDOS}) {
        // A new run for each character set, with the set chosen before Export writes the script.
        // The table is made before the script runs, as the application's script does not create
        // it.
        AppRun app(rows);
        app.components["sql"].CharacterSet = charset;
        const std::string script = app.Export("sql");
        WriteFile(app.dir / "setup.sql", CreateTable("`SQL`", 8, "VARCHAR(255)"));
        const auto r = RunShell("sh " + ReadbackScript("dbs_mariadb_run.sh") + " SQL '" +
                                (app.dir / "setup.sql") + "' '" + script + "' utf8mb4");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> expected;
        for (const auto& row : rows) {
            // The first value is recognised by its address, not by an empty line, because the
            // first value may itself be empty, as in the third record. For the MS-DOS set the
            // expected text makes the same round trip through the OEM page, so a character missing
            // there is expected as its substitute.
            std::string line;
            for (const auto& v : row)
                line += (&v == &row[0] ? "" : "\t") +
                        ToUtf8(charset == csASCII_MSDOS ? OemToAnsi(AnsiToOem(v)) : v);
            expected.push_back(line);
        }
        EXPECT_EQ(Lines(r.out), expected) << charset;
    }
}

// --- Paradox -------------------------------------------------------------------------

std::vector<std::string> PxDump(const std::string& file) {
    // The dump prints the header, one line per field and one per record with tabs between the
    // values. Texts are quoted and a blank is a bare NULL, so the two cannot be confused.
    const auto r = RunShell(std::string(DBS_PX_DUMP) + " '" + file + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return Lines(r.out);
}

TEST(ParadoxReadBack, ApplicationExport) {
    AppRun app(kShopRows);
    const std::string file = app.Export("paradox") + ".DB"; // added to the name
    const auto lines = PxDump(file);
    ASSERT_EQ(lines.size(), 1 + 8 + kShopRows.size());
    // The first 41 characters end right after the word codepage; the page's number and what
    // follows it are left out of this check.
    EXPECT_EQ(lines[0].substr(0, 41), "# version=7.0 records=4 fields=8 codepage");
    EXPECT_EQ(lines[1], "# field F1 Alpha 15 0");
    EXPECT_EQ(lines[4], "# field F4 Alpha 41 0");
    for (std::size_t r = 0; r < kShopRows.size(); ++r) {
        // An empty string means that no value has been added yet. That is reliable here because an
        // empty value still adds the word NULL. Paradox shows empty texts as blanks, unlike the
        // dBase file, which returns them as "".
        std::string expected;
        for (const auto& v : kShopRows[r])
            expected += (expected.empty() ? "" : "\t") + (v.empty() ? "NULL" : Json(ToUtf8(v)));
        EXPECT_EQ(lines[9 + r], expected);
    }
}

TEST(ParadoxReadBack, TypedValuesKeepTheirTypes) {
    WriterRun<TTarvexToBDE> e("typed");
    FillTypedTable(e.source.Table);
    auto& t = e.source.Table;
    // A record of limits with gaps. -2147483647 is the smallest number a Paradox Long can hold,
    // because the bits that would mean -2147483648 stand for a blank. NAME, WEIGHT and ACTIVE are
    // never set and must read as NULL.
    t.Append();
    t.Fields(0).SetAsInteger(-2147483647);
    t.Fields(2).SetAsFloat(0.01);
    t.Fields(4).SetAsDateTime(EncodeDate(1, 1, 1));
    t.Post();
    e.writer.TableType = ttParadox;
    for (const char* name : {"ID", "NAME", "PRICE", "WEIGHT", "DAY", "ACTIVE"})
        e.writer.Columns.Add().FieldName = name;
    e.writer.Columns.Add().FieldName = "NOTE";
    e.writer.Columns[6].Visible = false; // a memo has no place in the table
    e.writer.Execute();
    ASSERT_EQ(e.writer.ExportState, xsDone) << e.LastBox();
    // The record size is the sum of the fields: 4 + 20 + 8 + 8 + 4 + 1 = 45 bytes, so the hidden
    // NOTE takes no space. 1234.5599999999999 is the double nearest to 1234.56 printed with 17
    // digits, not a lost cent.
    EXPECT_EQ(PxDump(e.dir / "typed.DB"),
              (std::vector<std::string>{
                  "# version=7.0 records=4 fields=6 codepage=1252 recordsize=45 filetype=2",
                  "# field ID Long 4 0", "# field NAME Alpha 20 0", "# field PRICE Currency 8 0",
                  "# field WEIGHT Number 8 0", "# field DAY Date 4 0", "# field ACTIVE Logical 1 0",
                  "1\t\"M\xC3\xBCller\"\t12.5\t0.25\t2026-03-07\ttrue",
                  "-20\t\"Stra\xC3\x9F"
                  "e \\\"B\\\"; 7\"\t1234.5599999999999\t-3\t1999-12-31\tfalse",
                  "NULL\tNULL\tNULL\tNULL\tNULL\tNULL",
                  "-2147483647\tNULL\t0.01\tNULL\t0001-01-01\tNULL"}));
}

TEST(ParadoxReadBack, MergeAppendsByNameAndPosition) {
    WriterRun<TTarvexToBDE> e("t.DB", 2, {{"a", "b"}});
    e.writer.TableType = ttParadox;
    e.writer.Execute();
    ASSERT_EQ(e.writer.ExportState, xsDone) << e.LastBox();
    // With soMergeData records are added to the existing table; a column of
    // another name goes to the field at its place.
    WriterRun<TTarvexToBDE> more("unused");
    auto& t = more.source.Table;
    t.FieldDefs.Add("F1", ftString, 15);
    t.FieldDefs.Add("OTHER", ftString, 15);
    t.CreateDataSet();
    for (const char* v : {"c", "e"}) {
        t.Append();
        t.Fields(0).SetAsString(v);
        // The second value is the letter after the first, which gives the records c, d and e, f. A
        // value in the wrong field would be seen at once.
        t.Fields(1).SetAsString(std::string(1, static_cast<char>(v[0] + 1)));
        t.Post();
    }
    more.writer.TableType = ttParadox;
    // Both writers use one file: the first has created the table with F1 and F2, the second adds
    // to it. F1 is matched by its name, and OTHER, the second column, lands in F2.
    more.writer.FileName = e.writer.FileName;
    more.writer.Options.Include(soMergeData);
    more.writer.Execute();
    ASSERT_EQ(more.writer.ExportState, xsDone) << more.LastBox();
    const auto lines = PxDump(e.writer.FileName);
    // One header line, two fields and three records. The record of the first run must stay in
    // front of the added ones.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "\"a\"\t\"b\"");
    EXPECT_EQ(lines[4], "\"c\"\t\"d\"");
    EXPECT_EQ(lines[5], "\"e\"\t\"f\"");
    // Without it the table is replaced.
    e.writer.Execute();
    // The first writer runs again without soMergeData, and only its own record is left: 1 + 2 + 1
    // = 4 lines.
    EXPECT_EQ(PxDump(e.writer.FileName).size(), 4u);
}

} // namespace

// --- described (typed) results ----------------------------------------------------------

namespace {

// INPUT (names in its first line) converted with the columns' MySQL types
// into FORMAT beside it; fails the test when the conversion fails.
std::string ConvertTyped(const std::string& input, const std::string& types,
                         const std::string& format) {
    // The result keeps the input's base name, so umsatz.csv becomes umsatz.dbf in the same
    // directory. Converting one input to several formats therefore never overwrites it, as long as
    // the format is not csv.
    const std::string out = std::filesystem::path(input).replace_extension(format);
    // The types are quoted for the shell, which would otherwise act on the brackets in
    // decimal(20,2) and the space in bigint unsigned. Error output is joined in, so a failure
    // shows the converter's message.
    const auto r =
        RunShell(std::string(VELQUIN_CLI) + " convert --quiet --names --types '" + types +
                 "' --format " + format + " --output '" + out + "' '" + input + "' 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return out;
}

// A result of the gateway with its names in the first line, converted with
// the columns' MySQL types: every reader sees numbers, dates and the names.
struct TypedConvert {
    TempDir dir;
    // One type per column in the order of the CSV; a column added to one must be added to the
    // other.
    static constexpr const char* kTypes =
        "int,varchar(40),bigint,decimal(20,2),date,datetime,double";
    // The first record has a value in each column, among them a decimal of 19 digits, more than a
    // double holds exactly. The second has the gaps: an empty text, the zero date, and an empty
    // datetime and double. The heading with a comma and a space cannot be used unchanged as a
    // field name.
    TypedConvert() {
        WriteFile(dir / "umsatz.csv",
                  "\"Nr\",\"Kunde, Name\",\"Anzahl\",\"Umsatz\",\"Erste Bestellung\","
                  "\"Zuletzt\",\"Anteil\"\r\n"
                  "\"1\",\"M\xFCller\",\"3\",\"98765432109876543.21\",\"2024-01-31\","
                  "\"2024-01-31 13:45:00\",\"0.25\"\r\n"
                  "\"2\",\"\",\"-9000000000\",\"-7.10\",\"0000-00-00\",\"\",\"\"\r\n");
    }
    std::string Run(const std::string& format) {
        return ConvertTyped(dir / "umsatz.csv", kTypes, format);
    }
};

} // namespace

TEST(TypedReadBack, NativeExcelHasNamesNumbersAndDates) {
    TypedConvert c;
    const auto r = RunShell("/usr/bin/python3 " + ReadbackScript("sheets_xls_dump.py") + " '" +
                              c.Run("xls") + "' cp1252");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Texts are compared as the hex digits of their UTF-8 bytes, so tabs or line ends in a cell
    // could not break the dump's lines.
    const auto hex = [](std::string_view text) {
        std::string out;
        for (const unsigned char ch : ToUtf8(std::string(text)))
            out += fmt::format("{:02x}", ch);
        return out;
    };
    std::vector<std::string> expected;
    for (int col = 0; const char* name : {"Nr", "Kunde, Name", "Anzahl", "Umsatz",
                                          "Erste Bestellung", "Zuletzt", "Anteil"})
        expected.push_back(fmt::format("0\t{}\ttext\t{}", col++, hex(name)));
    // Excel counts days: 2024-01-31 is 45322, and 13:45 adds 13.75 / 24 = 0.5729. The second
    // record has lines for columns 0, 2 and 3 only, because its empty values and the zero date
    // leave no cell.
    for (const char* line :
         {"1\t0\tnumber\t1.0", "1\t2\tnumber\t3.0",
          // More digits than a double holds: the exact text.
          "1\t3\ttext\t39383736353433323130393837363534332c3231",
          "1\t4\tdate\t45322.0", "1\t5\tdate\t45322.572916666664", "1\t6\tnumber\t0.25",
          "2\t0\tnumber\t2.0", "2\t2\tnumber\t-9000000000.0", "2\t3\tnumber\t-7.1"})
        expected.push_back(line);
    // The seven names fill places 0 to 6 and the first number place 7, so the customer's name
    // belongs at 8. It is added after the loop because its hex form is computed.
    expected.insert(expected.begin() + 8, "1\t1\ttext\t" + hex("M\xFCller"));
    EXPECT_EQ(Lines(r.out), expected);
}

TEST(TypedReadBack, DbaseHasNumberAndDateFields) {
    TypedConvert c;
    // Field names end after ten characters, so Erste Bestellung becomes Erste_Best. The datetime
    // is kept as text of 19 characters, having no dBase III type. 98765432109876543.21 fills all
    // 20 places of its field; dbfread makes a double of it, so this check sees only the leading
    // digits.
    EXPECT_EQ(DbfRead(c.Run("dbf")),
              (std::vector<std::string>{
                  "# version=0x03 records=2", "# field Nr N 11 0",
                  "# field Kunde__Nam C 15 0", // "Kunde_ Name": the map's comma replaced
                  "# field Anzahl N 20 0", "# field Umsatz N 20 2", "# field Erste_Best D 8 0",
                  "# field Zuletzt C 19 0", "# field Anteil N 20 2",
                  "[1, \"M\xC3\xBCller\", 3, 9.876543210987654e+16, \"2024-01-31\", "
                  "\"2024-01-31 13:45:00\", 0.25]",
                  // Null numbers stay null.
                  "[2, \"\", -9000000000, -7.1, null, \"\", null]"}));
}

TEST(TypedReadBack, SpssHasNumericVariablesAndTheNamesAsLabels) {
    TypedConvert c;
    const auto r =
        RunShell("sh " + ReadbackScript("dbs_sav_dictionary.sh") + " '" + c.Run("sav") + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> formats;
    // Columns 0, 2 and 8 hold name, label and print format. The size test guards the index 8 and
    // drops shorter rows; the heading row is recognised by "Name".
    for (const auto& row : Csv(r.out))
        if (row.size() > 8 && row[0] != "Name")
            formats.push_back(row[0] + " " + row[2] + " " + row[8]);
    // The comma and the space each become an underscore in the variable name, while the label
    // keeps the original text. Widths leave room for sign and point: decimal(20,2) needs 20 + 2 =
    // 22, an int 10 digits and a sign.
    EXPECT_EQ(formats, (std::vector<std::string>{
                           "Nr Nr F11.0", "Kunde__Name Kunde, Name A15", "Anzahl Anzahl F20.0",
                           "Umsatz Umsatz F22.2", "Erste_Bestellung Erste Bestellung DATE11",
                           "Zuletzt Zuletzt DATETIME20.0", "Anteil Anteil F10.0"}));
}

TEST(TypedReadBack, SqlScriptCreatesAndFillsItsTableInMariaDb) {
    if (!RequireProgram("mariadbd") || !RequireProgram("mariadb-install-db")) return;
    TypedConvert c;
    const std::string script = c.Run("sql");
    // An empty setup, since this script creates its table itself, under the input's base name
    // umsatz. Below, the empty text must stay an empty text while the empty number and dates are
    // NULL.
    WriteFile(c.dir / "setup.sql", "");
    const auto r = RunShell("sh " + ReadbackScript("dbs_mariadb_run.sh") + " umsatz '" +
                              (c.dir / "setup.sql") + "' '" + script + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Every digit of the decimal, NULLs (also of the zero date) as NULL.
    EXPECT_EQ(
        Lines(r.out),
        (std::vector<std::string>{
            "1\tM\xC3\xBCller\t3\t98765432109876543.21\t2024-01-31\t2024-01-31 13:45:00\t0.25",
            "2\t\t-9000000000\t-7.10\tNULL\tNULL\tNULL"}));
}

namespace {

// One typed column as the gateway delivers it and as each reader shows it.
struct TypedCase {
    // The SPSS test expects these names back unchanged, so they must be valid variable names.
    const char* name;
    const char* type;
    std::string values[2];    // as the result file holds them
    const char* spssFormat;   // DISPLAY DICTIONARY; nullptr: not checked in SPSS
    std::string spssList[2];  // LIST, in the print format
    const char* dbfField;     // type, length, decimals
    std::string dbfValues[2]; // dbfread's values, as JSON
};

// 300 one-byte characters in Windows-1252, which is more than dBase's 254 and more than the 255
// that SPSS keeps in one part.
std::string Long300() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "abcdefgh\xE4\xF6"[i % 10];
    return text;
}

// Built once on the first call, so references into it stay valid. SPSS counts seconds from 14
// October 1582, which makes the early datetime second 1. 1899-12-30 00:00:00 is zero in the date
// type and must still appear as a date, not as a missing value.
const std::vector<TypedCase>& TypedCases() {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so that column
    // becomes text in SPSS; dBase stores digits and keeps a number. -9223372036854775808 and
    // 18446744073709551615 have 20 characters each and fill N 20 exactly. The double's 0.125 needs
    // three decimals, and its field gets them.
    static const std::vector<TypedCase> cases = {
        {"Tag",
         "date",
         {"2024-01-31", "0000-00-00"},
         "DATE11",
         {"31-JAN-2024", "."},
         "D 8 0",
         {"\"2024-01-31\"", "null"}},
        {"Zeit",
         "time",
         {"13:45:00", ""},
         "TIME8.0",
         {"13:45:00", "."},
         "C 11 0",
         {"\"13:45:00\"", "\"\""}},
        {"Stempel",
         "datetime",
         {"2024-01-31 13:45:07", ""},
         "DATETIME20.0",
         {"31-JAN-2024 13:45:07", "."},
         "C 19 0",
         {"\"2024-01-31 13:45:07\"", "\"\""}},
        {"Frueh",
         "datetime",
         {"1582-10-14 00:00:01", "1899-12-30 00:00:00"},
         "DATETIME20.0",
         {"14-OCT-1582 00:00:01", "30-DEC-1899 00:00:00"},
         "C 19 0",
         {"\"1582-10-14 00:00:01\"", "\"1899-12-30 00:00:00\""}},
        {"Betrag",
         "decimal(10,2)",
         {"-7.10", "12345678.90"},
         "F12.2",
         {"-7.10", "12345678.90"},
         "N 20 2",
         {"-7.1", "12345678.9"}},
        {"Gross",
         "bigint",
         {"9007199254740993", "-9223372036854775808"},
         "A20",
         {"9007199254740993", "-9223372036854775808"},
         "N 20 0",
         {"9007199254740993", "-9223372036854775808"}},
        // A bigint whose values all fit a double stays a number.
        {"Anzahl",
         "bigint",
         {"3", "-900719925474099"},
         "F20.0",
         {"3", "-900719925474099"},
         "N 20 0",
         {"3", "-900719925474099"}},
        {"Riesig",
         "bigint unsigned",
         {"18446744073709551615", "0"},
         "A21",
         {"18446744073709551615", "0"},
         "N 20 0",
         {"18446744073709551615", "0"}},
        {"Klein",
         "int unsigned",
         {"4294967295", ""},
         "F11.0",
         {"4294967295", "."},
         "N 20 0",
         {"4294967295", "null"}},
        {"Anteil", "double", {"0.125", "-1234.5"}, nullptr, {}, "N 20 3", {"0.125", "-1234.5"}},
        {"Notiz",
         "varchar(400)",
         {Long300(), "kurz"},
         "A300",
         {Long300(), "kurz"},
         "C 254 0",
         {Json(ToUtf8(Long300().substr(0, 254))), "\"kurz\""}},
    };
    return cases;
}

// The cases converted with their names and types into FORMAT.
std::string ConvertTypedCases(const TempDir& dir, const std::string& format) {
    std::string csv, types, line[2];
    for (const TypedCase& c : TypedCases()) {
        // Taken before the header grows, because the types and both value lines depend on the same
        // answer. One pass builds all four texts, so their columns cannot get out of step. Values
        // are quoted but not escaped and must not contain quotes.
        const bool first = csv.empty();
        csv += (first ? "\"" : ",\"") + std::string(c.name) + "\"";
        types += (first ? "" : ",") + std::string(c.type);
        for (int r = 0; r < 2; ++r)
            line[r] += (first ? "\"" : ",\"") + c.values[r] + "\"";
    }
    WriteFile(dir / "typen.csv", csv + "\r\n" + line[0] + "\r\n" + line[1] + "\r\n");
    return ConvertTyped(dir / "typen.csv", types, format);
}

// The rows of PSPP's LIST that follow its row of variable names.
std::vector<std::vector<std::string>> SavList(const std::string& file) {
    const auto r = RunShell("sh " + ReadbackScript("dbs_sav_pspp.sh") + " '" + file + "' LIST");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    auto rows = Csv(r.out);
    // Drops leading rows of a single value, such as blank lines, until the row of names. This
    // needs a file with at least two variables. If nothing is left, the result is empty and the
    // caller's count check fails.
    while (!rows.empty() && rows.front().size() < 2)
        rows.erase(rows.begin());
    return rows;
}

} // namespace

TEST(TypedReadBack, SpssDatesDecimalsAndLongIntegersInPspp) {
    if (!RequireProgram("pspp")) return;
    TempDir dir;
    const std::string file = ConvertTypedCases(dir, "sav");
    const auto r = RunShell("sh " + ReadbackScript("dbs_sav_dictionary.sh") + " '" + file + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::map<std::string, std::string> formats;
    for (const auto& row : Csv(r.out))
        if (row.size() > 8) formats[row[0]] = row[8];
    const auto list = SavList(file);
    // The variable names and the two records.
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t j = 0; j < TypedCases().size(); ++j) {
        const TypedCase& c = TypedCases()[j];
        ASSERT_LT(j, list[0].size());
        EXPECT_EQ(list[0][j], c.name);
        // Null marks a column whose print format is not checked; its name has been compared
        // already. The test must stand before the format is used as a string.
        if (!c.spssFormat) continue;
        EXPECT_EQ(formats[c.name], c.spssFormat) << c.type;
        // Trim removes the padding to the print width: -7.10 has 5 characters in a format 12 wide.
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(Trim(list[row + 1][j]), ToUtf8(c.spssList[row])) << c.type << " " << row;
    }
}

TEST(TypedReadBack, DbaseNumbersDatesAndLongIntegersInDbfread) {
    TempDir dir;
    const auto lines = DbfRead(ConvertTypedCases(dir, "dbf"));
    // One header line, a line for each field and the two records, which makes 14 for the eleven
    // cases.
    ASSERT_EQ(lines.size(), 1 + TypedCases().size() + 2);
    std::string row[2] = {"[", "["};
    for (std::size_t j = 0; j < TypedCases().size(); ++j) {
        const TypedCase& c = TypedCases()[j];
        // "# field " has eight characters, so the search from 8 finds the space after the name. "#
        // field Tag D 8 0" leaves "D 8 0", the type, length and decimals.
        EXPECT_EQ(lines[1 + j].substr(lines[1 + j].find(' ', 8) + 1), c.dbfField) << c.type;
        for (int r = 0; r < 2; ++r)
            row[r] += (j ? ", " : "") + c.dbfValues[r];
    }
    EXPECT_EQ(lines[1 + TypedCases().size()], row[0] + "]");
    EXPECT_EQ(lines[2 + TypedCases().size()], row[1] + "]");
}

TEST(SavReadBack, ValueOf300CharactersWholeInARunAndInConvert) {
    if (!RequireProgram("pspp-convert")) return;
    auto rows = kShopRows;
    // The second record's F4. With the row of names in front it is row 2 of both results below.
    rows[1][3] = Long300();
    AppRun app(rows);
    EXPECT_EQ(SavCases(app.Export("sav"))[2], Utf8Rows(rows)[1]);
    // The converter without names and types: a text table like a run's.
    std::string csv;
    for (const auto& r : rows) {
        for (std::size_t j = 0; j < r.size(); ++j)
            csv += (j ? ",\"" : "\"") + r[j] + "\"";
        csv += "\r\n";
    }
    WriteFile(app.dir / "lang.csv", csv);
    // Without --output the converter writes beside its input, so lang.csv gives lang.sav. Without
    // --names the first line is a record like the others, and the second record is again row 2.
    const auto r = RunShell(std::string(VELQUIN_CLI) + " convert --quiet --format sav '" +
                            (app.dir / "lang.csv") + "' 2>&1");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(SavCases(app.dir / "lang.sav")[2], Utf8Rows(rows)[1]);
}
