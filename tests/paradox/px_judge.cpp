// pxlib as the tests' judge of Paradox tables: a program of its own, so that
// a fault inside pxlib (its blob reader overruns its stack on some .MB files)
// stops the judge, not the tests. Prints the fields and the records, every
// value as the hex of its canonical text:
//   field NAME TYPE SIZE / codepage N / record V1 V2 ... / error TEXT
// "px_judge protect TABLE.DB PASSWORD [BLOBS.MB]" protects a table with
// pxlib's own cipher instead: the key of the password in its header, every
// data block enciphered, and every block of its blob file.
#include "pxlib_judge.h"

#include <iostream>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <fstream>
#include <iterator>
#include <vector>
extern "C" {
#include <paradox.h>
// pxlib's cipher, exported by the library though not in its header.
long px_passwd_checksum(const char* password);
void px_encrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize,
                         unsigned long blockno);
void px_encrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize);
}

namespace paradox_test {

std::string toUtf8(const char* data, std::size_t n, int codePage)
{
    std::string in(data, strnlen(data, n));
    std::string cp = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", cp.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv for " + cp + ">";
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
        // A byte the page leaves undefined: the character of the same number, as Orvane reads it.
        unsigned char b = static_cast<unsigned char>(*src++);
        --srcLeft;
        if (b < 0x80) {
            *dst++ = static_cast<char>(b);
            --dstLeft;
        } else {
            *dst++ = static_cast<char>(0xC0 | (b >> 6));
            *dst++ = static_cast<char>(0x80 | (b & 0x3F));
            dstLeft -= 2;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

std::string hex(const char* data, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string number(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

void quiet(pxdoc_t*, int, const char* msg, void* data) { *static_cast<std::string*>(data) = msg; }

JudgedTable pxlibRead(const std::string& dbPath, const std::string& mbPath, int codePage)
{
    JudgedTable t;
    PX_boot();
    pxdoc_t* doc = PX_new3(quiet, nullptr, nullptr, nullptr, &t.error);
    if (PX_open_file(doc, dbPath.c_str()) < 0) {
        PX_delete(doc);
        if (t.error.empty()) t.error = "pxlib could not open the file";
        return t;
    }
    if (!mbPath.empty()) PX_set_blob_file(doc, mbPath.c_str());
    t.codePage = doc->px_head->px_doscodepage;
    const int page = t.codePage ? t.codePage : codePage;
    const int nf = PX_get_num_fields(doc);
    for (int i = 0; i < nf; ++i) {
        pxfield_t* f = PX_get_field(doc, i);
        const char* name = f->px_fname ? f->px_fname : "";
        t.fields.push_back(JudgedField{toUtf8(name, std::strlen(name), page), static_cast<unsigned char>(f->px_ftype),
                                       f->px_ftype == pxfBCD ? 17 : f->px_flen});
    }
    const int nr = PX_get_num_records(doc);
    std::vector<char> data(static_cast<std::size_t>(doc->px_head->px_recordsize) + 8);
    for (int r = 0; r < nr; ++r) {
        if (!PX_get_record(doc, r, data.data())) {
            t.error = "pxlib could not read record " + std::to_string(r);
            break;
        }
        std::vector<std::string> rec;
        int offset = 0;
        for (int i = 0; i < nf; ++i) {
            const JudgedField& f = t.fields[static_cast<std::size_t>(i)];
            char* p = data.data() + offset;
            offset += f.size;
            std::string v = "NULL";
            double d = 0;
            long l = 0;
            short sh = 0;
            char b = 0;
            char* str = nullptr;
            int mod = 0, size = 0;
            switch (f.type) {
            case pxfAlpha:
                if (PX_get_data_alpha(doc, p, f.size, &str) > 0 && str) v = toUtf8(str, std::strlen(str), page);
                break;
            case pxfMemoBLOb:
            case pxfBLOb:
            case pxfFmtMemoBLOb:
            case pxfOLE:
            case pxfGraphic: {
                int got = f.type == pxfGraphic ? PX_get_data_graphic(doc, p, f.size, &mod, &size, &str)
                                               : PX_get_data_blob(doc, p, f.size, &mod, &size, &str);
                if (got > 0 && str)
                    v = f.type == pxfMemoBLOb ? toUtf8(str, static_cast<std::size_t>(size), page)
                                              : hex(str, static_cast<std::size_t>(size));
                break;
            }
            case pxfBytes:
                if (PX_get_data_bytes(doc, p, f.size, &str) > 0 && str) v = hex(str, static_cast<std::size_t>(f.size));
                break;
            case pxfBCD:
                if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(p), PX_get_field(doc, i)->px_fdc, &str) > 0 && str)
                    v = number(std::strtod(str, nullptr));
                break;
            case pxfNumber:
                if (PX_get_data_double(doc, p, 8, &d) > 0) v = number(d);
                break;
            case pxfCurrency:
                if (PX_get_data_double(doc, p, 8, &d) > 0) v = std::to_string(std::llround(d * 10000));
                break;
            case pxfTimestamp:
                if (PX_get_data_double(doc, p, 8, &d) > 0) v = std::to_string(std::llround(d));
                break;
            case pxfShort:
                if (PX_get_data_short(doc, p, 2, &sh) > 0) v = std::to_string(sh);
                break;
            case pxfLogical:
                if (PX_get_data_byte(doc, p, 1, &b) > 0) v = b ? "1" : "0";
                break;
            default:
                // On 64-bit systems pxlib tests a blank long through an 8-byte
                // read and reports it as the smallest long, which a stored
                // value can never be (all-zero bytes are the blank).
                if (PX_get_data_long(doc, p, 4, &l) > 0 && l != -2147483648L) v = std::to_string(l);
                break;
            }
            if (str) doc->free(doc, str);
            rec.push_back(std::move(v));
        }
        t.records.push_back(std::move(rec));
    }
    PX_close(doc);
    PX_delete(doc);
    return t;
}

} // namespace paradox_test

namespace {

std::vector<unsigned char> fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const char* path, const std::vector<unsigned char>& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int protect(const char* path, const char* password, const char* blobs)
{
    std::vector<unsigned char> b = fileBytes(path);
    if (b.size() < 0x60) return 1;
    const unsigned long key = static_cast<unsigned long>(px_passwd_checksum(password)) & 0xFFFFFFFFu;
    auto put32 = [&](std::size_t at, unsigned long v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    if (b[0x39] <= 4) {
        put32(0x25, key);
    } else {
        put32(0x25, 0xFF00FF00u);
        put32(0x5C, key);
    }
    const std::size_t headerSize = b[2] | b[3] << 8, blockSize = static_cast<std::size_t>(b[5]) * 1024;
    for (std::size_t at = headerSize, n = 1; at + blockSize <= b.size(); at += blockSize, ++n)
        px_encrypt_db_block(&b[at], &b[at], key, blockSize, n);
    putFile(path, b);
    if (blobs) {
        std::vector<unsigned char> mb = fileBytes(blobs);
        for (std::size_t at = 0; at + 4096 <= mb.size(); at += 4096) px_encrypt_mb_block(&mb[at], &mb[at], key, 4096);
        putFile(blobs, mb);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "protect")
        return protect(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: px_judge TABLE.DB BLOBS.MB|- CODEPAGE [INDEX.PX]\n";
        return 2;
    }
    using namespace paradox_test;
    std::string mb = argv[2];
    JudgedTable t = pxlibRead(argv[1], mb == "-" ? std::string() : mb, std::atoi(argv[3]));
    auto h = [](const std::string& s) { return hex(s.data(), s.size()); };
    std::cout << "codepage\t" << t.codePage << "\n";
    for (const auto& f : t.fields) std::cout << "field\t" << h(f.name) << "\t" << f.type << "\t" << f.size << "\n";
    for (const auto& r : t.records) {
        std::cout << "record";
        for (const auto& v : r) std::cout << "\t" << h(v);
        std::cout << "\n";
    }
    if (!t.error.empty()) std::cout << "error\t" << h(t.error) << "\n";
    if (argc == 5) {
        // The primary index as pxlib reads it, and whether pxlib accepts it for the table.
        std::string err;
        PX_boot();
        pxdoc_t* db = PX_new3(quiet, nullptr, nullptr, nullptr, &err);
        pxdoc_t* px = PX_new3(quiet, nullptr, nullptr, nullptr, &err);
        if (PX_open_file(db, argv[1]) < 0 || PX_open_file(px, argv[4]) < 0) {
            std::cout << "pxerror\t" << h("pxlib could not open the files: " + err) << "\n";
            return 0;
        }
        if (PX_read_primary_index(px) < 0) {
            std::cout << "pxerror\t" << h("pxlib could not read the primary index: " + err) << "\n";
            return 0;
        }
        // pxlib keeps the entries it read in the table's document once it accepts the index.
        if (PX_add_primary_index(db, px) < 0) {
            std::cout << "pxerror\t" << h("pxlib refused the index: " + err) << "\n";
        } else {
            auto* entries = static_cast<pxpindex_t*>(db->px_indexdata ? db->px_indexdata : px->px_indexdata);
            const int n = db->px_indexdata ? db->px_indexdatalen : px->px_indexdatalen;
            for (int i = 0; i < n; ++i)
                std::cout << "pxentry\t" << entries[i].blocknumber << "\t" << entries[i].numrecords << "\t"
                          << entries[i].level << "\n";
        }
        PX_delete(db);
    }
    return 0;
}
