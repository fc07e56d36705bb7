#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/LogBook.h"
#include "app/core/Statements.h"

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
};

// Reads the success answer "F,R" or "F,R,NAME" (a final line end allowed):
// F from 0 to MaxGatewayFields, R a non-negative 32-bit count, NAME a plain
// file name of letters, digits, ".", "_" and "-". Anything else raises
// "Unerwartete Antwort der PHP Datei: " with the answer's start.
TGatewayAnswer ParseGatewayAnswer(std::string_view body);

// A text of the server for a message: its first maxChars characters,
// control characters shown escaped ("\n", "\x1B"), "..." when cut.
std::string ShownServerText(std::string_view text, std::size_t maxChars);

// The request's parameters host, user, pass, db, state and tables, then
// result=own and, when set, the secret; each value percent-encoded so that
// it reaches the script byte for byte.
std::string GatewayRequestParams(const TGatewaySettings& gateway,
                                 const TStatementTexts& statement);
// The GET address: the server path (backslashes made slashes), "?" and the
// parameters.
std::string GatewayRequestUrl(const TGatewaySettings& gateway, const TStatementTexts& statement);

// Sends the statement and the MySQL login to the gateway script (POST, or GET
// when the gateway settings ask for it) and reads its answer. False after a
// failed request or a failure answer: each logs its line, with the
// database's own error of the X-Velquin-Error header when the gateway sent
// one. An answer that is none of these raises after "Lese mySQL ergebnis."
// is logged.
bool QueryGateway(const TGatewaySettings& gateway, const THttpClientSettings& http,
                  const TStatementTexts& statement, TLogBook& log, TGatewayAnswer& answer);

} // namespace velquin
