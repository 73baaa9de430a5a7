// Helpers of the index file tests (see index_test_support.h).
#include "index_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/datetime.h"
#include "xbase_test_support.h"

namespace xbase_test {

ix::Key charKey(const std::string& text, int length)
{
    ix::Key k;
    k.text = text;
    k.text.resize(size_t(length), ' ');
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
