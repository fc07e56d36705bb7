/*
 * Turns the gateway's short text answer into a TGatewayAnswer and checks its parts on the way.
 * ParseGatewayAnswer strips one line end, splits at the commas and hands the pieces to the checks
 * in the unnamed namespace; ParseAnnouncedBytes reads a size sent in a header. Whatever fails ends
 * in UnexpectedAnswer, which quotes the text as ShownServerText renders it.
 */
#include "app/core/GatewayAnswer.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace velquin {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::string_view OwnFileStem = "exportcsv-";
constexpr std::string_view OwnFileExtension = ".csv";
constexpr std::size_t OwnFileDigits = 32;
constexpr std::size_t TokenDigits = 64;

bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); });
}

// Exactly the form of the gateway's own result files: nothing else of its
// folder (config.php, index.php, the shared file) and nothing outside it.
bool IsOwnResultFileName(std::string_view name) {
    // The form has 10 + 32 + 4 = 46 characters; testing the length first keeps prefix and
    // extension from overlapping and the substr below inside the name.
    if (name.size() != OwnFileStem.size() + OwnFileDigits + OwnFileExtension.size() ||
        !name.starts_with(OwnFileStem) || !name.ends_with(OwnFileExtension))
        return false;
    return IsLowerHex(name.substr(OwnFileStem.size(), OwnFileDigits));
}

[[noreturn]] void UnexpectedAnswer(std::string_view shown) {
    throw Error("Unerwartete Antwort der PHP Datei: " + std::string(shown));
}

// A count of 1 to 10 digits, no sign, at most max.
bool ParseCount(std::string_view text, int max, int& value) {
    // Ten digits fit a long long, so from_chars cannot overflow: 2147483648 is read whole and then
    // turned down by the comparison with max. On failure value stays untouched.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    long long v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    if (v > max) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

std::string_view WithoutLineEnd(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    // LF is tested before CR, so CR LF loses both characters in one call.
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

std::string ShownServerText(std::string_view text, std::size_t maxChars) {
    std::string out;
    // maxChars counts characters of the input; an escape such as \x1B makes the result longer.
    for (size_t i = 0; i < text.size() && i < maxChars; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Controls, DEL and the bytes Windows-1252 leaves undefined.
        const bool control =
            c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (control)
            out += fmt::format("\\x{:02X}", c);
        else
            out += static_cast<char>(c);
    }
    if (text.size() > maxChars) out += "…"_cp1252;
    return out;
}

TGatewayAnswer ParseGatewayAnswer(std::string_view body) {
    const std::string_view text = WithoutLineEnd(body);
    std::vector<std::string_view> items;
    for (size_t pos = 0;;) {
        const size_t comma = text.find(',', pos);
        items.push_back(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        // A fifth piece is already too many, so the split stops there and an answer full of commas
        // cannot grow the list.
        if (comma == std::string_view::npos || items.size() > 4) break;
        pos = comma + 1;
    }
    TGatewayAnswer a;
    const bool ok =
        items.size() <= 4 &&
        (items.size() == 2 || (items.size() >= 3 && IsOwnResultFileName(items[2]))) &&
        (items.size() < 4 || (items[3].size() == TokenDigits && IsLowerHex(items[3]))) &&
        ParseCount(items[0], MaxGatewayFields, a.FieldCount) &&
        ParseCount(items[1], std::numeric_limits<int>::max(), a.RecordCount);
    if (!ok) UnexpectedAnswer(body.empty() ? std::string("(leer)") : ShownServerText(body, 80));
    if (items.size() >= 3) a.ResultFile = std::string(items[2]);
    if (items.size() == 4) a.Token = std::string(items[3]);
    return a;
}

std::int64_t ParseAnnouncedBytes(std::string_view header, std::string_view value) {
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // from_chars accepts a leading minus and stops at the first character that is no digit, so
    // both are tested here: "-5" fails on its first character, "12 KB" on its end, and a number
    // beyond 64 bits on error.
    if (value.empty() || !IsDigit(value.front()) || error != std::errc() ||
        end != value.data() + value.size())
        UnexpectedAnswer(std::string(header) + ": " + ShownServerText(value, 40));
    return bytes;
}

} // namespace velquin
