/*
 * Feeds pictures as raw file bytes to LoadPictureFromBlob and compares the result with the
 * expected pixels, packed as red, green, blue with the top row first. Bmp puts headers together
 * field by field, so the reader also meets depths, masks and row orders that are set by hand here.
 * The other tests start from TestPicture, write it as a bitmap file or a metafile, and check the
 * bytes or load them again. Damaged and unsupported input has to end in an Error.
 */
#include "DocumentSupport.h"
#include "platform/ByteWriter.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace velquin;
using namespace velquin::test;

namespace {

// A bitmap file with the given header fields, palette and pixel rows.
std::string Bmp(int width, int height, int bits, std::uint32_t compression,
                const std::string& extra, const std::string& pixels) {
    TByteWriter w;
    // Pixels start after 14 bytes of file header, 40 of info header and the extra bytes. An 8 byte
    // palette gives offset 62, and 8 pixel bytes then make a file of 70.
    const std::uint32_t offset = 54 + static_cast<std::uint32_t>(extra.size());
    w.Bytes("BM").U32(offset + static_cast<std::uint32_t>(pixels.size())).U32(0).U32(offset);
    w.U32(40).I32(width).I32(height).U16(1).U16(static_cast<std::uint16_t>(bits));
    // Up to 8 bits the extra bytes are a palette of four bytes an entry, so 12 bytes count as 3
    // colors. Above that they are channel masks and the count stays 0.
    const std::uint32_t colors = bits <= 8 ? static_cast<std::uint32_t>(extra.size() / 4) : 0;
    w.U32(compression).U32(0).U32(0).U32(0).U32(colors).U32(0);
    w.Bytes(extra).Bytes(pixels);
    return w.Data();
}

std::vector<std::uint8_t> Rgb(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

TEST(Picture, ReadsBitmapsOfEveryDepthAndOrientation) {
    // Palette: 0 red, 1 green, 2 blue (entries are blue, green, red, 0).
    const std::string palette("\x00\x00\xFF\x00\x00\xFF\x00\x00\xFF\x00\x00\x00", 12);
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::uint8_t> pixels; // 2 x 2, top row first
    };
    // Rows are padded to 4 bytes and stored bottom row first unless the height is negative. In the
    // 1 bit case 0x40 holds the indexes 0, 1, so the bottom row is red, green; 0x80 makes the top
    // row green, red.
    const Case cases[] = {
        {"1 bit", Bmp(2, 2, 1, 0, palette.substr(0, 8), std::string("\x40\0\0\0\x80\0\0\0", 8)),
         Rgb({0, 255, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0})},
        {"4 bit", Bmp(2, 2, 4, 0, palette, std::string("\x21\0\0\0\x01\0\0\0", 8)),
         Rgb({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0})},
        {"8 bit top-down", Bmp(2, -2, 8, 0, palette, std::string("\x02\x01\0\0\x00\x02\0\0", 8)),
         Rgb({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255})},
        {"24 bit",
         Bmp(2, 2, 24, 0, "",
             std::string("\x01\x02\x03\x04\x05\x06\0\0"
                         "\x07\x08\x09\x0A\x0B\x0C\0\0",
                         16)),
         Rgb({9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4})},
        {"32 bit",
         Bmp(2, 2, 32, 0, "",
             std::string("\x01\x02\x03\0\x04\x05\x06\0"
                         "\x07\x08\x09\0\x0A\x0B\x0C\0",
                         16)),
         Rgb({9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4})},
        {"16 bit 5-6-5",
         Bmp(2, 2, 16, 3, std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12),
             std::string("\x00\xF8\xE0\x07\x1F\x00\xFF\xFF", 8)),
         Rgb({0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0})},
    };
    for (const auto& c : cases) {
        const TBitmap24 p = LoadPictureFromBlob(c.file);
        EXPECT_EQ(p.Width, 2) << c.what;
        EXPECT_EQ(p.Height, 2) << c.what;
        EXPECT_EQ(p.Pixels, c.pixels) << c.what;
    }
}

TEST(Picture, BitmapFileAndPngReadBack) {
    const TBitmap24 p = TestPicture(5, 3);
    const std::string bmp = BitmapFileBytes(p);
    EXPECT_EQ(bmp.size(), 14u + 40u + 3u * 16u); // rows of 15 bytes padded to 16
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LoadPictureFromBlob(bmp).Pixels, p.Pixels);
    const TBitmap24 png = LoadPictureFromBlob(TestPng());
    EXPECT_EQ(png.Width, 3);
    EXPECT_EQ(png.Pixels, TestPicture(3, 2).Pixels);
}

TEST(Picture, PlaceableMetafileHoldsTheBitmap) {
    const TBitmap24 p = TestPicture(5, 3);
    const TMetafilePicture m = PlaceableMetafile(p);
    const std::string& b = m.Bytes;
    // Reads a little-endian word. The casts to unsigned bytes come first because a signed char
    // above 0x7F would spread its sign into the high bits.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(b[at]) |
                                     static_cast<std::uint8_t>(b[at + 1]) << 8);
    };
    EXPECT_EQ(b.substr(0, 4), "\xD7\xCD\xC6\x9A");
    EXPECT_EQ(u16(10), 5u); // bounding box right, bottom
    EXPECT_EQ(u16(12), 3u);
    EXPECT_EQ(u16(14), 96u); // units per inch
    // The checksum is the XOR of the ten words before it, at offsets 0 to 18.
    unsigned checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= u16(i);
    EXPECT_EQ(u16(20), checksum);
    EXPECT_EQ(u16(22), 1u);                                  // memory metafile
    EXPECT_EQ(u16(26), 0x0300u);                             // version
    EXPECT_EQ((u16(28) | u16(30) << 16) * 2, b.size() - 22); // size in words
    // The bitmap is the DIB of the bitmap file, inside the STRETCHDIB record.
    const std::string dib = BitmapFileBytes(p).substr(14);
    EXPECT_NE(b.find(dib), std::string::npos);
    EXPECT_EQ(b.substr(b.size() - 6), std::string("\x03\0\0\0\0\0", 6)); // EOF record
    // The size is in hundredths of a millimetre at 96 pixels an inch: 5 * 2540 / 96 is 132.3 and 3
    // * 2540 / 96 is 79.4.
    EXPECT_EQ(m.MMWidth, 132);
    EXPECT_EQ(m.MMHeight, 79);
}

TEST(Picture, UnreadablePicturesRaiseErrors) {
    // 70 bytes keep both headers whole but only 16 of the 48 pixel bytes.
    const std::string truncated = BitmapFileBytes(TestPicture(4, 4)).substr(0, 70);
    const std::string rle = Bmp(2, 2, 8, 1, std::string(1024, '\0'), std::string(8, '\0'));
    for (const std::string& bytes : {std::string("GIF89a"), std::string("BM"), truncated, rle,
                                     std::string("\x89PNG\r\n\x1A\nxxxx", 12)})
        EXPECT_THROW(LoadPictureFromBlob(bytes), Error) << bytes.size();
}

} // namespace
