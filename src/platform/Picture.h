#pragma once

#include "platform/DB.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// A picture as 24-bit RGB pixels: rows from top to bottom, three bytes a
// pixel (red, green, blue), no padding.
struct TBitmap24 {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// Whether the field is a graphic blob field that holds a value.
inline bool HoldsPicture(const TField* field) {
    return field && field->DataType() == ftGraphic && !field->IsNull();
}

// Reads the picture held in a graphic blob: a Windows bitmap (BMP, 1 to 32
// bits a pixel, uncompressed or with bit fields) or a PNG image (transparent
// parts laid on white). Anything else raises Error.
TBitmap24 LoadPictureFromBlob(std::string_view bytes);

// The picture as a Windows bitmap file (24 bits a pixel, rows bottom up).
std::string BitmapFileBytes(const TBitmap24& picture);

// A Windows metafile (not enhanced) that draws the picture at (0, 0) in its
// own size, in logical units of one pixel.
struct TMetafilePicture {
    std::string Bytes; // the placeable-metafile header (22 bytes) first
    int MMWidth = 0;   // hundredths of millimetres
    int MMHeight = 0;
    int Inch = 0; // logical units per inch
};
TMetafilePicture PlaceableMetafile(const TBitmap24& picture);

} // namespace velquin
