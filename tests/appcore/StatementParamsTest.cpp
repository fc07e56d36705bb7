/*
 * Follows statement parameters from their marks in the SQL text to the values of a run.
 * FindParamMarks finds names such as :von, ParamsOfTexts joins them with the declared kinds and
 * defaults, and ResolveParams picks a value for each and has it checked and converted. Date
 * expressions like "monatsanfang-1" are worked out against a day the caller passes in, so the
 * tests do not depend on the clock. The StatementFileParams tests then check how declarations,
 * marks of the last run and desktop values are kept in the statement file.
 */
#include "app/core/StatementParams.h"

#include "app/core/Statements.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace std::chrono;
using velquin::test::ReadFile;
using velquin::test::TempDir;

namespace {

std::vector<std::string> MarkedNames(std::string_view sql) {
    std::vector<std::string> names;
    for (const TParamMark& m : FindParamMarks(sql)) {
        // A mark covers the colon and the name, so ":von" has length 4 and the name "von". Whoever
        // replaces marks in the text relies on this range being exact.
        EXPECT_EQ(sql.substr(m.Offset, m.Length), ":" + m.Name) << sql;
        names.push_back(m.Name);
    }
    return names;
}

TEST(ParamMarks, OnlyColonsOutsideQuotesNamesAndCommentsMark) {
    // Inside quotes both a backslash and a doubled quote keep the string open: in 'a\' :nein' the
    // second quote does not end it. An unclosed quote or comment reaches to the end of the text.
    // Outside quotes "::text" and ":=" do not mark, while ":a:b" gives two marks.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a = :von AND b < :bis", {"von", "bis"}},
        {"x = ':nein' AND y = \"it''s :nein\" AND z = :ja", {"ja"}},
        {"'a\\' :nein' = :ja", {"ja"}},
        {"'a'':nein' = :ja", {"ja"}},
        {"`:nein` = :ja", {"ja"}},
        {"`a``:nein` = :ja", {"ja"}},
        {"1 -- :nein\n + :ja", {"ja"}},
        {"1 --:ja", {"ja"}}, // "--" without a blank is two minus signs
        {"1 # :nein\r\n= :ja", {"ja"}},
        {"1 /* :nein */ = :ja /* :nein", {"ja"}},
        {"CAST(x AS CHAR)::text, :ja", {"ja"}},
        {"@v := 1, :_a1", {"_a1"}},
        {"TIME '12:30:00' = :t", {"t"}},
        {":a:b", {"a", "b"}},
        {"'offen :nein", {}},
        {"kein Parameter: hier", {}},
    };
    for (const auto& [sql, names] : cases)
        EXPECT_EQ(MarkedNames(sql), names) << sql;
}

TEST(ParamDeclarations, ReadKindAndDefaultAndRefuseWhatCannotWork) {
    // The default is kept as the expression that was typed. It is checked here but worked out only
    // for a run, so "monatsanfang-1" moves along with the date.
    EXPECT_EQ(ParseParamDeclaration("von:datum=monatsanfang-1"),
              (TStatementParam{"von", TParamKind::Date, "monatsanfang-1"}));
    EXPECT_EQ(ParseParamDeclaration("kunde:GANZZAHL"),
              (TStatementParam{"kunde", TParamKind::Integer, std::nullopt}));
    // Without a kind the parameter is text, and just the first "=" separates name and default:
    // "ort=a;b=c" has the default "a;b=c".
    EXPECT_EQ(ParseParamDeclaration("ort=a;b=c"),
              (TStatementParam{"ort", TParamKind::Text, "a;b=c"}));
    // This name brings its own kind: undeclared or declared without one, letzter_lauf is a
    // timestamp and not text.
    EXPECT_EQ(ParseParamDeclaration("letzter_lauf=1970-01-01"),
              (TStatementParam{"letzter_lauf", TParamKind::Timestamp, "1970-01-01"}));
    EXPECT_EQ(ParamDeclaration({"von", TParamKind::Date, "heute"}), "von:datum=heute");
    // Refused are a missing name, a character that names do not allow, an unknown kind and a
    // default that does not fit its kind. A bad default is thus noticed when it is declared and
    // not at the first run.
    for (const char* wrong :
         {"", ":datum", "v-n:text", "von:tag", "von:datum=morgen", "n:ganzzahl=x"})
        EXPECT_THROW(ParseParamDeclaration(wrong), Error) << wrong;
}

