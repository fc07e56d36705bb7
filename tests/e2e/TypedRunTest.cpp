// Typed runs against the real shop stack: velquin-cli run with the column
// names and types, each export read back by its own reader and held against
// the database.

#include "RunOnStack.h"
#include "app/core/ConfigDir.h"
#include "app/core/Settings.h"
#include "app/core/Statements.h"
#include "support/TestSupport.h"

#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// The application's statement "Umsatz je Kunde" with the customer's date and
// the date of the latest order: numbers, texts, a date and a date-time.
const TStatementTexts kSales{
    "k.kundennr, k.nachname, k.ort, COUNT(DISTINCT b.bestellnr), SUM(p.menge * p.einzelpreis), "
    "k.angelegt, MAX(b.datum)",
    "kunden k JOIN bestellungen b USING (kundennr) JOIN positionen p USING (bestellnr) "
    "GROUP BY k.kundennr, k.nachname, k.ort, k.angelegt ORDER BY 5 DESC, 1"};
const std::vector<std::string> kSalesNames{
    "kundennr", "nachname",    "ort", "COUNT(DISTINCT b.bestellnr)", "SUM(p.menge * p.einzelpreis)",
    "angelegt", "MAX(b.datum)"};
enum class Kind { Number, Text, Date };
const Kind kSalesKinds[] = {Kind::Number, Kind::Text, Kind::Text, Kind::Number,
                            Kind::Number, Kind::Date, Kind::Date};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// A spreadsheet's day number (day 0: 1899-12-30) of "YYYY-MM-DD[ hh:mm:ss]".
double SheetDay(const std::string& text) {
    using namespace std::chrono;
    const year_month_day day{year(std::stoi(text.substr(0, 4))),
                             month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                             std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
    double serial = (sys_days(day) - sys_days(1899y / 12 / 30)).count();
    if (text.size() >= 19)
        serial += (std::stoi(text.substr(11, 2)) * 3600 + std::stoi(text.substr(14, 2)) * 60 +
                   std::stoi(text.substr(17, 2))) /
                  86400.0;
    return serial;
}

std::string Hex(const std::string& text) {
    std::string hex;
    for (unsigned char c : text)
        hex += fmt::format("{:02x}", c);
    return hex;
}

// Runs with the column names: the export files of velquin-cli run --names,
// each read back by its own reader and held against the database.
class RunWithNames : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        rows = test::DatabaseValues("SELECT " + kSales.Select + " FROM " + kSales.From);
        ASSERT_GT(rows.size(), 100u);
    }
    // The export file of a run in FORMAT with the extra options.
    std::string Export(const std::string& format, const std::string& options) {
        const auto [code, out] =
            RunCli("run " + config.Option() + " --statement 'Umsatz je Kunde' --quiet --format " +
                   format + " " + options);
        EXPECT_EQ(code, 0) << out;
        return ReadFile("export/Export." + UpperCase(format));
    }
    StackConfig config{
        std::vector<std::pair<std::string, TStatementTexts>>{{"Umsatz je Kunde", kSales}}};
    test::Rows rows;
};

TEST_F(RunWithNames, TheNativeExcelFileHasTheNamesNumbersAndDates) {
    Export("xls", "--names");
    const auto r = test::RunShell("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                                  "/tests/readback/sheets_xls_dump.py export/Export.XLS cp1252");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::map<std::pair<size_t, size_t>, std::pair<std::string, std::string>> cells;
    for (const std::string& line : Split(r.out, '\n')) {
        const auto v = Split(line, '\t');
        if (v.size() == 4) cells[{std::stoul(v[0]), std::stoul(v[1])}] = {v[2], v[3]};
    }
    for (size_t c = 0; c < kSalesNames.size(); ++c)
        EXPECT_EQ(cells[std::make_pair(size_t{0}, c)],
                  std::make_pair(std::string("text"), Hex(kSalesNames[c])))
            << c;
    ASSERT_EQ(cells.size(), (rows.size() + 1) * kSalesNames.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t c = 0; c < kSalesNames.size(); ++c) {
            const auto& [kind, value] = cells[std::make_pair(row + 1, c)];
            const std::string& expected = rows[row][c];
            const std::string where = fmt::format("row {}, column {}: {}", row + 1, c, expected);
            switch (kSalesKinds[c]) {
            case Kind::Number:
                ASSERT_EQ(kind, "number") << where;
                ASSERT_DOUBLE_EQ(std::stod(value), std::stod(expected)) << where;
                break;
            case Kind::Text:
                ASSERT_EQ(kind, "text") << where;
                ASSERT_EQ(value, Hex(expected)) << where;
                break;
            case Kind::Date:
                ASSERT_EQ(kind, "date") << where;
                ASSERT_NEAR(std::stod(value), SheetDay(expected), 1e-6) << where;
                break;
            }
        }
    }
}

