#include "platform/Cp1252Literal.h"

#include "platform/CodePage.h"

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

using namespace velquin;

namespace {

// The places where plain literals stand today take these as they are.
constexpr std::array<const char*, 2> kTable = {"< &Zurück"_cp1252, "&Nächster >"_cp1252};
inline constexpr const char* kInline = "Schlüssel"_cp1252;
constexpr std::string_view kView = " – prüfen"_cp1252;
static_assert(sizeof("Zurück"_cp1252) == 7);

TEST(Cp1252Literal, EveryCharacterOfTheUpperControlRangeIsItsByte) {
    EXPECT_EQ(std::string("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_cp1252),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
              "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
}

TEST(Cp1252Literal, GermanTextsAndAsciiAreByteExact) {
    EXPECT_EQ(std::string("äöüß ÄÖÜ € „Zitat“ – …"_cp1252),
              "\xE4\xF6\xFC\xDF \xC4\xD6\xDC \x80 \x84Zitat\x93 \x96 \x85");
    EXPECT_EQ(std::string("\u00A0¡ÿ\t\r\n~"_cp1252), "\xA0\xA1\xFF\t\r\n~");
    EXPECT_EQ(std::string(""_cp1252), "");
    EXPECT_EQ(std::string("Kopf"
                          "zeile "
                          "Fußzeile"_cp1252),
              "Kopfzeile Fu\xDFzeile");
}

TEST(Cp1252Literal, ServesTablesFormatStringsAndConcatenation) {
    EXPECT_EQ(std::string(kTable[0]) + kTable[1], "< &Zur\xFC"
                                                  "ck&N\xE4"
                                                  "chster >");
    EXPECT_EQ(std::string(kInline), "Schl\xFC"
                                    "ssel");
    EXPECT_EQ(kView, " \x96 pr\xFC"
                     "fen");
    EXPECT_EQ(fmt::format("{} Datensätze"_cp1252, 3), "3 Datens\xE4tze");
    EXPECT_EQ("Größe: "_cp1252 + std::string("1"), "Gr\xF6\xDF"
                                                   "e: 1");
}

TEST(Cp1252Literal, AgreesWithTheCodePageReaderAndLeavesTheUndefinedBytesUnreached) {
    // Every byte the page defines decodes (through iconv) to the character
    // that the literal turns back into that byte.
    for (int b = 1; b < 256; ++b) {
        if (UndefinedInCp1252(static_cast<unsigned char>(b))) continue;
        const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
        const std::u32string cp = [&] {
            std::u32string out;
            for (size_t i = 0; i < utf8.size();) {
                const auto lead = static_cast<unsigned char>(utf8[i]);
                const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                char32_t c = n == 1 ? lead : lead & (0x7F >> n);
                for (size_t k = 1; k < n; ++k)
                    c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
                out += c;
                i += n;
            }
            return out;
        }();
        ASSERT_EQ(cp.size(), 1u) << b;
        EXPECT_EQ(cp1252::ByteOf(cp[0]), b) << b;
    }
    int reached = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const int b = cp1252::ByteOf(c);
        if (b < 0) continue;
        ++reached;
        EXPECT_FALSE(UndefinedInCp1252(static_cast<unsigned char>(b))) << std::hex << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(reached, 256 - 5);
    for (char32_t c : {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x80, 0x2603})
        EXPECT_EQ(cp1252::ByteOf(c), -1) << std::hex << static_cast<std::uint32_t>(c);
}

} // namespace
