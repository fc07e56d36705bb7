/*
 * Builds the dictionary part of an SPSS system file by appending records to the caller's writer.
 * The functions keep no state between calls and don't check their order, so the caller's sequence
 * becomes the file's: the header first, the variables, the extensions, then the end record. The
 * text extensions and the integer info share one frame of type, subtype, element size and count,
 * which tells a reader how long the body is.
 */
#include "export/formats/SpssRecords.h"

#include <fmt/format.h>

namespace velquin::spss {

namespace {

enum TRecordType : std::int32_t {
    rtVariable = 2,
    rtExtension = 7,
    rtDictionaryEnd = 999,
};

enum TExtension : std::int32_t {
    exMachineIntegerInfo = 3,
    exLongNames = 13,
    exVeryLongStrings = 14,
    exEncoding = 20,
};

constexpr std::size_t kProductBytes = 60, kStampBytes = 81;

// An extension record of `count` elements of `size` bytes each.
TByteWriter& Extension(TByteWriter& w, TExtension subtype, std::int32_t size, std::int32_t count) {
    return w.I32(rtExtension).I32(subtype).I32(size).I32(count);
}

// A text extension: bytes of size 1.
void TextExtension(TByteWriter& w, TExtension subtype, std::string_view text) {
    // With elements of one byte the count is the text's length in bytes, and no padding follows.
    Extension(w, subtype, 1, static_cast<std::int32_t>(text.size())).Bytes(text);
}

} // namespace

void FileHeader(TByteWriter& w, std::string_view generator, std::int32_t caseSize,
                std::int32_t cases, TDateTime created) {
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int year, month, day, hour, minute, second, msec;
    DecodeDate(created, year, month, day);
    DecodeTime(created, hour, minute, second, msec);
    // Date and time touch without a space: "05 MAR 24" and "13:07:09" take 17 bytes, which leaves
    // 64 of the 81 for the label.
    std::string stamp = fmt::format("{:02d} {} {:02d}{:02d}:{:02d}:{:02d}", day, kMonths[month - 1],
                                    year % 100, hour, minute, second);
    stamp.resize(kStampBytes, ' '); // the file label: spaces
    std::string product = "@(#)SPSS DATA FILE " + std::string(generator);
    product.resize(kProductBytes, ' ');
    // The signature (4), product (60) and layout code (4) put the case size at byte 68, and three
    // words later the case count is at 80. kCaseSizeOffset and kCaseCountOffset depend on this
    // order.
    w.Bytes("$FL2")
        .Bytes(product)
        .I32(2) // layout code
        .I32(caseSize)
        .I32(1) // compressed
        .I32(0) // no weight variable
        .I32(cases)
        .F64(kBias)
        .Bytes(stamp)
        .Fill(3);
}

void VariableRecord(TByteWriter& w, int width, std::int32_t format, std::string_view name,
                    const std::string* label) {
    // The name must not exceed 8 bytes, because the padding is an unsigned subtraction.
    w.I32(rtVariable)
        .I32(width)
        .I32(label ? 1 : 0)
        .I32(0) // no missing values
        .I32(format)
        .I32(format)
        .Bytes(name)
        .Fill(8 - name.size(), ' ');
    // The length word holds the unpadded size. A label of 5 bytes gets 3 spaces, one of 8 gets
    // none thanks to the outer remainder.
    if (label)
        w.I32(static_cast<std::int32_t>(label->size()))
            .Bytes(*label)
            .Fill((4 - label->size() % 4) % 4, ' ');
}

void ContinuationRecord(TByteWriter& w) {
    // Width -1 marks the continuation.
    w.I32(rtVariable).I32(-1).I32(0).I32(0).I32(0).I32(0).Fill(8, ' ');
}

void MachineIntegerInfo(TByteWriter& w, int codePage) {
    // The announced count of 8 must match the words appended below.
    Extension(w, exMachineIntegerInfo, 4, 8)
        .I32(1) // version 1.0.0
        .I32(0)
        .I32(0)
        .I32(-1) // machine code
        .I32(1)  // IEEE 754
        .I32(1)  // compression code
        .I32(2)  // little-endian
        .I32(codePage);
}

void LongNamesRecord(TByteWriter& w, std::string_view pairs) {
    TextExtension(w, exLongNames, pairs);
}

void VeryLongStringsRecord(TByteWriter& w, std::string_view pairs) {
    TextExtension(w, exVeryLongStrings, pairs);
}

void EncodingRecord(TByteWriter& w, std::string_view encoding) {
    TextExtension(w, exEncoding, encoding);
}

void DictionaryEnd(TByteWriter& w) {
    w.I32(rtDictionaryEnd).I32(0);
}

} // namespace velquin::spss
