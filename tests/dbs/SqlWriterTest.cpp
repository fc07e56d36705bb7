/*
 * Runs exports to SQL scripts and compares their text, covering table and field names, value
 * quoting, CREATE TABLE types, commit lines and character sets. Body takes the fixed opening lines
 * off a script and Insert builds the statement expected for one record, so most tests state just
 * what differs. Several tests run one writer repeatedly with changed settings, which makes the
 * order of their steps part of the test. The OEM code page is a setting shared beyond a single
 * writer and has to be put back after use.
 */
#include "DbsSupport.h"
#include "export/formats/Tarvex2SQL.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The application's SQL component over a result table.
struct SqlExport : WriterRun<TTarvexToSQL> {
    SqlExport(int fields, const std::vector<std::vector<std::string>>& rows)
        : WriterRun<TTarvexToSQL>("Export.SQL", fields, rows) {
        // With TableName left empty, the script's table gets its name from the component.
        writer.Name = "SQL";
    }
};

// Every script starts with the lines that name its character set and keep
// backslashes literal in MySQL; the tests look at what follows them.
const std::string kPrologue = "/*!40101 SET NAMES latin1 */;\r\n" +
                              std::string(TTarvexToSQL::kLiteralBackslashes) + ";\r\n\r\n";

std::string Body(const std::string& script) {
    // Text without this exact prologue comes back whole, so an error message, or a script in
    // another character set, appears in full when a comparison fails.
    return script.starts_with(kPrologue) ? script.substr(kPrologue.size()) : script;
}

std::string Insert(const std::string& table, const std::string& columns,
                   const std::string& values) {
    return "INSERT INTO " + table + "\r\n  (" + columns + ")\r\nVALUES\r\n  (" + values +
           ");\r\n\r\n";
}

// A quote inside a text is doubled, and an empty text is written as an empty pair of quotes, not
// as NULL.
TEST(SqlWriter, ApplicationScript) {
    SqlExport e(2, {{"abc", "Ann"}, {"say \"hi\"", ""}});
    EXPECT_EQ(e.Run(), kPrologue + Insert("`SQL`", "F1, F2", "\"abc\", \"Ann\"") +
                           Insert("`SQL`", "F1, F2", "\"say \"\"hi\"\"\", \"\""));
    // The first run stores the name it took from the component, so renaming the component
    // afterwards has no effect on the table name.
    EXPECT_EQ(e.writer.TableName, "SQL"); // kept for later exports
    e.writer.Name = "Other";
    EXPECT_NE(e.Run().find("INSERT INTO `SQL`\r\n"), std::string::npos);
}

TEST(SqlWriter, HeaderFooterAndEmptyExport) {
    SqlExport e(1, {{"x"}});
    e.writer.Header.Add("Kopf");
    e.writer.Footer.Add("Fuss");
    e.writer.AddTitle = true; // no title rows in a script
    // Header and footer lines are wrapped as SQL comments, so they can stand in the script without
    // being executed.
    EXPECT_EQ(Body(e.Run()), "/* Kopf */\r\n" + Insert("`SQL`", "F1", "\"x\"") + "/* Fuss */\r\n");
    SqlExport empty(1, {});
    EXPECT_EQ(Body(empty.Run()), "");
}

TEST(SqlWriter, TypedTableWithCreateTable) {
    WriterRun<TTarvexToSQL> e("typed.sql");
    FillTypedTable(e.source.Table);
    // Makes the second column NOT NULL; the others stay NULL.
    e.source.Table.Fields(1).Required = true;
    e.writer.Name = "Shop";
    e.writer.AddCreateTable = true;
    const std::string columns = "ID, NAME, PRICE, WEIGHT, DAY, ACTIVE, NOTE";
    // A decimal comma would split a number into two values, hence the quotes around 12,5 while -3
    // goes without. The literal is broken after \xDF because the following e would be read as
    // another hex digit.
    EXPECT_EQ(Body(e.Run()),
              "CREATE TABLE `Shop` (\r\n   ID INTEGER NULL, \r\n   NAME CHAR(21) NOT NULL, \r\n"
              "   PRICE MONEY NULL, \r\n   WEIGHT DECIMAL NULL, \r\n   DAY DATETIME NULL, \r\n"
              "   ACTIVE INTEGER NULL, \r\n   NOTE BLOB NULL\r\n);\r\n\r\n" +
                  // Numbers with a decimal comma are quoted, Booleans never.
                  Insert("`Shop`", columns,
                         "1, \"M\xFCller\", \"12,5\", \"0,25\", \"03.07.2026\", Wahr, "
                         "\"erste Zeile\"") +
                  Insert("`Shop`", columns,
                         "-20, \"Stra\xDF"
                         "e \"\"B\"\"; 7\", \"1234,56\", -3, \"12.31.1999\", Falsch, \"a;b,c\"") +
                  // Null numbers are 0, a null date is day zero.
                  Insert("`Shop`", columns, "0, \"\", 0, 0, \"12.30.1899\", Falsch, \"\""));
    // The same writer takes changed date formats in its next run.
    e.writer.DataFormats.DateOrder = doYMD;
    e.writer.DataFormats.DateSeparator = '-';
    // The date that was 03.07.2026 in the first run is 7 March, so the default order there puts
    // the month first.
    EXPECT_NE(e.Run().find("\"2026-03-07\", Wahr"), std::string::npos);
}

