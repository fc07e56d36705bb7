#pragma once

#include "platform/ByteWriter.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <string_view>

// The records of an SPSS system file, each appended to a TByteWriter as
// readers take it: little-endian 32-bit words, names padded with spaces to
// 8 bytes, labels to whole words.
namespace velquin::spss {

// Where the file header holds the values known only once the cases are written.
constexpr std::uint64_t kCaseSizeOffset = 68;
constexpr std::uint64_t kCaseCountOffset = 80;
// Compressed whole numbers from 1 - kBias to 251 - kBias are a code of one byte.
constexpr double kBias = 100.0;

// The print and write format word: the format's type, its width and decimals.
constexpr std::int32_t FormatWord(int type, int width, int decimals) {
    return (type << 16) | (width << 8) | decimals;
}

// "$FL2", the product, the case size in 8-byte units, compression with
// kBias, the case count, the creation date "dd MMM yy" and time "hh:mm:ss"
// and an empty file label.
void FileHeader(TByteWriter& w, std::string_view generator, std::int32_t caseSize,
                std::int32_t cases, TDateTime created);
// A variable: width 0 for a number, else the string's width in bytes; the
// label, where given, only on a variable's first record.
void VariableRecord(TByteWriter& w, int width, std::int32_t format, std::string_view name,
                    const std::string* label);
// Each further 8 bytes of a string wider than 8 take one of these.
void ContinuationRecord(TByteWriter& w);
// Integer format, IEEE numbers, little-endian, the texts' code page.
void MachineIntegerInfo(TByteWriter& w, int codePage);
// SHORT=Long pairs, TAB between them.
void LongNamesRecord(TByteWriter& w, std::string_view pairs);
// SHORT=00300 pairs of strings wider than 255, each ended by NUL and TAB.
void VeryLongStringsRecord(TByteWriter& w, std::string_view pairs);
// The name of the texts' character set.
void EncodingRecord(TByteWriter& w, std::string_view encoding);
void DictionaryEnd(TByteWriter& w);

} // namespace velquin::spss
