#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// More than this is no answer of the gateway: the body is read no further.
inline constexpr std::size_t MaxGatewayAnswerBytes = 1024;
// The most result columns an answer may announce.
inline constexpr int MaxGatewayFields = 4096;

// What a successful query announces.
struct TGatewayAnswer {
    int FieldCount = 0;
    int RecordCount = 0;
    // The result file of this request alone; empty when the gateway is of the
    // earlier form and left the shared exportcsv.csv.
    std::string ResultFile;
    // The sizes of the result file and of its description in bytes, as the
    // gateway announces them in its headers; none from an earlier gateway.
    std::optional<std::int64_t> ResultBytes{};
    std::optional<std::int64_t> DescriptionBytes{};
    // The one-time token that fetches the files from the gateway itself (64
    // lower-case hex digits); empty unless the request asked for it.
    std::string Token{};
    // The database server's time when a request with parameters started
    // (YYYY-MM-DD HH:MM:SS); empty without parameters.
    std::string ServerStart;
};

// Reads the success answer "F,R", "F,R,NAME" or "F,R,NAME,TOKEN" (a final
// line end allowed):
// F from 0 to MaxGatewayFields, R a non-negative 32-bit count, NAME the name
// the gateway gives a request's own file, "exportcsv-", 32 lower-case hex
// digits and ".csv"; so the FTP download, and the removal after it, can
// reach no other file of the server. TOKEN is 64 lower-case hex digits.
// Anything else raises "Unerwartete Antwort der PHP Datei: " with the
// answer's start.
TGatewayAnswer ParseGatewayAnswer(std::string_view body);

// The value of a header that announces a byte count: decimal digits only.
// Anything else raises "Unerwartete Antwort der PHP Datei: " with the
// header's name and value.
std::int64_t ParseAnnouncedBytes(std::string_view header, std::string_view value);

// The text without one final line end (CR LF, LF or CR).
std::string_view WithoutLineEnd(std::string_view text);

// A text of the server for a message: its first maxChars characters,
// control characters shown escaped ("\n", "\x1B"), "..." when cut.
std::string ShownServerText(std::string_view text, std::size_t maxChars);

} // namespace velquin