TEST(SqlWriter, QuotingRules) {
    WriterRun<TTarvexToSQL> e("q.sql");
    auto& t = e.source.Table;
    t.FieldDefs.Add("Order No", ftFloat);
    t.FieldDefs.Add("ORDER_ID", ftInteger);
    t.FieldDefs.Add("T", ftString, 5);
    t.CreateDataSet();
    t.Append();
    t.Fields(0).SetAsFloat(2.5);
    t.Fields(1).SetAsInteger(0);
    t.Fields(2).SetAsString("a\"b");
    t.Post();
    e.writer.Name = "Q";
    // ecProper capitalises the first letter of the whole name and lowers the rest: ORDER_ID
    // becomes Order_id, and "Order No" becomes "Order no". The latter is quoted because of its
    // space.
    e.writer.FieldNameCharCase = ecProper;
    e.writer.BlankIfZero = true;
    // A blanked zero has no text; it is written as NULL, not as nothing.
    EXPECT_EQ(Body(e.Run()),
              Insert("`Q`", "\"Order no\", Order_id, T", "\"2,5\", NULL, \"a\"\"b\""));
    // With a point as separator, 2.5 is a plain SQL number and loses its quotes; with BlankIfZero
    // off, the zero is written as 0 again.
    e.writer.DataFormats.DecimalSeparator = '.';
    e.writer.BlankIfZero = false;
    e.writer.FieldNameCharCase = ecUpperCase;
    EXPECT_EQ(Body(e.Run()), Insert("`Q`", "\"ORDER NO\", ORDER_ID, T", "2.5, 0, \"a\"\"b\""));
    // A quote character of 0 turns off quoting altogether: the table loses its backquotes, the
    // name with a space stands bare, and the quote inside a"b is no longer doubled.
    e.writer.SQLQuote = 0;
    e.writer.FieldNameCharCase = ecLowerCase;
    EXPECT_EQ(Body(e.Run()), Insert("Q", "order no, order_id, t", "2.5, 0, a\"b"));
}

TEST(SqlWriter, BatchesAndCommitLines) {
    struct Case {
        int batch, records;
        std::vector<int> commitsAfter; // record numbers; 0 stands for the end of the file
    };
    // A commit follows each full batch. In these cases one more comes at the end when the record
    // count plus one is a multiple of the batch size: 5 + 1 is a multiple of 2, while 4 + 1 is not
    // one of 2 or 3. With batches of 1 this gives two commits in a row after the last record.
    // INT_MAX is never reached, so no commit is written.
    const Case cases[] = {
        {2, 4, {2, 4}}, {2, 5, {2, 4, 0}}, {3, 4, {3}}, {1, 2, {1, 2, 0}}, {INT_MAX, 3, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= c.records; ++i)
            rows.push_back({std::to_string(i)});
        SqlExport e(1, rows);
        e.writer.BatchRecCount = c.batch;
        e.writer.CommitTerm = "COMMIT WORK;";
        std::string expected;
        for (int i = 1; i <= c.records; ++i) {
            // The numbers are quoted because the result table's fields hold text.
            expected += Insert("`SQL`", "F1", "\"" + std::to_string(i) + "\"");
            if (std::find(c.commitsAfter.begin(), c.commitsAfter.end(), i) != c.commitsAfter.end())
                expected += "COMMIT WORK;\r\n\r\n";
        }
        // The closing commit is looked up apart from the loop, since its marker 0 matches no
        // record number.
        if (std::find(c.commitsAfter.begin(), c.commitsAfter.end(), 0) != c.commitsAfter.end())
            expected += "COMMIT WORK;\r\n\r\n";
        EXPECT_EQ(Body(e.Run()), expected) << c.batch << " " << c.records;
    }
}

