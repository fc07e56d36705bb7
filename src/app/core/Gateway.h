#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/Curl.h"
#include "app/core/GatewayAnswer.h"
#include "app/core/LogBook.h"
#include "app/core/StatementParams.h"
#include "app/core/Statements.h"

#include <string>
#include <string_view>

namespace velquin {

// The request's parameters host, user, pass, db, state and tables, then
// result=own, describe=1 when the result's columns are to be described
// beside it (see TResultFetch), transfer=http when the result is to be
// fetched from the gateway itself (THttpFetch), for each value of the statement's
// parameters pn[] (its name), pk[] (its kind) and pv[] (the value), in their
// order, and, when set, the secret; each value percent-encoded so that it
// reaches the script byte for byte.
std::string GatewayRequestParams(const TGatewaySettings& gateway, const TStatementTexts& statement,
                                 bool describe = false,
                                 const std::vector<TParamValue>& values = {});
// The GET address: the server path (backslashes made slashes), "?" and the
// parameters.
std::string GatewayRequestUrl(const TGatewaySettings& gateway, const TStatementTexts& statement,
                              bool describe = false, const std::vector<TParamValue>& values = {});

// Sends the statement and the MySQL login to the gateway script (POST, or GET
// when the gateway settings ask for it) and reads its answer. False after a
// failed request (its line names the cause and what to check) or a failure
// answer (its line, with the database's own error when the gateway sent one
// in X-Velquin-Error). With parameter values, an answer without the
// gateway's X-Velquin-Params is false too (a gateway too old to bind them),
// and the answer's ServerStart is the gateway's X-Velquin-Start. With
// transfer=http an answer without a token is false too. An answer
// that is none of these raises after "Lese mySQL ergebnis." is logged.
// The gateway's address: the server path, backslashes made slashes.
std::string GatewayAddress(const TGatewaySettings& gateway);
// What every request to the gateway shares: HTTP/1.1 over http or https, no
// redirect followed, the connect and whole-request time limits (web_timeout),
// the configured proxy only.
void SetGatewayConnection(TCurl& curl, const THttpClientSettings& http);
// Why a finished request to url did not bring a 2xx answer, and what to
// check ("HTTP 500 – Fehler auf dem Webserver, ..."); empty when it did.
std::string GatewayRequestFailure(const TCurl& curl, CURLcode rc, const std::string& url,
                                  const THttpClientSettings& http);

// Whether the address leads to this machine without a proxy.
bool GatewayOnThisMachine(const std::string& url, const THttpClientSettings& http);

bool QueryGateway(const TGatewaySettings& gateway, const THttpClientSettings& http,
                  const TStatementTexts& statement, TLogBook& log, TGatewayAnswer& answer,
                  bool describe = false, const std::vector<TParamValue>& values = {});

} // namespace velquin
