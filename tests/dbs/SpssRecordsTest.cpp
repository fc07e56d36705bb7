/*
 * Compares the bytes of single SPSS records with bytes written out by hand. Record gives an
 * emitter an empty TByteWriter and returns what it wrote, while H turns hex text into the expected
 * bytes. Integers are in little-endian order, so 03000000 is 3. No table or export takes part, so
 * a record is checked apart from its neighbours in a file.
 */
#include "export/formats/SpssRecords.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

// Bytes from hex digits; spaces between them are for the reader.
std::string H(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // Digits must come in unbroken pairs, because two characters are taken at a time; text
        // that is no hex number makes std::stoi throw.
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return bytes;
}

template <typename Emit> std::string Record(Emit emit) {
    TByteWriter w;
    emit(w);
    return w.Data();
}

} // namespace

TEST(SpssRecords, FileHeaderCarriesTheCountsWhereTheyAreWrittenOver) {
    const TDateTime created = EncodeDate(2024, 1, 31) + EncodeTime(13, 45, 7, 0);
    const std::string header =
        Record([&](TByteWriter& w) { spss::FileHeader(w, "Velquin", 3, 2, created); });
    // The product text has 26 characters, so 34 spaces fill its 60 bytes. The case size then lies
    // at 4 + 60 + 4 = 68 and the case count at 80. The double 00000000 00005940 is 100.0.
    const std::string expected = "$FL2" + ("@(#)SPSS DATA FILE Velquin" + std::string(34, ' ')) +
                                 H("02000000 03000000 01000000 00000000 02000000") +
                                 H("00000000 00005940") + "31 JAN 2413:45:07" +
                                 std::string(64, ' ') + H("000000");
    EXPECT_EQ(header, expected);
    EXPECT_EQ(header.substr(spss::kCaseSizeOffset, 4), H("03000000"));
    EXPECT_EQ(header.substr(spss::kCaseCountOffset, 4), H("02000000"));
}

TEST(SpssRecords, DictionaryRecords) {
    const std::string label = "Alter";
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a number with its label", Record([&](TByteWriter& w) {
             // FormatWord(5, 8, 2) is 5 << 16 | 8 << 8 | 2, stored as 02080500. The label's length
             // is given as 5, although its text is padded to 8 bytes.
             spss::VariableRecord(w, 0, spss::FormatWord(5, 8, 2), "ALTER", &label);
         }),
         H("02000000 00000000 01000000 00000000 02080500 02080500") + "ALTER   " + H("05000000") +
             "Alter   "},
        {"a string without a label", Record([](TByteWriter& w) {
             // Without a label the flag is 0 and the length field is left out as well.
             spss::VariableRecord(w, 10, spss::FormatWord(1, 10, 0), "NAME", nullptr);
         }),
         H("02000000 0a000000 00000000 00000000 000a0100 000a0100") + "NAME    "},
        {"the continuation of a string",
         Record([](TByteWriter& w) { spss::ContinuationRecord(w); }),
         H("02000000 ffffffff 00000000 00000000 00000000 00000000") + std::string(8, ' ')},
        {"machine integer info", Record([](TByteWriter& w) { spss::MachineIntegerInfo(w, 1252); }),
         H("07000000 03000000 04000000 08000000 01000000 00000000 00000000 ffffffff "
           "01000000 01000000 02000000 e4040000")},
        {"long names", Record([](TByteWriter& w) { spss::LongNamesRecord(w, "ALTER=Alter"); }),
         H("07000000 0d000000 01000000 0b000000") + "ALTER=Alter"},
        {"very long strings", Record([](TByteWriter& w) {
             // The length 13 is passed because the text holds a zero byte; read as a C string it
             // would end after 11 characters.
             spss::VeryLongStringsRecord(w, std::string("NOTIZ=00300\0\t", 13));
         }),
         H("07000000 0e000000 01000000 0d000000") + std::string("NOTIZ=00300\0\t", 13)},
        {"encoding", Record([](TByteWriter& w) { spss::EncodingRecord(w, "windows-1252"); }),
         H("07000000 14000000 01000000 0c000000") + "windows-1252"},
        {"dictionary end", Record([](TByteWriter& w) { spss::DictionaryEnd(w); }),
         H("e7030000 00000000")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, c.expected) << c.what;
}
