// The picture reader on arbitrary blob bytes: it reads a picture or refuses
// with Error; a picture it reads has its pixels whole and comes back
// unchanged through the bitmap file it is written as.

#include "platform/Error.h"
#include "platform/Picture.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace velquin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBitmap24 picture;
    try {
        picture = LoadPictureFromBlob(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Error&) {
        return 0;
    }
    if (picture.Width <= 0 || picture.Height <= 0 ||
        picture.Pixels.size() !=
            static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 3)
        std::abort();
    const TBitmap24 again = LoadPictureFromBlob(BitmapFileBytes(picture));
    if (again.Width != picture.Width || again.Height != picture.Height ||
        again.Pixels != picture.Pixels)
        std::abort();
    return 0;
}
