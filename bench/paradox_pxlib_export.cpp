// The pxlib side of the Paradox benchmark: every record of a table read
// with pxlib and written to standard output as comma-separated text, as a
// program built on pxlib would export it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <paradox.h>
}

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    PX_boot();
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, argv[1]) < 0) return 1;
    const int nf = PX_get_num_fields(doc);
    const int nr = PX_get_num_records(doc);
    std::vector<char> data(static_cast<std::size_t>(doc->px_head->px_recordsize) + 8);
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    for (int r = 0; r < nr; ++r) {
        if (!PX_get_record(doc, r, data.data())) return 1;
        int offset = 0;
        for (int i = 0; i < nf; ++i) {
            pxfield_t* f = PX_get_field(doc, i);
            char* p = data.data() + offset;
            offset += f->px_flen;
            if (i) std::fputc(',', stdout);
            char* s = nullptr;
            double d;
            long l;
            switch (f->px_ftype) {
            case pxfAlpha:
                if (PX_get_data_alpha(doc, p, f->px_flen, &s) > 0 && s) {
                    std::fputs(s, stdout);
                    doc->free(doc, s);
                }
                break;
            case pxfNumber:
            case pxfCurrency:
                if (PX_get_data_double(doc, p, 8, &d) > 0) std::printf("%.15g", d);
                break;
            case pxfDate:
                if (PX_get_data_long(doc, p, 4, &l) > 0) {
                    int y, m, dd;
                    PX_SdnToGregorian(l + 1721425, &y, &m, &dd);
                    std::printf("%04d-%02d-%02d", y, m, dd);
                }
                break;
            default:
                if (PX_get_data_long(doc, p, 4, &l) > 0) std::printf("%ld", l);
                break;
            }
        }
        std::fputs("\r\n", stdout);
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
