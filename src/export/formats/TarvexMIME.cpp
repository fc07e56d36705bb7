#include "export/formats/TarvexMIME.h"

#include <sodium.h>

namespace velquin {

void AppendBase64(std::string& out, std::string_view bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    const std::size_t at = out.size();
    // The encoder writes a terminating NUL, which is cut off again.
    out.resize(at + sodium_base64_ENCODED_LEN(bytes.size(), variant));
    sodium_bin2base64(out.data() + at, out.size() - at,
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
    out.resize(out.size() - 1);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    AppendBase64(out, bytes);
    return out;
}

} // namespace velquin
