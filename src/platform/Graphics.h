/*
 * Holds the plain value types for colours, font styles, fonts and alignment. A TColor is either a
 * direct colour or a reference to a system colour, and it stays a reference until ColorToRGB
 * resolves it. TFont combines a colour with a TFontStyles bit set, and all of these copy and
 * compare by value.
 */
#pragma once

#include <cstdint>
#include <string>

namespace velquin {

// A colour is $00BBGGRR (low byte red) or $FF0000nn for system colour nn.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// The high byte marks a system colour and the low byte is its index in ColorToRGB's table:
// clBtnFace is 0xFF00000F, entry 15, which resolves to 0xC0C0C0.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor cl3DLight = clSystemColor | 22;

// Resolves a system colour through the fixed classic scheme; RGB colours are
// returned unchanged (without the high byte).
TColor ColorToRGB(TColor color);

// The three getters take the bytes as they stand, so resolve a system colour first:
// GetRValue(clWindow) is 5, but 255 after ColorToRGB.
inline std::uint8_t GetRValue(TColor c) {
    return c & 0xFF;
}
inline std::uint8_t GetGValue(TColor c) {
    return (c >> 8) & 0xFF;
}
inline std::uint8_t GetBValue(TColor c) {
    return (c >> 16) & 0xFF;
}

// Each style is its own bit, so a set is their sum: bold and underline give 5.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A set of TFontStyle values.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    // Not explicit, so a single style can be passed where a set is expected.
    constexpr TFontStyles(TFontStyle s) : bits_(s) {}
    constexpr bool Contains(TFontStyle s) const { return (bits_ & s) != 0; }
    constexpr TFontStyles& Include(TFontStyle s) {
        bits_ |= s;
        return *this;
    }
    constexpr TFontStyles& Exclude(TFontStyle s) {
        // The complement is computed as int, and the cast brings it back to one byte: excluding
        // fsItalic masks with 0xFD, turning 3 into 1.
        bits_ &= std::uint8_t(~s);
        return *this;
    }
    constexpr std::uint8_t Bits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    std::uint8_t bits_ = 0;
};

enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A font description; the defaults are the platform's default font.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8; // points
    TFontStyles Style;
    TColor Color = clWindowText;
    std::uint8_t Charset = 1; // DEFAULT_CHARSET
    TFontPitch Pitch = fpDefault;

    void Assign(const TFont& other) { *this = other; }
    // Compares member by member without resolving colours: fonts in clWindowText and clBlack
    // differ, though both colours resolve to 0.
    friend bool operator==(const TFont&, const TFont&) = default;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

} // namespace velquin