TEST_F(RunWithNames, TheDBaseFileHasNumberAndDateFields) {
    Export("dbf", "--names");
    const auto r = test::RunShell("/usr/bin/python3 " VELQUIN_SOURCE_DIR
                                  "/tests/readback/dbs_dbf_dump.py export/Export.DBF");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string types;
    std::vector<std::string> records;
    for (const std::string& line : Split(r.out, '\n')) {
        if (line.starts_with("# field ")) types += Split(line, ' ')[3];
        if (line.starts_with("[")) records.push_back(line.substr(1, line.size() - 2));
    }
    // The date-time has no dBase III type of its own.
    EXPECT_EQ(types.substr(0, 6), "NCCNND") << r.out.substr(0, 400);
    ASSERT_EQ(records.size(), rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        // json.dumps: numbers as numbers, texts and dates in quotes.
        const auto values = Split(records[row], ',');
        ASSERT_GE(values.size(), 6u) << records[row];
        for (size_t c : {0, 3, 4})
            ASSERT_DOUBLE_EQ(std::stod(values[c]), std::stod(rows[row][c])) << records[row];
        ASSERT_EQ(values[1], " \"" + rows[row][1] + "\"") << records[row];
        ASSERT_EQ(values[5], " \"" + rows[row][5] + "\"") << records[row];
    }
}

TEST_F(RunWithNames, TheSpssFileHasNumericVariablesLabelledWithTheNames) {
    Export("sav", "--names");
    const auto dictionary = test::RunShell(
        "sh " VELQUIN_SOURCE_DIR "/tests/readback/dbs_sav_dictionary.sh export/Export.SAV");
    ASSERT_EQ(dictionary.exitCode, 0) << dictionary.out;
    // Variable,Position,Label,...,Print Format,... : the labels and print formats in order.
    std::vector<std::string> labels, formats;
    for (const std::string& line : Split(dictionary.out, '\n')) {
        const auto v = Split(line, ',');
        if (v.size() > 8 && !v[1].empty() && v[1] != "Position") {
            labels.push_back(v[2]);
            formats.push_back(v[7]);
        }
    }
    ASSERT_EQ(labels.size(), kSalesNames.size()) << dictionary.out;
    for (size_t c = 0; c < kSalesNames.size(); ++c) {
        EXPECT_EQ(labels[c], kSalesNames[c]) << dictionary.out;
        // Dates and date-times are SPSS dates: DATE11, DATETIME20.
        const char* format = kSalesKinds[c] == Kind::Number ? "F"
                             : kSalesKinds[c] == Kind::Date ? "DATE"
                                                            : "A";
        EXPECT_TRUE(formats[c].starts_with(format)) << c << ": " << formats[c];
    }
    const auto cases = test::RunShell("pspp-convert export/Export.SAV export/sav.csv 2>&1");
    ASSERT_EQ(cases.exitCode, 0) << cases.out;
    const auto lines = Split(ReadFile("export/sav.csv"), '\n');
    ASSERT_GE(lines.size(), rows.size() + 1);
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto values = Split(StringReplaceAll(lines[row + 1], "\r", ""), ',');
        ASSERT_EQ(values.size(), kSalesNames.size()) << lines[row + 1];
        for (size_t c = 0; c < kSalesNames.size(); ++c) {
            if (kSalesKinds[c] != Kind::Number) continue;
            ASSERT_DOUBLE_EQ(std::stod(values[c]), std::stod(rows[row][c])) << lines[row + 1];
        }
    }
}

// The script creates its table, named after the statement, and gives back
// the database's own rows.
TEST_F(RunWithNames, TheSqlScriptCreatesItsTableAndLoadsIntoMariaDB) {
    Export("sql", "--names");
    const std::string db = "velquin_names_" + std::to_string(::getpid());
    ASSERT_EQ(test::DatabaseClient("-e 'CREATE DATABASE " + db + " CHARACTER SET utf8mb4'"), "");
    const std::string load = test::DatabaseClient(db + " <export/Export.SQL");
    const std::string back = test::DatabaseClient(db + " -e 'SELECT * FROM `Umsatz je Kunde`'");
    test::DatabaseClient("-e 'DROP DATABASE " + db + "'");
    EXPECT_EQ(load, "");
    EXPECT_EQ(back, test::DatabaseClient("shop -e \"SELECT " + kSales.Select + " FROM " +
                                         kSales.From + "\""));
}

// Without the names every file is the one of a run that never asked for
// them, whatever the setting says; with them it differs.
TEST_F(RunWithNames, WithoutNamesEveryFileStaysAsItWas) {
    // The creation stamps of the SPSS and dBase headers are left out.
    auto unstamped = [](const std::string& format, std::string file) {
        if (format == "sav" && file.size() >= 109) file.replace(92, 17, 17, ' ');
        if (format == "dbf" && file.size() >= 4) file.replace(1, 3, 3, '\0');
        return file;
    };
    for (const std::string format : {"xls", "dbf", "sav", "sql"}) {
        const std::string plain = unstamped(format, Export(format, ""));
        EXPECT_FALSE(std::filesystem::exists("import/exportcsv.columns")) << format;
        SetConfigDirectory(config.dir.path());
        WriteSetting(SettingsKey, SettingColumnNames, "1");
        SetConfigDirectory({});
        // Compared as a truth: the files are too long to be shown.
        EXPECT_TRUE(unstamped(format, Export(format, "--no-names")) == plain) << format;
        EXPECT_FALSE(std::filesystem::exists("import/exportcsv.columns")) << format;
        EXPECT_TRUE(unstamped(format, Export(format, "")) != plain) << format; // the setting's
        EXPECT_TRUE(std::filesystem::exists("import/exportcsv.columns")) << format;
        std::filesystem::remove("import/exportcsv.columns");
        SetConfigDirectory(config.dir.path());
        WriteSetting(SettingsKey, SettingColumnNames, "");
        SetConfigDirectory({});
    }
    EXPECT_EQ(RunCli("run " + config.Option() +
                     " --statement 'Umsatz je Kunde' --format txt --names --no-names")
                  .first,
              2);
}

} // namespace
