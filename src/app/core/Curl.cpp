/*
 * Wraps a libcurl easy handle and words its connection failures in German. Each TCurl is set up to
 * call TransferInfo during a transfer, which runs the progress hook and asks the cancel function.
 * These two are shared by all handles in the process. After Perform, the caller passes the result
 * code to ConnectionFailure, which draws further detail from the same handle and its error buffer.
 */
#include "app/core/Curl.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <cerrno>
#include <cstdio>
#include <openssl/x509_vfy.h>

namespace velquin {

namespace {

TTransferHook& Hook() {
    static TTransferHook hook;
    return hook;
}

TTransferCancel& Cancel() {
    static TTransferCancel cancel;
    return cancel;
}

// The hook runs before the question, so a cancel that it triggers takes effect in the same call.
// The abort makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK.
int TransferInfo(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    if (Hook()) Hook()();
    return Cancel() && Cancel()() ? 1 : 0; // non-zero aborts
}

struct TCertificateProblem {
    long VerifyResult;
    const char* Text;
};

// OpenSSL's verdicts on a server certificate that a shop operator meets.
constexpr TCertificateProblem CertificateProblems[] = {
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "selbst signiert"},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "von einer selbst signierten Stelle ausgestellt"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "Aussteller unbekannt"},
    {X509_V_ERR_CERT_HAS_EXPIRED, "abgelaufen"},
    {X509_V_ERR_CERT_NOT_YET_VALID, "noch nicht gültig"_cp1252},
    {X509_V_ERR_CERT_REVOKED, "zurückgezogen"_cp1252},
    // libcurl compares the name itself, after OpenSSL accepted the chain.
    {X509_V_OK, "für einen anderen Namen ausgestellt"_cp1252},
};

// The static runs the initialisation once, even with several threads. Its result is kept, so after
// a failure each later TCurl throws too.
void GlobalInit() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw Error("Die Netzwerkbibliothek kann nicht gestartet werden");
}

} // namespace

// Returns the previous hook, so that a caller can put it back afterwards.
TTransferHook SetTransferProgressHook(TTransferHook hook) {
    std::swap(Hook(), hook);
    return hook;
}

TTransferCancel SetTransferCancel(TTransferCancel cancel) {
    std::swap(Cancel(), cancel);
    return cancel;
}

TCurl::TCurl() {
    GlobalInit();
    handle_.reset(curl_easy_init());
    if (!handle_) throw Error("Die Netzwerkbibliothek kann nicht gestartet werden");
    // libcurl keeps this pointer and writes to it during transfers, so the buffer must live as
    // long as the handle.
    Set(CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with threads.
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_FORBID_REUSE, 1L);
    Set(CURLOPT_XFERINFOFUNCTION, TransferInfo);
    // Progress calls are off by default; without this line TransferInfo would never run and no
    // transfer could be cancelled.
    Set(CURLOPT_NOPROGRESS, 0L);
}

CURLcode TCurl::Perform() {
    // Clears the text of an earlier transfer, which could otherwise show up in this one's message.
    errorBuffer_[0] = '\0';
    const CURLcode rc = curl_easy_perform(handle_.get());
    // The detail the failure messages show: the user's cancel, in German.
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        std::snprintf(errorBuffer_, sizeof errorBuffer_, "%s", "abgebrochen");
    return rc;
}

std::string TCurl::ConnectionFailure(CURLcode rc, std::string_view peer) const {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        // Cuts the port off: "host:21" becomes "host". Without a colon rfind gives npos and the
        // whole text stays.
        return "Host " + std::string(peer.substr(0, peer.rfind(':'))) + " nicht gefunden";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Proxy " + std::string(peer.substr(0, peer.rfind(':'))) + " nicht gefunden";
    case CURLE_COULDNT_CONNECT: {
        // The system's error number separates a refused connection from an unreachable network.
        long error = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_OS_ERRNO, &error);
        if (error == ECONNREFUSED) return "Verbindung zu " + std::string(peer) + " abgelehnt";
        if (error == EHOSTUNREACH || error == ENETUNREACH)
            return std::string(peer) + " ist nicht erreichbar";
        return "Keine Verbindung zu " + std::string(peer);
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
        // If the chain itself was accepted, the verdict stays X509_V_OK, which the table reads as
        // a wrong name. A verdict not listed falls back to libcurl's own text.
        long verdict = X509_V_OK;
        curl_easy_getinfo(handle_.get(), CURLINFO_SSL_VERIFYRESULT, &verdict);
        for (const TCertificateProblem& p : CertificateProblems)
            if (p.VerifyResult == verdict)
                return std::string("Zertifikat ungültig: "_cp1252) + p.Text;
        return std::string("Zertifikat ungültig: "_cp1252) + errorBuffer_;
    }
    case CURLE_SSL_CONNECT_ERROR:
        return std::string("TLS-Verbindung gescheitert: ") + errorBuffer_;
    default:
        // An empty text tells the caller that this code has no special wording.
        return {};
    }
}

std::string TCurl::Escape(std::string_view text) const {
    char* escaped = curl_easy_escape(handle_.get(), text.data(), static_cast<int>(text.size()));
    if (!escaped) throw Error("Zu wenig Speicher");
    // Copied before the release, as the escaped text belongs to libcurl and needs curl_free.
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

} // namespace velquin
