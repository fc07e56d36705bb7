#pragma once

#include <cstddef>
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
    // The database server's time when a request with parameters started
    // (YYYY-MM-DD HH:MM:SS); empty without parameters.
    std::string ServerStart;
};

// Reads the success answer "F,R" or "F,R,NAME" (a final line end allowed):
// F from 0 to MaxGatewayFields, R a non-negative 32-bit count, NAME a plain
// file name of letters, digits, ".", "_" and "-". Anything else raises
// "Unerwartete Antwort der PHP Datei: " with the answer's start.
TGatewayAnswer ParseGatewayAnswer(std::string_view body);

// The text without one final line end (CR LF, LF or CR).
std::string_view WithoutLineEnd(std::string_view text);

// A text of the server for a message: its first maxChars characters,
// control characters shown escaped ("\n", "\x1B"), "..." when cut.
std::string ShownServerText(std::string_view text, std::size_t maxChars);

} // namespace velquin
