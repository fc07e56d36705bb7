#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin {

// Process-wide code page settings: texts inside Velquin are bytes of the ANSI
// code page; the OEM (MS-DOS) page serves the "csASCII_MSDOS" exports.
struct TCodePageSettings {
    int AnsiCodePage = 1252;
    int OemCodePage = 850; // 850 or 437
};

inline TCodePageSettings CodePageSettings;

// Windows-1252 to UTF-8 and back, for the terminal and GUI edges. Bytes that
// Windows-1252 leaves undefined map to the C1 control of the same number;
// characters Windows-1252 cannot hold become '?'.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);
// Utf8ToCp1252 appended to out; answers how many characters became '?'.
std::size_t AppendUtf8AsCp1252(std::string_view text, std::string& out);
// Whether text is well-formed UTF-8 (pure ASCII is).
bool IsUtf8(std::string_view text);

// The five bytes Windows-1252 leaves undefined. Decoders of the page refuse
// them, so markup writes them as references to the code points Windows gives
// them (U+0081 ...).
constexpr bool UndefinedInCp1252(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// ANSI to the OEM code page in force, byte for byte (the length is kept);
// a character the OEM page lacks becomes its closest single character or '?'.
std::string AnsiToOem(std::string_view text);
// Text of the OEM code page in force to UTF-8, for the UTF-8 file formats.
std::string OemToUtf8(std::string_view text);
// OEM text back to ANSI, byte for byte; an OEM character the ANSI page lacks
// (a box-drawing line, say) becomes '?'. For the places that take ANSI text
// only, so AnsiToOem's result keeps the characters it stands for.
std::string OemToAnsi(std::string_view text);

// The registered name of a code page, as file formats declare it:
// "windows-1252" for the Windows pages, "IBM850" for the MS-DOS ones.
std::string CodePageName(int codePage);

} // namespace velquin
