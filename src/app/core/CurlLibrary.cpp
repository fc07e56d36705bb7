// The libcurl functions Velquin calls, each opening the library at its first
// call: only the commands that transfer anything load libcurl and the dozens
// of libraries it brings along.

#define CURL_DISABLE_TYPECHECK // the options' functions are defined here
#include "platform/LazyLibrary.h"

#include <cstdarg>
#include <curl/curl.h>

namespace {

// One library object serves every wrapper below. As a local static it is built when a wrapper
// first asks for it, not at program start, and C++ lets only one thread build it.
velquin::TLazyLibrary& Library() {
    static velquin::TLazyLibrary library("libcurl.so.4", "libcurl4");
    return library;
}

} // namespace

// Each wrapper gives REAL its own name and then calls through `real`, so the argument must be the
// exact libcurl name.
#define REAL(name) VELQUIN_LAZY_REAL(Library(), name)

extern "C" {

CURLcode curl_global_init(long flags) {
    REAL(curl_global_init);
    return real(flags);
}
CURL* curl_easy_init() {
    REAL(curl_easy_init);
    return real();
}
void curl_easy_cleanup(CURL* curl) {
    REAL(curl_easy_cleanup);
    real(curl);
}
CURLcode curl_easy_perform(CURL* curl) {
    REAL(curl_easy_perform);
    return real(curl);
}
// The value's type follows from the option's number, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    REAL(curl_easy_setopt);
    // A variadic argument list cannot be handed on as it is, so the single value is read here with
    // its proper type and passed on again.
    va_list args;
    va_start(args, option);
    CURLcode rc;
    // libcurl numbers its options in blocks of 10000 by type: CURLOPT_TIMEOUT_MS (155) is read as
    // long, CURLOPT_URL (10002) as a pointer. Callers must pass exactly that type, hence the 1L
    // and static_cast<long> at the calls; a plain int read as long is undefined behaviour.
    // Callbacks (20000 and up) go through void* as well.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = real(curl, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        rc = real(curl, option, va_arg(args, curl_off_t));
    else
        rc = real(curl, option, va_arg(args, void*));
    va_end(args);
    return rc;
}
// Every piece of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    REAL(curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    // The caller's pointer, such as the curl_off_t* for CURLINFO_SIZE_DOWNLOAD_T, passes as void*;
    // libcurl picks the target type from info.
    const CURLcode rc = real(curl, info, va_arg(args, void*));
    va_end(args);
    return rc;
}
const char* curl_easy_strerror(CURLcode code) {
    REAL(curl_easy_strerror);
    return real(code);
}
char* curl_easy_escape(CURL* curl, const char* text, int length) {
    REAL(curl_easy_escape);
    return real(curl, text, length);
}
// Memory that libcurl hands out, such as the text from curl_easy_escape, must come back through
// here so that the library's own allocator releases it.
void curl_free(void* p) {
    REAL(curl_free);
    real(p);
}
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    REAL(curl_slist_append);
    return real(list, text);
}
void curl_slist_free_all(curl_slist* list) {
    REAL(curl_slist_free_all);
    real(list);
}
curl_mime* curl_mime_init(CURL* curl) {
    REAL(curl_mime_init);
    return real(curl);
}
void curl_mime_free(curl_mime* mime) {
    REAL(curl_mime_free);
    real(mime);
}
curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    REAL(curl_mime_addpart);
    return real(mime);
}
CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
    REAL(curl_mime_data);
    return real(part, data, size);
}
CURLcode curl_mime_filedata(curl_mimepart* part, const char* name) {
    REAL(curl_mime_filedata);
    return real(part, name);
}
CURLcode curl_mime_filename(curl_mimepart* part, const char* name) {
    REAL(curl_mime_filename);
    return real(part, name);
}
CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
    REAL(curl_mime_type);
    return real(part, type);
}
CURLcode curl_mime_encoder(curl_mimepart* part, const char* encoding) {
    REAL(curl_mime_encoder);
    return real(part, encoding);
}
CURLU* curl_url() {
    REAL(curl_url);
    return real();
}
void curl_url_cleanup(CURLU* url) {
    REAL(curl_url_cleanup);
    real(url);
}
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    REAL(curl_url_get);
    return real(url, what, part, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    REAL(curl_url_set);
    return real(url, what, part, flags);
}

} // extern "C"
