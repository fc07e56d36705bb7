/* dbs_px_dump - print header, fields and every record of a Paradox table (.db) using pxlib.
 * Build:  cc -O2 -Wall -o dbs_px_dump dbs_px_dump.c $(pkg-config --cflags --libs pxlib)   (apt-get install pxlib-dev)
 * Usage:  dbs_px_dump FILE.db [TARGET_ENCODING]     (default target encoding UTF-8; alpha fields are
 *         recoded from the table's DOS code page with iconv)
 * Output: '# version=.. records=.. fields=.. codepage=.. recordsize=..', one '# field NAME TYPE LEN DEC' per field,
 *         then one line per record: values separated by TAB; NULL for empty fields; strings JSON-escaped in "..".
 * Exit 1 if pxlib reports any error or warning (corrupt header, bad block, short file, ...).
 * NULL detection for fixed-size fields is done here (all bytes zero = NULL, as in the Paradox format):
 * pxlib 0.6.8's PX_get_data_long() tests a 4-byte field through an 8-byte 'long' on 64-bit Linux and
 * so may report a NULL Long/AutoInc/Date/Time field as -2147483648 or garbage. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <paradox.h>

static int problems = 0;

static void errh(pxdoc_t *p, int type, const char *msg, void *data) {
    (void)p; (void)data;
    fprintf(stderr, "pxlib %s: %s\n", type == PX_Warning ? "warning" : "error", msg);
    problems++;
}

static void print_json_string(const char *s) {
    putchar('"');
    for (const unsigned char *c = (const unsigned char *)s; *c; c++) {
        switch (*c) {
        case '"': fputs("\\\"", stdout); break;
        case '\\': fputs("\\\\", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        case '\t': fputs("\\t", stdout); break;
        default:
            if (*c < 0x20) printf("\\u%04x", *c); else putchar(*c);
        }
    }
    putchar('"');
}

static int all_zero(const char *d, int len) {
    for (int i = 0; i < len; i++) if (d[i]) return 0;
    return 1;
}

static const char *type_name(int t) {
    switch (t) {
    case pxfAlpha: return "Alpha"; case pxfDate: return "Date"; case pxfShort: return "Short";
    case pxfLong: return "Long"; case pxfCurrency: return "Currency"; case pxfNumber: return "Number";
    case pxfLogical: return "Logical"; case pxfMemoBLOb: return "MemoBLOb"; case pxfBLOb: return "BLOb";
    case pxfFmtMemoBLOb: return "FmtMemoBLOb"; case pxfOLE: return "OLE"; case pxfGraphic: return "Graphic";
    case pxfTime: return "Time"; case pxfTimestamp: return "Timestamp"; case pxfAutoInc: return "AutoInc";
    case pxfBCD: return "BCD"; case pxfBytes: return "Bytes"; default: return "?";
    }
}

int main(int argc, char **argv) {
    if (argc < 2) { fprintf(stderr, "usage: %s FILE.db [TARGET_ENCODING]\n", argv[0]); return 2; }
    PX_boot();
    pxdoc_t *px = PX_new2(errh, NULL, NULL, NULL);
    if (!px) { fprintf(stderr, "PX_new2 failed\n"); return 1; }
    if (PX_open_file(px, argv[1]) < 0) { fprintf(stderr, "cannot open %s as a Paradox file\n", argv[1]); return 1; }
    if (PX_set_targetencoding(px, argc > 2 ? argv[2] : "UTF-8") < 0)
        fprintf(stderr, "warning: could not set target encoding\n");
    pxhead_t *h = px->px_head;
    int nf = PX_get_num_fields(px), nr = PX_get_num_records(px);
    pxfield_t *f = PX_get_fields(px);
    printf("# version=%d.%d records=%d fields=%d codepage=%d recordsize=%d filetype=%d\n",
           h->px_fileversion / 10, h->px_fileversion % 10, nr, nf, h->px_doscodepage, h->px_recordsize, h->px_filetype);
    for (int i = 0; i < nf; i++)
        printf("# field %s %s %d %d\n", f[i].px_fname, type_name(f[i].px_ftype), f[i].px_flen, f[i].px_fdc);
    /* pxlib does not notice a file cut inside a data block (it returns zeroed records = NULLs): check size */
    struct stat st;
    long expect = (long)h->px_headersize + (long)h->px_fileblocks * h->px_maxtablesize * 1024L;
    if (stat(argv[1], &st) == 0 && st.st_size < expect) {
        fprintf(stderr, "file is %ld bytes, header says %ld (%u blocks of %d KiB after a %d-byte header)\n",
                (long)st.st_size, expect, h->px_fileblocks, h->px_maxtablesize, h->px_headersize);
        problems++;
    }
    char *data = calloc(1, h->px_recordsize + 16);
    for (int r = 0; r < nr; r++) {
        int deleted = 0;
        pxdatablockinfo_t bi;
        if (!PX_get_record2(px, r, data, &deleted, &bi)) {
            fprintf(stderr, "could not read record %d\n", r); problems++; break;
        }
        int off = 0;
        for (int i = 0; i < nf; i++) {
            if (i) putchar('\t');
            char *d = data + off;
            int len = f[i].px_flen, rc;
            if ((f[i].px_ftype == pxfDate || f[i].px_ftype == pxfShort || f[i].px_ftype == pxfLong ||
                 f[i].px_ftype == pxfAutoInc || f[i].px_ftype == pxfTime || f[i].px_ftype == pxfCurrency ||
                 f[i].px_ftype == pxfNumber || f[i].px_ftype == pxfTimestamp || f[i].px_ftype == pxfLogical)
                && all_zero(d, len)) {
                fputs("NULL", stdout); off += len; continue;
            }
            switch (f[i].px_ftype) {
            case pxfAlpha: { char *v = NULL; rc = PX_get_data_alpha(px, d, len, &v);
                if (rc > 0 && v) { print_json_string(v); px->free(px, v); } else if (rc < 0) { fputs("#ERR", stdout); problems++; } else fputs("NULL", stdout); break; }
            case pxfDate: { long v; rc = PX_get_data_long(px, d, len, &v);
                if (rc > 0) { int y, m, dd; PX_SdnToGregorian(v + 1721425, &y, &m, &dd); printf("%04d-%02d-%02d", y, m, dd); } else fputs("NULL", stdout); break; }
            case pxfShort: { short v; rc = PX_get_data_short(px, d, len, &v);
                if (rc > 0) printf("%d", v); else fputs("NULL", stdout); break; }
            case pxfLong: case pxfAutoInc: { long v; rc = PX_get_data_long(px, d, len, &v);
                if (rc > 0) printf("%ld", v); else fputs("NULL", stdout); break; }
            case pxfTime: { long v; rc = PX_get_data_long(px, d, len, &v);
                if (rc > 0) printf("%02ld:%02ld:%02ld.%03ld", v / 3600000, v / 60000 % 60, v / 1000 % 60, v % 1000); else fputs("NULL", stdout); break; }
            case pxfCurrency: case pxfNumber: case pxfTimestamp: { double v; rc = PX_get_data_double(px, d, len, &v);
                if (rc > 0) printf("%.17g", v); else fputs("NULL", stdout); break; }
            case pxfLogical: { char v; rc = PX_get_data_byte(px, d, len, &v);
                if (rc > 0) fputs(v ? "true" : "false", stdout); else fputs("NULL", stdout); break; }
            case pxfBCD: { char *v = NULL; rc = PX_get_data_bcd(px, (unsigned char *)d, f[i].px_fdc, &v);
                if (rc > 0 && v) { fputs(v, stdout); px->free(px, v); } else fputs("NULL", stdout); break; }
            default: printf("<%s %d bytes>", type_name(f[i].px_ftype), len);
            }
            off += len;
        }
        if (deleted) fputs("\t#deleted", stdout);
        putchar('\n');
    }
    free(data);
    PX_close(px);
    PX_delete(px);
    PX_shutdown();
    return problems ? 1 : 0;
}
