#pragma once

#include <string>
#include <string_view>

namespace velquin {

// Base64 of the bytes as they stand: the standard alphabet (A-Z, a-z, 0-9,
// "+", "/"), "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// The same, appended to `out`.
void AppendBase64(std::string& out, std::string_view bytes);

} // namespace velquin
