#include "platform/SysUtils.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

class SysUtils : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_F(SysUtils, FloatToStrUsesFifteenSignificantDigitsAndTheDecimalSeparator) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2,5"},
        {0.1, "0,1"},
        {1.0 / 3, "0,333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1,23456789012346E15"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1,5E-7"},
        {1e20, "1E20"},
        {1000000.25, "1000000,25"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStr(value), text) << value;
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(-2.5), "-2.5");
}

TEST_F(SysUtils, StrToFloatAcceptsOnlyTheProcessDecimalSeparator) {
    EXPECT_DOUBLE_EQ(StrToFloat(" 1,5 "), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-,5"), -0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("1,5E3"), 1500);
    double v = 0;
    for (const char* bad : {"", "1.5", "1.000,5", "abc", "1,5x", "E5", "1e"})
        EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    EXPECT_THROW(StrToFloat("1.5"), Error);
    FormatSettings.DecimalSeparator = '.';
    EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
}

TEST_F(SysUtils, IntegerConversions) {
    EXPECT_EQ(StrToInt(" 42"), 42);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(StrToInt("$FF"), 255);
    int v = 0;
    for (const char* bad : {"", "42 ", "4.2", "2147483648", "x"})
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
}

TEST_F(SysUtils, DatesEncodeFromTheEpochAndFormatWithTheSettings) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    int y, m, d;
    DecodeDate(36526.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
    const TDateTime dt = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 3, 0);
    EXPECT_EQ(DateToStr(dt), "07.03.2026");
    EXPECT_EQ(TimeToStr(dt), "09:05:03");
    EXPECT_EQ(DateTimeToStr(dt), "07.03.2026 09:05:03");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 3, 7)), "07.03.2026"); // midnight: date only
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm", dt), "2026-03-07 09:05");
    EXPECT_EQ(FormatDateTime("d/m/yy", dt), "7.3.26");
    EXPECT_EQ(FormatDateTime("dddd, d. mmmm yyyy", dt), "Samstag, 7. M\xE4rz 2026");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(15, 4, 0, 0)), "3:04 pm");
    EXPECT_EQ(FormatDateTime("'Tag' dd", dt), "Tag 07");
}

TEST_F(SysUtils, StrToDateTakesItsOrderFromTheShortDateFormat) {
    EXPECT_EQ(StrToDate("07.03.2026"), EncodeDate(2026, 3, 7));
    FormatSettings.ShortDateFormat = "MM/DD/YY";
    FormatSettings.DateSeparator = '/';
    EXPECT_EQ(StrToDate("3/7/2026"), EncodeDate(2026, 3, 7));
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2026-03-07"), EncodeDate(2026, 3, 7));
    TDateTime v;
    EXPECT_FALSE(TryStrToDate("2026-02-30", v));
    EXPECT_FALSE(TryStrToDate("x", v));
    EXPECT_THROW(StrToDate("07.03.2026"), Error);
}

TEST_F(SysUtils, TwoDigitYearsFallInTheCenturyWindow) {
    int now, m, d;
    DecodeDate(Now(), now, m, d);
    int y;
    DecodeDate(StrToDate("01.01." + std::to_string((now + 40) % 100)), y, m, d);
    EXPECT_EQ(y, now + 40);
    DecodeDate(StrToDate("01.01." + std::to_string((now - 40) % 100)), y, m, d);
    EXPECT_EQ(y, now - 40);
}

TEST_F(SysUtils, StrToDateTimeAndTime) {
    EXPECT_DOUBLE_EQ(StrToDateTime("07.03.2026 09:05:03"),
                     EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 3, 0));
    EXPECT_DOUBLE_EQ(StrToTime("9:05"), EncodeTime(9, 5, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("12:30 PM"), EncodeTime(12, 30, 0, 0));
    TDateTime v;
    EXPECT_FALSE(TryStrToTime("25:00", v));
}

TEST_F(SysUtils, MoneyAndPatterns) {
    EXPECT_EQ(CurrToStrF(1234.5), "1.234,50 \x80");
    EXPECT_EQ(CurrToStrF(-3), "-3,00 \x80");
    EXPECT_EQ(FloatToStrFixed(-0.004, 2), "0,00");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), "1.234.567,89");
    EXPECT_EQ(FormatFloat("0.###", 2.5), "2,5");
    EXPECT_EQ(FormatFloat("000", 7), "007");
    EXPECT_EQ(FormatFloat("0.00;(0.00)", -1.5), "(1,50)");
    EXPECT_EQ(FormatFloat("0.0E+00", 12345), "1,2E+04");
    EXPECT_EQ(FormatFloat("0 'Stk.'", 3), "3 Stk.");
}

TEST_F(SysUtils, TextHelpers) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(AnsiUpperCase("\xE4\xF6\xFC"
                            "abc\xDF"),
              "\xC4\xD6\xDC"
              "ABC\xDF");
    EXPECT_TRUE(SameText("F1", "f1"));
    EXPECT_EQ(StringReplaceAll("a--b--", "--", "+"), "a+b+");
}

} // namespace
