/*
 * Converts pictures between blobs of bytes and TBitmap24, the RGB form in the middle.
 * LoadPictureFromBlob picks the BMP or PNG reader by the leading bytes, and both deliver packed
 * rows from the top down. In the other direction BitmapFileBytes and PlaceableMetafile check the
 * picture and wrap the same DIB, built by AppendDib, in their own headers. Sizes are held to
 * 1..32767 a side so that they fit the 16-bit metafile fields; unreadable or inconsistent input
 * ends in Bad, which throws Error.
 */
#include "platform/Picture.h"

#include "platform/ByteWriter.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cstring>
#include <png.h>

namespace velquin {

namespace {

constexpr int kMaxSide = 32767; // metafile coordinates are 16-bit
constexpr int kScreenDpi = 96;

[[noreturn]] void Bad(const std::string& why) {
    throw Error("Das Bild im Grafikfeld kann nicht gelesen werden: " + why);
}

void CheckSize(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        Bad("unzulässige Bildgröße"_cp1252);
}

// Little-endian reads with bounds checks.
struct Reader {
    std::string_view data;
    // Starts at the highest address, so the byte at `at` ends up lowest: 34 12 gives 0x1234.
    std::uint32_t U(std::size_t at, int bytes) const {
        if (at + static_cast<std::size_t>(bytes) > data.size()) Bad("die Daten sind zu kurz");
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(i)]);
        return v;
    }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U(at, 4)); }
};

// A channel of a bit-field pixel scaled to 0..255.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask has no set bit for the loop below to find and would make max a zero divisor, so
    // such a channel reads as 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const std::uint32_t max = mask >> shift;
    // With mask 0x03E0 shift is 5 and max 31: a field of 31 becomes 255, and one of 16 becomes 16
    // * 255 / 31 = 131.
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

TBitmap24 LoadBmp(std::string_view bytes) {
    const Reader r{bytes};
    const std::uint32_t pixelOffset = r.U(10, 4);
    const std::uint32_t headerSize = r.U(14, 4);
    std::int64_t width, height;
    int bitCount;
    std::uint32_t compression = 0, colorsUsed = 0;
    std::size_t paletteEntry = 4;
    // This header has 16-bit sizes, three-byte palette entries and no compression field, so
    // compression and colorsUsed keep their zero defaults.
    if (headerSize == 12) { // OS/2 core header
        width = r.U(18, 2);
        height = static_cast<std::int16_t>(r.U(20, 2));
        bitCount = static_cast<int>(r.U(24, 2));
        paletteEntry = 3;
    } else if (headerSize >= 40) {
        width = r.I32(18);
        height = r.I32(22);
        bitCount = static_cast<int>(r.U(28, 2));
        compression = r.U(30, 4);
        colorsUsed = r.U(46, 4);
    } else {
        Bad("unbekannter Bitmap-Kopf");
    }
    const bool topDown = height < 0;
    // The height is held in 64 bits, so even the lowest 32-bit value can be negated without
    // overflow.
    if (topDown) height = -height;
    CheckSize(width, height);

    std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bitCount == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == 3 && (bitCount == 16 || bitCount == 32)) {
        // The masks follow a 40-byte header, or are part of a larger one.
        for (int i = 0; i < 3; ++i)
            masks[i] = r.U(54 + 4 * static_cast<std::size_t>(i), 4);
    } else if (compression != 0) {
        Bad("komprimierte Bitmaps werden nicht unterstützt"_cp1252);
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        Bad("nicht unterstützte Farbtiefe"_cp1252);

    std::vector<std::uint8_t> palette; // RGB triples
    if (bitCount <= 8) {
        // A colour count of 0 or one too large means a full palette, 16 entries at 4 bits. A
        // smaller count is taken as it is, which is why the pixel loop checks the index.
        const std::uint32_t count =
            colorsUsed != 0 && colorsUsed < (1u << bitCount) ? colorsUsed : (1u << bitCount);
        const std::size_t at = 14 + headerSize;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t e = at + i * paletteEntry;
            palette.push_back(static_cast<std::uint8_t>(r.U(e + 2, 1)));
            palette.push_back(static_cast<std::uint8_t>(r.U(e + 1, 1)));
            palette.push_back(static_cast<std::uint8_t>(r.U(e, 1)));
        }
    }

    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes for 15 used.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    // The pixel loop reads rows through a raw pointer, without Reader's checks, and relies on this
    // test.
    if (pixelOffset + stride * static_cast<std::size_t>(height) > bytes.size())
        Bad("die Bilddaten sind unvollständig"_cp1252);

    TBitmap24 bmp;
    bmp.Width = static_cast<int>(width);
    bmp.Height = static_cast<int>(height);
    bmp.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < bmp.Height; ++y) {
        const int fileRow = topDown ? y : bmp.Height - 1 - y;
        const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data()) + pixelOffset +
                          stride * static_cast<std::size_t>(fileRow);
        std::uint8_t* out = &bmp.Pixels[static_cast<std::size_t>(y) * bmp.Width * 3];
        for (int x = 0; x < bmp.Width; ++x, out += 3) {
            if (bitCount <= 8) {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits a pixel x = 0 gives shift
                // 4 and x = 1 gives shift 0.
                const int shift = 8 - bitCount * (x % perByte + 1);
                const std::size_t index = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
                if (index * 3 + 2 >= palette.size()) Bad("Farbindex außerhalb der Palette"_cp1252);
                std::memcpy(out, &palette[index * 3], 3);
            } else if (bitCount == 24) {
                out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
            } else {
                const int size = bitCount / 8;
                std::uint32_t pixel = 0;
                for (int b = size - 1; b >= 0; --b)
                    pixel = (pixel << 8) | row[x * size + b];
                out[0] = Channel(pixel, masks[0]);
                out[1] = Channel(pixel, masks[1]);
                out[2] = Channel(pixel, masks[2]);
            }
        }
    }
    return bmp;
}

