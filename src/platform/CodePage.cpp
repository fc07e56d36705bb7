/*
 * Converts text between Windows-1252, the OEM code page in force and UTF-8. iconv is used only to
 * build tables of 256 entries, one byte at a time; the texts themselves then run through these
 * tables or the hand-written UTF-8 coder. The Windows-1252 table is built once, while the OEM
 * tables remember the page they were built for and are rebuilt when CodePageSettings.OemCodePage
 * has changed. Characters without a counterpart in an 8-bit target become "?".
 */
#include "platform/CodePage.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>

namespace velquin {

namespace {

// Runs one conversion through iconv; an empty result means "not convertible".
std::string Iconv(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    // An unknown page name throws, unlike an unconvertible character, which gives an empty string.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error(std::string("Zeichensatz nicht verfügbar: "_cp1252) + from + " -> " + to);
    // Eight bytes per input byte plus eight leave room for UTF-32 and for transliterations to
    // several characters.
    std::string out(in.size() * 8 + 8, '\0');
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
}

// Unicode code point of every byte of an 8-bit code page; a byte the page
// leaves undefined maps to the control of the same number.
std::array<char32_t, 256> CodePointTable(const char* codePage) {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // Naming the byte order keeps iconv from putting a byte order mark in front, so a
        // converted character is exactly four bytes. Windows-1252 byte 0x80 gives AC 20 00 00,
        // which is put together as 0x20AC.
        std::string u = Iconv("UTF-32LE", codePage, std::string_view(&c, 1));
        if (u.size() == 4) {
            t[b] = static_cast<unsigned char>(u[0]) | static_cast<unsigned char>(u[1]) << 8 |
                   static_cast<unsigned char>(u[2]) << 16 |
                   static_cast<char32_t>(static_cast<unsigned char>(u[3])) << 24;
        } else {
            t[b] = static_cast<char32_t>(b);
        }
    }
    return t;
}

const std::array<char32_t, 256>& Cp1252Table() {
    static const std::array<char32_t, 256> table = CodePointTable("WINDOWS-1252");
    return table;
}

// The lead byte holds the length and the top bits, each further byte six bits: 0x20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; invalid bytes decode as themselves
// (Latin-1), so a stray Windows-1252 byte survives a round trip.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    // `i` must lie inside the text and moves on by at least one byte, so loops over a text end.
    const auto b0 = static_cast<unsigned char>(text[i]);
    auto cont = [&](size_t k) {
        return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F);
    };
    // Leads 0xC0 and 0xC1 are left out because they could only encode ASCII in a needlessly long
    // form.
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
        char32_t cp = (b0 & 0x1F) << 6 | at(1);
        i += 2;
        return cp;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        char32_t cp = (b0 & 0x0F) << 12 | at(1) << 6 | at(2);
        // Smaller values belong in a shorter form, so E0 80 80 is not accepted as a character.
        if (cp >= 0x800) {
            i += 3;
            return cp;
        }
    }
    if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        char32_t cp = (b0 & 0x07) << 18 | at(1) << 12 | at(2) << 6 | at(3);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            i += 4;
            return cp;
        }
    }
    // Only the lead byte is used up; the bytes after it are decoded afresh. An 0xE4 followed by a
    // space returns 0xE4, then the space.
    ++i;
    return b0;
}

std::string OemName(int oemPage) {
    return "IBM" + std::to_string(oemPage);
}

std::array<unsigned char, 256> BuildOemTable(int oemPage) {
    std::array<unsigned char, 256> t{};
    const std::string target = OemName(oemPage);
    const std::string translit = target + "//TRANSLIT";
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            t[b] = static_cast<unsigned char>(b);
            continue;
        }
        const char c = static_cast<char>(b);
        std::string o = Iconv(target.c_str(), "WINDOWS-1252", std::string_view(&c, 1));
        // Transliteration comes second, so an approximation never displaces an exact counterpart.
        // It counts only when it is a single byte, since the table has room for no more.
        if (o.size() != 1) o = Iconv(translit.c_str(), "WINDOWS-1252", std::string_view(&c, 1));
        t[b] = o.size() == 1 ? static_cast<unsigned char>(o[0]) : '?';
    }
    return t;
}

std::array<unsigned char, 256> BuildAnsiTable(int oemPage) {
    std::array<unsigned char, 256> t{};
    const std::string source = OemName(oemPage);
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // ASCII is taken over without iconv. No transliteration is tried here, so a box-drawing
        // character, which Windows-1252 lacks, becomes "?".
        const std::string a = b < 0x80
                                  ? std::string(1, c)
                                  : Iconv("WINDOWS-1252", source.c_str(), std::string_view(&c, 1));
        t[b] = a.size() == 1 ? static_cast<unsigned char>(a[0]) : '?';
    }
    return t;
}

