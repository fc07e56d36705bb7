#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/LogBook.h"
#include "app/core/Statements.h"

#include <string>
#include <string_view>

namespace velquin {

// Line n (from 1) of the text once every "," is made a line break; lines end
// at CR, LF or CR LF. A missing line raises the list index error.
std::string AnswerField(std::string_view text, int n);

// The request address: the server path (backslashes made slashes), then the
// parameters host, user, pass, db, state and tables, each value
// percent-encoded so that it reaches the script byte for byte.
std::string GatewayRequestUrl(const TGatewaySettings& gateway, const TStatementTexts& statement);

// Sends the statement and the MySQL login to the gateway script and reads the
// field and record counts from its answer. False after a failed request (its
// line names the cause and what to check) or a failure answer (each logs its
// line); an answer that holds no two whole
// numbers raises the conversion error after "Lese mySQL ergebnis." is logged.
// fieldCount is set before recordCount is converted.
bool QueryGateway(const TGatewaySettings& gateway, const THttpClientSettings& http,
                  const TStatementTexts& statement, TLogBook& log, int& fieldCount,
                  int& recordCount);

} // namespace velquin