TEST(SqlWriter, TypeTextsWithStorageSizes) {
    WriterRun<TTarvexToSQL> e("t.sql");
    auto& t = e.source.Table;
    t.FieldDefs.Add("S", ftString, 15);
    t.FieldDefs.Add("F", ftFloat);
    t.FieldDefs.Add("M", ftCurrency);
    t.FieldDefs.Add("I", ftSmallint);
    t.FieldDefs.Add("B", ftBoolean);
    t.FieldDefs.Add("G", ftGuid, 38);
    t.CreateDataSet();
    e.writer.Name = "T";
    e.writer.AddCreateTable = true;
    // The first %d receives the storage size and a second one, for a float, the precision. A
    // string of 15 gives 16, one more than its length; a float gives 8 and 15, a Smallint and a
    // Boolean 2. %% yields a single percent sign. The ftGuid field comes out as #UNKNOWN#.
    e.writer.SQLTypes.ftString = "VARCHAR(%d)";
    e.writer.SQLTypes.ftFloat = "NUMERIC(%d,%d)";
    e.writer.SQLTypes.ftCurrency = "DEC%d";
    e.writer.SQLTypes.ftSmallint = "INT%d";
    e.writer.SQLTypes.ftBoolean = "BOOL%d%%";
    EXPECT_EQ(Body(e.Run()),
              "CREATE TABLE `T` (\r\n   S VARCHAR(16) NULL, \r\n   F NUMERIC(8,15) NULL, "
              "\r\n   M DEC8 NULL, \r\n   I INT2 NULL, \r\n   B BOOL2% NULL, \r\n"
              "   G #UNKNOWN# NULL\r\n);\r\n\r\n");
    // A string field has one number to give.
    e.writer.SQLTypes.ftString = "CHAR(%d,%d)";
    // Body passes the error text through unchanged, as it lacks the prologue. The suffix applies
    // to the joined literal and puts its umlaut into the Windows-1252 form of the message.
    EXPECT_EQ(Body(e.Run()), "FAILED: Fehler beim Datenexport.: Format 'CHAR(%d,%d)' ungültig oder "
                             "nicht vereinbar mit Argument"_cp1252);
}

TEST(SqlWriter, CharacterSetLineAndTableNames) {
    // The script names the character set its texts are in; MS-DOS text of a
    // page MySQL has no name for goes back to Windows-1252.
    struct Charset {
        TCharacterSet set;
        int oemPage;
        std::string name, value;
    };
    for (const auto& c : {Charset{csANSI_WINDOWS, 850, "latin1", "M\xFCller"},
                          Charset{csASCII_MSDOS, 850, "cp850", "M\x81ller"},
                          Charset{csASCII_MSDOS, 437, "latin1", "M\xFCller"}}) {
        // Set before the export is built and run. With page 437 the script says latin1 and its
        // texts must match: the umlaut is FC, not the 81 of MS-DOS text.
        CodePageSettings.OemCodePage = c.oemPage;
        SqlExport e(1, {{"M\xFCller"}});
        e.writer.CharacterSet = c.set;
        e.writer.Header.Add("M\xFCller");
        const std::string script = e.Run();
        // Body is of no use here, because its prologue is fixed to latin1.
        EXPECT_TRUE(script.starts_with("/*!40101 SET NAMES " + c.name + " */;\r\n")) << script;
        EXPECT_NE(script.find("/* " + c.value + " */\r\n"), std::string::npos) << script;
        EXPECT_NE(script.find("(\"" + c.value + "\");"), std::string::npos) << script;
    }
    // Later tests that write MS-DOS text rely on page 850.
    CodePageSettings.OemCodePage = 850;
    // Backquotes around a plain name (SQL is a reserved word); any other name
    // as it is written.
    struct Name {
        std::string name;
        char quote;
        std::string written;
    };
    // A dot or existing quotes make a name more than plain, so shop.orders and `x` are taken over
    // unchanged. A quote character of 0 also drops the backquotes from SQL.
    for (const auto& n : {Name{"SQL", '"', "`SQL`"}, Name{"Bestellung_2", '"', "`Bestellung_2`"},
                          Name{"SQL", 0, "SQL"}, Name{"shop.orders", '"', "shop.orders"},
                          Name{"\"Shop Items\"", '"', "\"Shop Items\""}, Name{"`x`", '"', "`x`"}}) {
        SqlExport e(1, {{"a"}});
        e.writer.TableName = n.name;
        e.writer.SQLQuote = n.quote;
        e.writer.AddCreateTable = true;
        const std::string body = Body(e.Run());
        // Both statements must write the name alike, or the rows would go to a table other than
        // the one created.
        EXPECT_TRUE(body.starts_with("CREATE TABLE " + n.written + " (")) << body;
        EXPECT_NE(body.find("INSERT INTO " + n.written + "\r\n"), std::string::npos) << body;
    }
}

TEST(SqlWriter, MergeAppendsTheScript) {
    SqlExport e(1, {{"a"}});
    e.writer.AddCreateTable = true;
    const std::string once = e.Run();
    // Stops here if the first run gave an error text, which would make the comparison below
    // meaningless.
    ASSERT_TRUE(once.starts_with(kPrologue));
    e.writer.Options.Include(soMergeData);
    // The second run adds a complete script to the existing file, with the prologue and CREATE
    // TABLE repeated.
    EXPECT_EQ(e.Run(), once + once);
}

} // namespace