// Maps every byte through the table Build makes for the OEM page in force.
std::string MapBytes(std::string_view text, std::array<unsigned char, 256> (*Build)(int)) {
    struct Cached {
        int builtFor = 0;
        std::array<unsigned char, 256> table{};
    };
    static std::mutex lock;
    // Keyed by the build function, so the two directions keep separate tables and each notices a
    // change of page by itself.
    static std::map<std::array<unsigned char, 256> (*)(int), Cached> cache;
    std::array<unsigned char, 256> table;
    {
        std::lock_guard guard(lock);
        Cached& c = cache[Build];
        if (c.builtFor != CodePageSettings.OemCodePage) {
            // builtFor is set only after Build has returned. If the page is not available and
            // Build throws, the next call tries again.
            c.table = Build(CodePageSettings.OemCodePage);
            c.builtFor = CodePageSettings.OemCodePage;
        }
        // Copied under the lock, so the text is mapped without holding it and a rebuild by another
        // thread cannot change the table midway.
        table = c.table;
    }
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

std::string ToUtf8(std::string_view text, const std::array<char32_t, 256>& table) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text)
        AppendUtf8(out, table[static_cast<unsigned char>(c)]);
    return out;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    return ToUtf8(text, Cp1252Table());
}

std::string OemToUtf8(std::string_view text) {
    static std::mutex lock;
    static int builtFor = 0;
    static std::array<char32_t, 256> table{};
    // Held during the conversion as well, because ToUtf8 reads the shared table by reference.
    std::lock_guard guard(lock);
    if (builtFor != CodePageSettings.OemCodePage) {
        table = CodePointTable(OemName(CodePageSettings.OemCodePage).c_str());
        builtFor = CodePageSettings.OemCodePage;
    }
    return ToUtf8(text, table);
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8AsCp1252(text, out);
    return out;
}

std::size_t AppendUtf8AsCp1252(std::string_view text, std::string& out) {
    // Code points 0xA0 to 0xFF are the bytes of the same number; the 32
    // characters Windows-1252 puts at 0x80 to 0x9F are looked up.
    static const auto upper = [] {
        // Pairs of code point and byte, such as 0x20AC and 0x80. An undefined byte such as 0x81 is
        // paired with the code point of the same number, which therefore comes back as that byte.
        std::array<std::pair<char32_t, unsigned char>, 32> r{};
        const auto& t = Cp1252Table();
        for (int b = 0x80; b < 0xA0; ++b)
            r[static_cast<std::size_t>(b - 0x80)] = {t[b], static_cast<unsigned char>(b)};
        return r;
    }();
    // Counts the characters replaced by "?", which the caller gets as the result.
    std::size_t lost = 0;
    for (size_t i = 0; i < text.size();) {
        // Runs of ASCII at once, and the two-byte forms of 0xA0 to 0xFF (the
        // umlauts) without the general decoder: most of a German text.
        std::size_t ascii = i;
        while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
            ++ascii;
        out.append(text, i, ascii - i);
        i = ascii;
        if (i == text.size()) break;
        const auto lead = static_cast<unsigned char>(text[i]);
        if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // C3 A4 gives 3 << 6 | 0x24 = 0xE4. Results below 0xA0 come from lead 0xC2 and go on
            // to the lookup, as their byte values mean other characters in Windows-1252.
            const auto cp = static_cast<unsigned char>((lead & 0x1F) << 6 | (text[i + 1] & 0x3F));
            if (cp >= 0xA0) {
                out += static_cast<char>(cp);
                i += 2;
                continue;
            }
        }
        const char32_t cp = NextCodePoint(text, i);
        // Invalid bytes from 0xA0 up also arrive here, decoded as themselves; they are copied and
        // not counted as lost.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (const auto& [u, b] : upper)
            if (u == cp) {
                mapped = static_cast<char>(b);
                break;
            }
        // A question mark in the text was copied with the ASCII run, and no byte in `upper` is
        // one, so "?" here means that nothing was found.
        if (mapped == '?') ++lost;
        out += mapped;
    }
    return lost;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // ASCII eight bytes at a time: most of a text is.
        std::uint64_t word = 0;
        // A byte of 0x80 or more has its top bit set, so one mask tests all eight. memcpy reads
        // the word at any alignment.
        if (text.size() - i >= 8 &&
            (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        // ASCII is passed over before the decoder is called, so an advance of a single byte can
        // only mean an invalid sequence. An empty text counts as UTF-8.
        const std::size_t at = i;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        NextCodePoint(text, i);
        // An invalid sequence decodes one byte as itself.
        if (i == at + 1) return false;
    }
    return true;
}

std::string AnsiToOem(std::string_view text) {
    return MapBytes(text, BuildOemTable);
}

std::string OemToAnsi(std::string_view text) {
    return MapBytes(text, BuildAnsiTable);
}

std::string CodePageName(int codePage) {
    // 1252 gives "windows-1252"; a number outside 1250 to 1258 is named as an OEM page, so 850
    // gives "IBM850".
    if (codePage >= 1250 && codePage <= 1258) return "windows-" + std::to_string(codePage);
    return OemName(codePage);
}

} // namespace velquin
