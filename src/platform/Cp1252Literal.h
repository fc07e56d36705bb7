#pragma once

#include <cstddef>

// "Zurück"_cp1252: a text written in UTF-8 in the source, stored as its
// Windows-1252 bytes, the code page of every text inside Velquin. The
// conversion runs at compile time; a character the page cannot hold, or a
// byte that is no UTF-8 (a "\xFC" escape, say), fails the build. The result
// is a constant array of char like a plain string literal, so it serves
// wherever one does: std::string, constexpr tables, fmt format strings, and
// adjacent literals ("..." "..."_cp1252 converts the joined text).

static_assert(sizeof("\u00E4") == 3 && "\u00E4"[0] == '\xC3',
              "the execution character set must be UTF-8 for _cp1252 literals");

namespace velquin {

namespace cp1252 {

// The Unicode characters of the bytes 0x80 to 0x9F; 0 marks the five bytes
// the page leaves undefined, which no character reaches.
inline constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character, or -1 when Windows-1252 has none.
constexpr int ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == c) return 0x80 + i;
    return -1;
}

// Not constexpr: a call during constant evaluation stops the build with
// these names in the compiler's message.
void CharacterOutsideWindows1252();
void InvalidUtf8InLiteral();

template <std::size_t N> struct Utf8Text {
    char bytes[N]{};
    constexpr Utf8Text(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = s[i];
    }

    // Decodes the character at i and moves i past it.
    constexpr char32_t Next(std::size_t& i) const {
        const auto byte = [&](std::size_t k) {
            if (k >= N - 1) InvalidUtf8InLiteral();
            return static_cast<unsigned char>(bytes[k]);
        };
        const unsigned char lead = byte(i);
        std::size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else if (lead >= 0x80) {
            InvalidUtf8InLiteral();
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char b = byte(i + k);
            if ((b & 0xC0) != 0x80) InvalidUtf8InLiteral();
            c = c << 6 | (b & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            InvalidUtf8InLiteral();
        i += length;
        return c;
    }

    constexpr std::size_t Characters() const {
        std::size_t count = 0;
        for (std::size_t i = 0; i < N - 1; ++count)
            Next(i);
        return count;
    }
};

template <Utf8Text Source> struct Encoded {
    static constexpr std::size_t Size = Source.Characters() + 1;
    struct Bytes {
        char text[Size]{};
    };
    static constexpr Bytes Encode() {
        Bytes out;
        std::size_t at = 0;
        for (std::size_t i = 0; i < sizeof(Source.bytes) - 1;) {
            const int b = ByteOf(Source.Next(i));
            if (b < 0) CharacterOutsideWindows1252();
            out.text[at++] = static_cast<char>(b);
        }
        return out;
    }
    static constexpr Bytes Value = Encode();
};

} // namespace cp1252

template <cp1252::Utf8Text Source> consteval const auto& operator""_cp1252() {
    return cp1252::Encoded<Source>::Value.text;
}

} // namespace velquin
