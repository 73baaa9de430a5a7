// Helpers of the index tests: Perl's XBase::Index and Orvane's own reader
// on an index file, and keys of each type (see index_test_support.h).
#include "index_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/datetime.h"
#include "engine/files/directory.h"
#include "engine/names.h"
#include "xbase_test_support.h"

namespace xbase_test {

using namespace orvane::engine::xbase::index;

std::string keyText(const Key& k)
{
    if (k.type == KeyType::Character) return k.text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", k.number);
    return buf;
}

std::vector<std::string> tagLines(IndexTag& tag)
{
    std::vector<std::string> out;
    tag.scan([&](const KeyEntry& e) {
        out.push_back(keyText(e.key) + "|" + std::to_string(e.record));
        return true;
    });
    return out;
}

namespace {

std::string unhex(const std::string& h)
{
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return s;
}

} // namespace

namespace {

// "key|record" lines of a judge's "K <hex> <record>" output.
std::vector<std::string> judgedKeyLines(const std::string& script, const std::string& args)
{
    int status = 0;
    std::string out = run("perl " + shellQuote(judge(script)) + " " + args, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        if (line.rfind("K ", 0) != 0) continue;
        std::size_t sp = line.find(' ', 2);
        lines.push_back(unhex(line.substr(2, sp - 2)) + "|" + line.substr(sp + 1));
    }
    return lines;
}

} // namespace

std::vector<std::string> perlIndexLines(const std::string& file, const std::string& tag, const std::string& type)
{
    return judgedKeyLines("index_dump.pl", shellQuote(file) + " " + shellQuote(tag) + (type.empty() ? "" : " " + type));
}

std::vector<std::string> perlCompactIdxLines(const std::string& file, const std::string& type)
{
    return judgedKeyLines("compact_idx_dump.pl", shellQuote(file) + " " + shellQuote(type));
}

void emptyNdx(const std::string& path, const std::string& expression, KeyType type, int keyLength, bool unique)
{
    TagContent c;
    c.info = TagInfo{orvane::engine::upperAscii(orvane::engine::files::fileStem(path)), expression, "", type, keyLength, 0,
                     unique};
    writeNdx(path, c);
}

std::vector<std::string> orvaneIndexLines(const std::string& path, const std::string& tag, KeyType type)
{
    std::string ext = orvane::engine::upperAscii(path.substr(path.rfind('.') + 1));
    std::unique_ptr<IndexFile> f = ext == "NDX" ? openNdx(path, false) : ext == "MDX" ? openMdx(path, false)
                                 : ext == "CDX" ? openCdx(path, false) : ext == "NTX" ? openNtx(path, false)
                                                : openIdx(path, false);
    for (IndexTag* t : f->tags())
        if (tag.empty() || t->info().name == tag) {
            t->setKeyType(type);
            return tagLines(*t);
        }
    ADD_FAILURE() << "no tag " << tag << " in " << path;
    return {};
}


ix::Key charKey(const std::string& text, int length)
{
    ix::Key k;
    k.text = text;
    k.text.resize(size_t(length), ' ');
    return k;
}

ix::Key numberKey(double value)
{
    ix::Key k;
    k.type = ix::KeyType::Numeric;
    k.number = value;
    return k;
}

ix::Key numKey(const std::string& decimal)
{
    ix::Key k;
    k.type = ix::KeyType::Numeric;
    k.text = decimal;
    k.number = std::stod(decimal);
    return k;
}

ix::Key dateKey(int year, int month, int day)
{
    ix::Key k;
    k.type = ix::KeyType::Date;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    k.text = buf;
    k.number = double(orvane::engine::daysFromCivil(year, month, day) + 2415019);
    return k;
}

std::vector<ix::KeyEntry> scanAll(ix::IndexTag& tag)
{
    std::vector<ix::KeyEntry> out;
    tag.scan([&](const ix::KeyEntry& e) {
        out.push_back(e);
        return true;
    });
    return out;
}

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

namespace {

std::vector<std::string> judgeLines(const std::string& args)
{
    int rc = -1;
    std::string out = run("perl " + shellQuote(judge("index_dump.pl")) + " " + args + " 2>&1", &rc);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(rc, 0) << out.substr(0, 400);
    return lines;
}

} // namespace

std::vector<DumpedKey> perlKeys(const std::string& file, const std::string& tag, const std::string& type)
{
    std::vector<DumpedKey> keys;
    for (const auto& line : judgeLines(shellQuote(file) + " " + shellQuote(tag) + (type.empty() ? "" : " " + type))) {
        if (line.rfind("K ", 0) != 0) {
            ADD_FAILURE() << "judge: " << line;
            continue;
        }
        std::istringstream in(line.substr(2));
        DumpedKey k;
        in >> k.hex >> k.record;
        keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> perlTags(const std::string& file)
{
    std::vector<std::string> tags;
    for (const auto& line : judgeLines(shellQuote(file))) {
        if (line.rfind("T ", 0) == 0) tags.push_back(line.substr(2)); else ADD_FAILURE() << "judge: " << line;
    }
    return tags;
}

} // namespace xbase_test
