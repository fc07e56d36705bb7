// The pxlib functions the Paradox writer calls, each opening the library at
// its first call: only a Paradox export loads pxlib and the libraries it
// brings along.

#include "platform/LazyLibrary.h"

#include <cstdio>
extern "C" {
#include <paradox.h>
}

namespace {

// The local static is built at the first call and then shared by all wrappers, so they use one
// library object.
velquin::TLazyLibrary& Library() {
    static velquin::TLazyLibrary library("libpx.so.0", "pxlib1");
    return library;
}

} // namespace

// Puts a local `real` into the wrapper, the library's own function of that name, which the wrapper
// then calls with its arguments unchanged.
#define REAL(name) VELQUIN_LAZY_REAL(Library(), name)

extern "C" {

// The wrappers carry pxlib's own names and C linkage, so the calls in the Paradox code bind to
// them without a change there. Signatures must match paradox.h, and a further pxlib function needs
// its own wrapper here.
pxdoc_t* PX_new3(void (*errorhandler)(pxdoc_t* p, int type, const char* msg, void* data),
                 void* (*allocproc)(pxdoc_t* p, size_t size, const char* caller),
                 void* (*reallocproc)(pxdoc_t* p, void* mem, size_t size, const char* caller),
                 void (*freeproc)(pxdoc_t* p, void* mem), void* errorhandler_user_data) {
    REAL(PX_new3);
    return real(errorhandler, allocproc, reallocproc, freeproc, errorhandler_user_data);
}
void PX_delete(pxdoc_t* pxdoc) {
    REAL(PX_delete);
    real(pxdoc);
}
int PX_open_fp(pxdoc_t* pxdoc, FILE* fp) {
    REAL(PX_open_fp);
    return real(pxdoc, fp);
}
int PX_create_fp(pxdoc_t* pxdoc, pxfield_t* pxf, int numfields, FILE* fp, int type) {
    REAL(PX_create_fp);
    return real(pxdoc, pxf, numfields, fp, type);
}
int PX_set_tablename(pxdoc_t* pxdoc, const char* tablename) {
    REAL(PX_set_tablename);
    return real(pxdoc, tablename);
}
char* PX_strdup(pxdoc_t* pxdoc, const char* str) {
    REAL(PX_strdup);
    return real(pxdoc, str);
}
// The description stays pxlib's; the Paradox backend copies it and its name.
pxfield_t* PX_get_field(pxdoc_t* pxdoc, int i) {
    REAL(PX_get_field);
    return real(pxdoc, i);
}
int PX_get_num_fields(pxdoc_t* pxdoc) {
    REAL(PX_get_num_fields);
    return real(pxdoc);
}
int PX_get_num_records(pxdoc_t* pxdoc) {
    REAL(PX_get_num_records);
    return real(pxdoc);
}
int PX_get_recordsize(pxdoc_t* pxdoc) {
    REAL(PX_get_recordsize);
    return real(pxdoc);
}
// recpos counts from 0; the Paradox code passes the number of records in order to append.
int PX_put_recordn(pxdoc_t* pxdoc, char* data, int recpos) {
    REAL(PX_put_recordn);
    return real(pxdoc, data, recpos);
}
void PX_put_data_byte(pxdoc_t* pxdoc, char* data, int len, char value) {
    REAL(PX_put_data_byte);
    real(pxdoc, data, len, value);
}
void PX_put_data_short(pxdoc_t* pxdoc, char* data, int len, short int value) {
    REAL(PX_put_data_short);
    real(pxdoc, data, len, value);
}
// Despite the name, the value is a 32-bit int, so callers check the range before narrowing.
void PX_put_data_long(pxdoc_t* pxdoc, char* data, int len, int value) {
    REAL(PX_put_data_long);
    real(pxdoc, data, len, value);
}
void PX_put_data_double(pxdoc_t* pxdoc, char* data, int len, double value) {
    REAL(PX_put_data_double);
    real(pxdoc, data, len, value);
}
// For len the Paradox code passes the field's decimals, not its 17 bytes.
void PX_put_data_bcd(pxdoc_t* pxdoc, char* data, int len, char* value) {
    REAL(PX_put_data_bcd);
    real(pxdoc, data, len, value);
}
long int PX_GregorianToSdn(int year, int month, int day) {
    REAL(PX_GregorianToSdn);
    return real(year, month, day);
}

} // extern "C"
