#include "app/core/Curl.h"

#include "platform/Error.h"

namespace velquin {

namespace {

TTransferHook& Hook() {
    static TTransferHook hook;
    return hook;
}

int TransferInfo(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (Hook()) Hook()();
    return 0; // go on
}

void GlobalInit() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw Error("Die Netzwerkbibliothek kann nicht gestartet werden");
}

} // namespace

TTransferHook SetTransferProgressHook(TTransferHook hook) {
    std::swap(Hook(), hook);
    return hook;
}

TCurl::TCurl() {
    GlobalInit();
    handle_.reset(curl_easy_init());
    if (!handle_) throw Error("Die Netzwerkbibliothek kann nicht gestartet werden");
    Set(CURLOPT_ERRORBUFFER, errorBuffer_);
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_FORBID_REUSE, 1L);
    Set(CURLOPT_XFERINFOFUNCTION, TransferInfo);
    Set(CURLOPT_NOPROGRESS, 0L);
}

CURLcode TCurl::Perform() {
    errorBuffer_[0] = '\0';
    return curl_easy_perform(handle_.get());
}

std::string TCurl::Escape(std::string_view text) const {
    char* escaped = curl_easy_escape(handle_.get(), text.data(), static_cast<int>(text.size()));
    if (!escaped) throw Error("Zu wenig Speicher");
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

} // namespace velquin
