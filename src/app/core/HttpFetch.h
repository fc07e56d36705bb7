#pragma once

#include "app/core/ClientSettings.h"
#include "app/core/ResultFetch.h"

namespace velquin {

// The download of one run's result from the gateway's own address
// (result_transfer http): a POST of fetch=NAME, the answer's one-time token
// and, when set, the secret, through the gateway request's proxy and time
// limits (web_timeout for each request). The gateway sends the file (gzip
// when it can, unless it runs on this machine) and removes it, its description and the token once the result
// file's last byte went out; so the description comes first. A download
// that breaks off goes on where it stopped (Range), in up to MaxTries
// requests. The files arrive as over FTP in ASCII mode: each CR LF, and a
// lone CR, becomes LF.
class THttpFetch : public TResultFetch {
public:
    static constexpr int MaxTries = 3;

    THttpFetch(const TGatewaySettings& gateway, const THttpClientSettings& http, TLogBook& log);

private:
    void Fetch(const TGatewayAnswer& answer) override;
    void FetchFile(TFetchedFile& file, const std::string& token);

    TGatewaySettings gateway_;
    THttpClientSettings http_;
};

} // namespace velquin
