/*
 * Pins down how CSV lines are cut into values. Tables of cases first fix what the static
 * functions, which work on any separator, and LineValue, which also strips the outer delimiters,
 * return. The later tests then take LineValue as the reference: SplitLine, which gets all values
 * in one pass, must agree with it on every short line over a small alphabet and on random longer
 * ones, under several delimiter and separator settings.
 */
#include "csvimport/PgCSV.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace velquin;

namespace {

// With delimiters in use the separator is quote, comma, quote. The quotes between values vanish
// with it, which leaves just the first and last of a line to strip.
const std::string kSep = "\",\"";

// Positions and item numbers start at 1, and position 0 means there is no such occurrence. The
// count is the occurrences plus one, so an empty text still has one item: "aa" lies in "aaaa" at
// 1, 2 and 3, which makes 4 items. An item past the end is empty.
TEST(PgCSVSplitting, CountFindAndExtractSeeOverlappingOccurrences) {
    struct Case {
        std::string text, sep;
        std::size_t count;
        std::vector<std::size_t> positions; // FindOccurrence(1 …), then 0
        std::vector<std::string> items;     // ExtractItem(1 … count + 1)
    };
    const Case cases[] = {
        {"", ",", 1, {}, {"", ""}},
        {"abc", ",", 1, {}, {"abc", ""}},
        {"a,b,,c", ",", 4, {2, 4, 5}, {"a", "b", "", "c", ""}},
        {",", ",", 2, {1}, {"", "", ""}},
        {"\"a\",\"b\",\"c\"", kSep, 3, {3, 7}, {"\"a", "b", "c\"", ""}},
        // Occurrences at 2 and 4 overlap: the item between them is empty.
        {"a\",\",\"b", kSep, 3, {2, 4}, {"a", "", "b", ""}},
        // A value that is itself a double quote.
        {"\"a\",\"\"\",\"b\"", kSep, 3, {3, 7}, {"\"a", "\"", "b\"", ""}},
        {"\",\"", kSep, 2, {1}, {"", "", ""}},
        {"\",\",\"", kSep, 3, {1, 3}, {"", "", "", ""}},
        {"aaaa", "aa", 4, {1, 2, 3}, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TPgCSV::CountItems(c.text, c.sep), c.count);
        for (std::size_t n = 1; n <= c.positions.size(); ++n)
            EXPECT_EQ(TPgCSV::FindOccurrence(n, c.text, c.sep), c.positions[n - 1]) << n;
        EXPECT_EQ(TPgCSV::FindOccurrence(c.positions.size() + 1, c.text, c.sep), 0u);
        for (std::size_t n = 1; n <= c.items.size(); ++n)
            EXPECT_EQ(TPgCSV::ExtractItem(n, c.text, c.sep), c.items[n - 1]) << n;
    }
}

TEST(PgCSVSplitting, LineValuesStripOnlyTheOuterDelimiters) {
    struct Case {
        bool useDelimiter;
        std::string line;
        std::vector<std::string> values; // LineValue(1 …)
    };
    // Quotes inside a value stay as they are, since nothing is unescaped. Outer delimiters may be
    // absent, and a line that is a single quote gives one empty value. Without UseDelimiter a bare
    // comma separates and the quotes belong to the values.
    const Case cases[] = {
        {true, "\"a\",\"b\",\"c\"", {"a", "b", "c", ""}},
        {true, "\"x\"", {"x", ""}},
        {true, "\"a\",\"\",\"c\"", {"a", "", "c"}},
        {true, "\"\"", {"", ""}},
        {true, "", {"", "", ""}},
        {true, "\"", {""}},
        {true, "\"a\",\"b\"", {"a", "b", ""}},
        {true, "\"a\",\"b\",\"c\",\"d\"", {"a", "b", "c"}},
        {true, "\"a,b\",\"c\"", {"a,b", "c"}},
        {true, "\"a\"b\",\"c\"d\"", {"a\"b", "c\"d"}},
        {true, "\"a\",\"\"b\",\"c\"", {"a", "\"b", "c"}},
        {true, "\"a\",\"\"\",\"b\"", {"a", "\"", "b"}},
        {true, "a\",\"b", {"a", "b"}},
        {true, "\"\xE4\xF6\xFC\",\"\xDF\"", {"\xE4\xF6\xFC", "\xDF"}},
        {false, "a,b,,c", {"a", "b", "", "c", ""}},
        {false, "\"a\",\"b\"", {"\"a\"", "\"b\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TPgCSV csv;
        csv.UseDelimiter = c.useDelimiter;
        std::vector<std::string_view> fast;
        // The loop below reads as many values as it asks for here, so those past the end of the
        // line must be present and empty.
        csv.SplitLine(c.line, c.values.size(), fast);
        for (std::size_t n = 1; n <= c.values.size(); ++n) {
            EXPECT_EQ(csv.LineValue(n, c.line), c.values[n - 1]) << n;
            EXPECT_EQ(fast[n - 1], c.values[n - 1]) << n;
        }
    }
}

TEST(PgCSVSplitting, MapItemsSplitTheMapAndCutLongNames) {
    TPgCSV csv;
    // One leading $ marks a field and is dropped, so $$Ignore names the field $Ignore. The 300
    // characters are cut to 255, and a sixth item, past the five of the map, is an empty literal.
    csv.CSVMap = "$F1,literal,$$Ignore,," + std::string(300, 'x');
    const std::pair<bool, std::string> expected[] = {{true, "F1"},
                                                     {false, "literal"},
                                                     {true, "$Ignore"},
                                                     {false, ""},
                                                     {false, std::string(255, 'x')},
                                                     {false, ""}};
    for (std::size_t n = 1; n <= std::size(expected); ++n) {
        const TPgCSVMapItem item = csv.MapItem(n);
        EXPECT_EQ(item.IsField, expected[n - 1].first) << n;
        EXPECT_EQ(item.Name, expected[n - 1].second) << n;
    }
}

// The one-pass split must give exactly the values of the reference functions.
void ExpectSameAsReference(const TPgCSV& csv, std::string_view line) {
    // Reused for each count, so SplitLine must set the size itself and leave no value of the call
    // before. A failed ASSERT leaves just this helper; the caller goes on with its next line.
    std::vector<std::string_view> fast;
    for (std::size_t count = 0; count <= 6; ++count) {
        csv.SplitLine(line, count, fast);
        ASSERT_EQ(fast.size(), count);
        for (std::size_t n = 1; n <= count; ++n)
            ASSERT_EQ(fast[n - 1], csv.LineValue(n, line))
                << "line '" << line << "' value " << n << " of " << count;
    }
}

std::vector<TPgCSV> SplitSettings() {
    // The first entry keeps the defaults. The last one makes "a,a" the separator, so that
    // occurrences can overlap on a letter too.
    std::vector<TPgCSV> all(5);
    all[1].UseDelimiter = false;
    all[2].Delimiter = ','; // separator ",,,"
    all[3].Seprator = '"';  // separator "\"\"\""
    all[4].Delimiter = 'a';
    return all;
}

TEST(PgCSVSplitting, OnePassSplitMatchesTheReferenceOnAllShortLines) {
    const std::string alphabet = "\",a";
    for (const TPgCSV& csv : SplitSettings()) {
        std::string line;
        // Every line of up to 7 characters over the alphabet.
        for (std::size_t length = 0; length <= 7; ++length) {
            // The digits index the alphabet and count up in base 3, lowest digit first. Lengths 0
            // to 7 give 1 + 3 + … + 2187 = 3280 lines for each setting.
            std::vector<std::size_t> digits(length, 0);
            for (;;) {
                line.clear();
                for (std::size_t d : digits)
                    line += alphabet[d];
                ExpectSameAsReference(csv, line);
                std::size_t i = 0;
                // Adds one with carry: {2,0} becomes {0,1}. When all digits wrap, i reaches length
                // and this length is done; for length 0 that happens right after the one empty
                // line.
                while (i < length && ++digits[i] == alphabet.size())
                    digits[i++] = 0;
                if (i == length) break;
            }
        }
    }
}

TEST(PgCSVSplitting, OnePassSplitMatchesTheReferenceOnRandomLines) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(20240611);
    // Whole and overlapping separators are pieces of their own, as single characters drawn at
    // random would seldom form them.
    const std::string pieces[] = {"\",\"", "\"", ",", "\"\"", "a", "\xE4", " ", "\",\",\""};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(0, 30);
    for (const TPgCSV& csv : SplitSettings()) {
        for (int i = 0; i < 2000; ++i) {
            std::string line;
            for (std::size_t n = length(random); n > 0; --n)
                line += pieces[piece(random)];
            ExpectSameAsReference(csv, line);
        }
    }
}

} // namespace
