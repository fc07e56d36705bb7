#pragma once

#include <curl/curl.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velquin {

// Called again and again while a transfer runs, also while it only waits for
// the peer, so a desktop can repaint its windows during the blocking network
// steps. The hook must not start another transfer. Returns the previous hook.
using TTransferHook = std::function<void()>;
TTransferHook SetTransferProgressHook(TTransferHook hook);
// Asked after each call of the hook: true aborts the transfer (the user
// cancelled the run); the transfer then fails with CURLE_ABORTED_BY_CALLBACK.
// Returns the previous check.
using TTransferCancel = std::function<bool()>;
TTransferCancel SetTransferCancel(TTransferCancel cancel);

// One libcurl transfer handle, made after the library's one-time set-up.
// Every handle is fresh: no connection outlives its transfer.
class TCurl {
public:
    TCurl();
    CURL* get() const { return handle_.get(); }

    template <typename T> void Set(CURLoption option, T value) {
        curl_easy_setopt(handle_.get(), option, value);
    }
    // Runs the transfer; the message buffer holds libcurl's detail afterwards.
    CURLcode Perform();
    const char* Detail() const { return errorBuffer_; }

    // Why the transfer could not reach its peer, in words a user can act on:
    // the name that was not found, the refused connection, the certificate
    // that was not trusted. Empty for every other code. peer is "host:port".
    std::string ConnectionFailure(CURLcode rc, std::string_view peer) const;

    // Every byte except letters, digits and "-._~" percent-encoded.
    std::string Escape(std::string_view text) const;

private:
    struct Cleanup {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    std::unique_ptr<CURL, Cleanup> handle_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace velquin