TEST(ParamDeclarations, TheParamsOfTextsAreTheMarkedNamesInOrder) {
    const std::vector<TStatementParam> declared = {{"bis", TParamKind::Date, "heute"},
                                                   {"unbenutzt", TParamKind::Integer, "1"}};
    // The order follows the first mark in the texts, not the declarations. The repeated :bis
    // counts once, the quoted ':x' not at all, the unused declaration is dropped, and the
    // undeclared :von becomes text without a default.
    EXPECT_EQ(
        ParamsOfTexts("a, ':x'",
                      "t WHERE d < :bis AND d >= :von OR e > :letzter_lauf AND "
                      "f < :bis",
                      declared),
        (std::vector<TStatementParam>{{"bis", TParamKind::Date, "heute"},
                                      {"von", TParamKind::Text, std::nullopt},
                                      {"letzter_lauf", TParamKind::Timestamp, std::nullopt}}));
}

// Fixed days across the ends of months and years: 2026-01-01 is a Thursday,
// 2024-03-31 a Sunday in a leap year, 2025-03-01 a Saturday.
TEST(DateExpressions, EvaluateAgainstTheDayTheRunStarts) {
    // The number behind a word counts in that word's own unit: days for heute, weeks for
    // wochenanfang, months for monatsanfang and monatsende, years for jahresanfang. From
    // 2024-03-31 "monatsende-1" is therefore 2024-02-29, the end of the month before, and not one
    // day before the end of March. Weeks start on Monday, which takes the Thursday 2026-01-01 back
    // to 2025-12-29.
    const struct {
        year_month_day today;
        const char* expression;
        const char* date; // nullptr: no date
    } cases[] = {
        {2026y / 1 / 1, "heute", "2026-01-01"},
        {2026y / 1 / 1, "gestern", "2025-12-31"},
        {2026y / 1 / 1, "heute-7", "2025-12-25"},
        {2026y / 1 / 1, "monatsanfang", "2026-01-01"},
        {2026y / 1 / 1, "monatsanfang-1", "2025-12-01"},
        {2026y / 1 / 1, "monatsende", "2026-01-31"},
        {2026y / 1 / 1, "monatsende-1", "2025-12-31"},
        {2026y / 1 / 1, "jahresanfang", "2026-01-01"},
        {2026y / 1 / 1, "jahresanfang-1", "2025-01-01"},
        {2026y / 1 / 1, "wochenanfang", "2025-12-29"},
        {2024y / 3 / 31, "wochenanfang", "2024-03-25"},
        {2024y / 3 / 31, "wochenanfang-1", "2024-03-18"},
        {2024y / 3 / 31, "monatsende-1", "2024-02-29"},
        {2024y / 3 / 31, "monatsanfang-1", "2024-02-01"},
        {2024y / 3 / 31, "Heute + 1", "2024-04-01"},
        {2026y / 12 / 31, "monatsanfang+1", "2027-01-01"},
        {2026y / 12 / 31, "monatsende", "2026-12-31"},
        {2026y / 12 / 31, "wochenanfang", "2026-12-28"},
        {2025y / 3 / 1, "gestern", "2025-02-28"},
        {2025y / 3 / 1, "wochenanfang", "2025-02-24"},
        {2025y / 3 / 1, "31.12.2025", "2025-12-31"},
        {2025y / 3 / 1, "1.2.2026", "2026-02-01"},
        {2025y / 3 / 1, "2024-02-29", "2024-02-29"},
        {2025y / 3 / 1, " 2026-01-31 ", "2026-01-31"},
        {2025y / 3 / 1, "2026-02-29", nullptr},
        {2025y / 3 / 1, "2026-13-01", nullptr},
        {2025y / 3 / 1, "32.01.2026", nullptr},
        {2025y / 3 / 1, "0999-01-01", nullptr},
        {2025y / 3 / 1, "morgen", nullptr},
        {2025y / 3 / 1, "heute-", nullptr},
        {2025y / 3 / 1, "heute*2", nullptr},
        {2025y / 3 / 1, "", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> date = EvaluateDate(c.expression, c.today);
        // "(keins)" stands in for a missing date on both sides, so one comparison covers dates and
        // refusals alike.
        EXPECT_EQ(date.value_or("(keins)"), c.date ? c.date : "(keins)") << c.expression;
    }
}

TEST(ParamValues, AreCheckedAgainstTheirKindAndBroughtToMySqlsForm) {
    const year_month_day today = 2026y / 3 / 15;
    // Integers must fit 64 signed bits, so 9223372036854775808 is one too many, and a leading plus
    // is dropped. A decimal comma becomes a point, but a thousands point is refused. Timestamps
    // are filled up: missing seconds and a missing time of day become zeros, while 24:00 is no
    // valid time.
    const struct {
        TParamKind kind;
        const char* given;
        const char* value; // nullptr: refused
    } cases[] = {
        {TParamKind::Text, "x' OR '1'='1", "x' OR '1'='1"},
        {TParamKind::Text, "", ""},
        {TParamKind::Integer, "42", "42"},
        {TParamKind::Integer, "+7", "7"},
        {TParamKind::Integer, "-9223372036854775808", "-9223372036854775808"},
        {TParamKind::Integer, "9223372036854775808", nullptr},
        {TParamKind::Integer, "4.2", nullptr},
        {TParamKind::Integer, "1 OR 1=1", nullptr},
        {TParamKind::Integer, "", nullptr},
        {TParamKind::Decimal, "12,50", "12.50"},
        {TParamKind::Decimal, "-0.5", "-0.5"},
        {TParamKind::Decimal, "7", "7"},
        {TParamKind::Decimal, "1.000,50", nullptr},
        {TParamKind::Decimal, "1e3", nullptr},
        {TParamKind::Date, "monatsanfang-1", "2026-02-01"},
        {TParamKind::Date, "15.03.2026 10:00", nullptr},
        {TParamKind::Timestamp, "2026-01-31 13:45", "2026-01-31 13:45:00"},
        {TParamKind::Timestamp, "31.01.2026 13:45:07", "2026-01-31 13:45:07"},
        {TParamKind::Timestamp, "gestern", "2026-03-14 00:00:00"},
        {TParamKind::Timestamp, "2026-01-31 24:00", nullptr},
        {TParamKind::Timestamp, "2026-01-31 10:00'; --", nullptr},
    };
    for (const auto& c : cases) {
        const TStatementParam param{"p", c.kind, std::nullopt};
        if (c.value) {
            EXPECT_EQ(ParamValue(param, c.given, today), c.value) << c.given;
            continue;
        }
        try {
            ParamValue(param, c.given, today);
            ADD_FAILURE() << "accepted: " << c.given;
        } catch (const Error& e) {
            const std::string message = e.what();
            // A refusal has to show the value as given, the parameter with its kind and the form
            // that is expected, so that the user can correct the input from the message alone.
            EXPECT_NE(message.find(std::string("\"") + c.given + "\""), std::string::npos)
                << message;
            EXPECT_NE(message.find(":p (" + std::string(KindInfo(c.kind).Name) + ")"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(std::string(KindInfo(c.kind).Form)), std::string::npos);
        }
    }
}

TEST(ParamValues, ComeFromTheRunThenTheMarkThenTheDefault) {
    const year_month_day today = 2026y / 3 / 15;
    const std::vector<TStatementParam> params = {
        {"von", TParamKind::Date, "monatsanfang-1"},
        {"kunde", TParamKind::Integer, std::nullopt},
        {"letzter_lauf", TParamKind::Timestamp, "1970-01-01"}};
    // With neither a given value nor a last run, letzter_lauf uses its default, which is brought
    // to the full form: "1970-01-01" becomes midnight of that day.
    EXPECT_EQ(
        ResolveParams(params, {{"kunde", "7"}}, std::nullopt, today),
        (std::vector<TParamValue>{{"von", TParamKind::Date, "2026-02-01"},
                                  {"kunde", TParamKind::Integer, "7"},
                                  {"letzter_lauf", TParamKind::Timestamp, "1970-01-01 00:00:00"}}));
    // The mark of the last run replaces the default of letzter_lauf only. The given "heute" beats
    // the default of von, and it is evaluated like a default would be.
    EXPECT_EQ(
        ResolveParams(params, {{"kunde", "7"}, {"von", "heute"}}, "2026-03-14 06:00:01", today),
        (std::vector<TParamValue>{{"von", TParamKind::Date, "2026-03-15"},
                                  {"kunde", TParamKind::Integer, "7"},
                                  {"letzter_lauf", TParamKind::Timestamp, "2026-03-14 06:00:01"}}));
    // A value given for the run beats even the mark. Results come in the order of params, so
    // back() is letzter_lauf.
    EXPECT_EQ(ResolveParams(params, {{"kunde", "7"}, {"letzter_lauf", "2026-01-01"}},
                            "2026-03-14 06:00:01", today)
                  .back()
                  .Value,
              "2026-01-01 00:00:00");
    // Three different failures: no source for a value, a value for a parameter the statement does
    // not have, and a value that does not fit. The second catches a mistyped name, which would
    // otherwise go unnoticed.
    const std::pair<std::map<std::string, std::string>, std::string> wrong[] = {
        {{}, "Der Parameter :kunde hat keinen Wert und keine Vorgabe (--param kunde=WERT)"},
        {{{"kunde", "7"}, {"bis", "heute"}}, "Das Statement hat keinen Parameter :bis"},
        {{{"kunde", "sieben"}}, "Der Wert \"sieben\" passt nicht zum Parameter :kunde (ganzzahl)"},
    };
    for (const auto& [given, message] : wrong) {
        try {
            ResolveParams(params, given, std::nullopt, today);
            ADD_FAILURE() << message;
        } catch (const Error& e) {
            // Compares just the beginning, since a message may go on with the expected form.
            EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
        }
    }
}

// Works on the statement file directly, without an editor. Add gives out the lowest free key, so
// the first statement in each test is "0".
class StatementFileParams : public ::testing::Test {
protected:
    TempDir dir;
    TStatementFile file{dir / "statement.ini"};
};

TEST_F(StatementFileParams, AreStoredInASectionOfTheirOwnAndReadBackExactly) {
    file.Add("Umsatz");
    file.Save("0", {"SUM(betrag)", "umsatz WHERE tag >= :von AND notiz <> :text"});
    // Kept to show that saving parameters adds a section and leaves the rest of the file byte for
    // byte as it was.
    const std::string withoutParams = ReadFile(file.FileName());
    const std::vector<TStatementParam> params = {{"von", TParamKind::Date, "monatsanfang-1"},
                                                 {"text", TParamKind::Text, " a;b%c "}};
    file.SaveParams("0", params);
    // A semicolon separates the declarations, so one inside a default is written as %3B, and the
    // percent sign itself as %25. The blank at the end becomes %20 while the one in front stays: "
    // a;b%c " is stored as " a%3Bb%25c%20".
    EXPECT_EQ(ReadFile(file.FileName()),
              withoutParams + "[PARAMS]\r\n0=von:datum=monatsanfang-1;text:text= a%3Bb%25c%20\r\n");
    EXPECT_EQ(file.DeclaredParams("0"), params);
    // Equal to the declared list here because the statement marks exactly :von and :text, in this
    // order.
    EXPECT_EQ(file.Params("0"), params);
    file.SaveParams("0", {});
    // The entry goes, but the empty section header stays in the file.
    EXPECT_EQ(ReadFile(file.FileName()), withoutParams + "[PARAMS]\r\n");
}

TEST_F(StatementFileParams, MarksAreKeptPerStatementAndScheduleAndGoWithTheStatement) {
    file.Add("A");
    file.Add("B");
    EXPECT_EQ(file.LastRun("0"), std::nullopt);
    file.SaveLastRun("0", "", "2026-03-01 06:00:00");
    file.SaveLastRun("0", "montag", "2026-03-02 06:00:00");
    file.SaveLastRun("1", "", "2026-03-03 06:00:00");
    EXPECT_EQ(file.LastRun("0"), "2026-03-01 06:00:00");
    EXPECT_EQ(file.LastRun("0", "montag"), "2026-03-02 06:00:00");
    // A schedule that has not run yet has no mark; it does not fall back to the one saved without
    // a schedule.
    EXPECT_EQ(file.LastRun("0", "freitag"), std::nullopt);
    EXPECT_EQ(file.LastRuns("0"),
              (std::map<std::string, std::string>{{"", "2026-03-01 06:00:00"},
                                                  {"montag", "2026-03-02 06:00:00"}}));
    // Semicolon, equals sign, blank and a byte above 0x7F must not be mistaken for the separators
    // between stored values.
    file.SaveDesktopValues("0", {{"von", "heute"}, {"ort", "K\xF6ln; x=1"}});
    EXPECT_EQ(file.DesktopValues("0"),
              (std::map<std::string, std::string>{{"ort", "K\xF6ln; x=1"}, {"von", "heute"}}));
    // Marks of all schedules and the desktop values go as well. Freed keys are given out again, so
    // a new statement would otherwise start with the last run of a deleted one.
    file.Delete("0");
    EXPECT_EQ(file.LastRuns("0"), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(file.DesktopValues("0").empty());
    EXPECT_EQ(file.LastRun("1"), "2026-03-03 06:00:00");
}

} // namespace