TBitmap24 LoadPng(std::string_view bytes) {
    png_image image{};
    // libpng needs the version before the first call. The begin call then fills in the size,
    // format asks for the conversion, and the finish call decodes into the buffer.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) Bad(image.message);
    image.format = PNG_FORMAT_RGB;
    if (image.width > kMaxSide || image.height > kMaxSide) {
        // CheckSize throws here, so the decoder's state is released first; width and height stay
        // readable in the struct.
        png_image_free(&image);
        CheckSize(image.width, image.height);
    }
    TBitmap24 bmp;
    bmp.Width = static_cast<int>(image.width);
    bmp.Height = static_cast<int>(image.height);
    bmp.Pixels.resize(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    // A row stride of 0 stands for tightly packed rows, the layout of TBitmap24.
    if (!png_image_finish_read(&image, &white, bmp.Pixels.data(), 0, nullptr)) Bad(image.message);
    return bmp;
}

// A device-independent bitmap: the 40-byte info header and the pixels, 24
// bits, rows bottom up, each padded to four bytes.
void AppendDib(TByteWriter& w, const TBitmap24& p) {
    const std::uint32_t stride = ((static_cast<std::uint32_t>(p.Width) * 3 + 3) / 4) * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(p.Height);
    const std::uint32_t pixelsPerMetre = 3780; // 96 dpi
    w.U32(40).I32(p.Width).I32(p.Height).U16(1).U16(24).U32(0).U32(imageSize);
    w.U32(pixelsPerMetre).U32(pixelsPerMetre).U32(0).U32(0);
    // The buffer is reused for the rows. The loop writes only its first Width * 3 bytes, so the
    // padding stays zero.
    std::string row(stride, '\0');
    for (int y = p.Height - 1; y >= 0; --y) {
        const std::uint8_t* in = &p.Pixels[static_cast<std::size_t>(y) * p.Width * 3];
        for (int x = 0; x < p.Width; ++x) {
            row[x * 3] = static_cast<char>(in[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(in[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(in[x * 3]);
        }
        w.Bytes(row);
    }
}

void CheckPicture(const TBitmap24& p) {
    // AppendDib indexes Pixels without checks, so the size and the number of bytes have to agree
    // before a caller's picture gets there.
    CheckSize(p.Width, p.Height);
    if (p.Pixels.size() != static_cast<std::size_t>(p.Width) * p.Height * 3)
        Bad("die Bildpunkte passen nicht zur Bildgröße"_cp1252);
}

} // namespace

TBitmap24 LoadPictureFromBlob(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "BM") return LoadBmp(bytes);
    if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n") return LoadPng(bytes);
    Bad("unbekanntes Bildformat");
}

std::string BitmapFileBytes(const TBitmap24& picture) {
    CheckPicture(picture);
    TByteWriter w;
    // The first zero is the file size, patched in at offset 2 once the length is known. 14 + 40 is
    // where the pixels start, behind both headers.
    w.Bytes("BM").U32(0).U32(0).U32(14 + 40);
    AppendDib(w, picture);
    w.PatchU32(2, static_cast<std::uint32_t>(w.Size()));
    return w.Data();
}

TMetafilePicture PlaceableMetafile(const TBitmap24& picture) {
    CheckPicture(picture);
    const auto w16 = static_cast<std::uint16_t>(picture.Width);
    const auto h16 = static_cast<std::uint16_t>(picture.Height);

    TByteWriter dib;
    AppendDib(dib, picture);

    // Records: size in 16-bit words (size and function included), function, parameters.
    TByteWriter records;
    records.U32(5).U16(0x020B).U16(0).U16(0);     // SETWINDOWORG y, x
    records.U32(5).U16(0x020C).U16(h16).U16(w16); // SETWINDOWEXT height, width
    // In 16-bit words: size and function 3, raster operation 2, colour use 1, coordinates 8, then
    // the DIB, whose length is even. A 2 x 1 picture has a DIB of 40 + 8 bytes, so 14 + 24 = 38
    // words.
    const std::uint32_t stretchWords = 3 + 2 + 1 + 8 + static_cast<std::uint32_t>(dib.Size() / 2);
    records.U32(stretchWords).U16(0x0F43);   // STRETCHDIB
    records.U32(0x00CC0020).U16(0);          // SRCCOPY, DIB_RGB_COLORS
    records.U16(h16).U16(w16).U16(0).U16(0); // source height, width, y, x
    records.U16(h16).U16(w16).U16(0).U16(0); // destination height, width, y, x
    records.Bytes(dib.Data());
    records.U32(3).U16(0x0000); // EOF

    TByteWriter m;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    m.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(w16).U16(h16).U16(kScreenDpi).U32(0);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the ten words before it, so those must be written first.
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(m.Data()[i]) |
                                               static_cast<std::uint8_t>(m.Data()[i + 1]) << 8);
    m.U16(checksum);
    // Counts the 18-byte standard header and the records, but not the placeable header. STRETCHDIB
    // is the largest record, so its size also goes into the header as the maximum.
    const std::uint32_t totalWords = static_cast<std::uint32_t>((18 + records.Size()) / 2);
    m.U16(1).U16(9).U16(0x0300).U32(totalWords).U16(0).U32(stretchWords).U16(0);
    m.Bytes(records.Data());

    TMetafilePicture result;
    result.Bytes = m.Data();
    // An inch is 2540 hundredths of a millimetre. Adding half the divisor rounds to the nearest:
    // 100 pixels give 254048 / 96 = 2646.
    result.MMWidth = (picture.Width * 2540 + kScreenDpi / 2) / kScreenDpi;
    result.MMHeight = (picture.Height * 2540 + kScreenDpi / 2) / kScreenDpi;
    result.Inch = kScreenDpi;
    return result;
}

} // namespace velquin
