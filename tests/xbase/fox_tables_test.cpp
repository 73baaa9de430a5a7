// Real FoxPro tables with structural .cdx files, opened and edited through
// the driver: which of them Orvane writes and why the others stay read-only,
// and appends, key changes and deletes that leave every record's key in
// every tag exactly once, in order, as Perl's XBase::Index and Orvane's own
// reader both read it, with the keys computed from the stored records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "xbase_test_support.h"

using namespace xbase_test;
namespace ix = orvane::engine::xbase::index;

namespace {

// The sample tables with a structural .cdx and their companion files.
struct FoxTable {
    const char* dbf;
    std::vector<const char*> others;
    const char* readOnly;  // a part of the read-only reason; "" when the table is writable
};
const FoxTable foxTables[] = {
    {"calls.dbf", {"calls.CDX", "calls.FPT"}, "Visual FoxPro table (version byte 0x30)"},
    {"contacts.dbf", {"contacts.CDX", "contacts.FPT"}, "Visual FoxPro table (version byte 0x30)"},
    {"setup.dbf", {"setup.CDX"}, "Visual FoxPro table (version byte 0x30)"},
    {"types.dbf", {"types.CDX"}, "Visual FoxPro table (version byte 0x30)"},
    {"employees.dbf", {"employees.cdx", "employees.fpt"}, "Visual FoxPro table (version byte 0x30)"},
    {"payments.dbf", {"payments.cdx"}, "Visual FoxPro table (version byte 0x30)"},
    {"foxref_ref.dbf", {"foxref_ref.cdx", "foxref_ref.fpt"}, "Visual FoxPro table (version byte 0x30)"},
    {"issue115.dbf", {"issue115.cdx"}, "Visual FoxPro table (version byte 0x30)"},
    {"people.dbf", {"people.CDX"}, ""},
    {"peopleex.DBF", {"peopleex.CDX"}, ""},
    {"orddet.DBF", {"orddet.CDX"}, ""},
};

void copyTable(const FoxTable& t, const fs::path& to)
{
    for (const char* f : [&] {
             auto all = t.others;
             all.push_back(t.dbf);
             return all;
         }())
        fs::copy_file(fs::path(fixtures()) / f, to / f);
}

std::string tableName(const char* dbf)
{
    std::string n = dbf;
    return n.substr(0, n.find('.'));
}

// The stored fields of a .dbf, read straight from its bytes: every record,
// deleted ones too, as field name -> stored text.
std::vector<std::map<std::string, std::string>> storedRecords(const fs::path& dbf)
{
    auto b = readBytes(dbf);
    auto u16 = [&](std::size_t at) { return std::size_t(b[at] | (b[at + 1] << 8)); };
    const std::size_t count = b[4] | (b[5] << 8) | (b[6] << 16) | (std::size_t(b[7]) << 24);
    const std::size_t headerLength = u16(8), recordLength = u16(10);
    struct Field {
        std::string name;
        std::size_t offset, length;
    };
    std::vector<Field> fields;
    std::size_t offset = 1;
    for (std::size_t at = 32; at + 32 <= headerLength && b[at] != 0x0D; at += 32) {
        std::string name(reinterpret_cast<const char*>(&b[at]), 11);
        name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
        fields.push_back({name, offset, b[at + 16]});
        offset += b[at + 16];
    }
    std::vector<std::map<std::string, std::string>> out;
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t at = headerLength + r * recordLength;
        std::map<std::string, std::string> rec;
        for (const auto& f : fields) rec[f.name] = std::string(reinterpret_cast<const char*>(&b[at + f.offset]), f.length);
        out.push_back(rec);
    }
    return out;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// "key|record" in index order for a tag whose key is one field: text
// without its trailing blanks (as the judge prints it), numbers as %.15g.
std::vector<std::string> expectedLines(const fs::path& dbf, const std::string& field, bool numeric)
{
    std::vector<std::pair<std::string, std::uint32_t>> text;
    std::vector<std::pair<double, std::uint32_t>> numbers;
    std::uint32_t n = 0;
    for (const auto& rec : storedRecords(dbf)) {
        ++n;
        const std::string& v = rec.at(field);
        if (numeric) {
            numbers.emplace_back(trimmed(v).empty() ? 0.0 : std::stod(trimmed(v)), n);
        } else {
            text.emplace_back(v, n);
        }
    }
    std::sort(text.begin(), text.end());
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> out;
    for (auto& [k, r] : text) {
        std::string t = k;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back(t + "|" + std::to_string(r));
    }
    char buf[64];
    for (auto& [k, r] : numbers) {
        std::snprintf(buf, sizeof buf, "%.15g", k);
        out.push_back(std::string(buf) + "|" + std::to_string(r));
    }
    return out;
}

std::vector<std::string> withoutPadding(std::vector<std::string> lines)
{
    for (auto& l : lines) {
        std::size_t bar = l.rfind('|');
        std::string k = l.substr(0, bar);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        l = k + l.substr(bar);
    }
    return lines;
}

// Every tag through Orvane's reader, typed as the table's field says.
std::vector<std::string> ourLines(const fs::path& cdx, const std::string& tag, bool numeric)
{
    auto f = ix::openCdx(cdx.string(), false);
    for (ix::IndexTag* t : f->tags())
        if (t->info().name == tag) {
            t->setKeyType(numeric ? ix::KeyType::Numeric : ix::KeyType::Character);
            return withoutPadding(tagLines(*t));
        }
    ADD_FAILURE() << "no tag " << tag;
    return {};
}

// The writable samples' tags: name, the one field of its key, numeric.
struct TagOf {
    const char* tag;
    const char* field;
    bool numeric;
};
const std::map<std::string, std::vector<TagOf>> writableTags = {
    {"people", {{"K_ID", "ID", false}, {"K_NAME", "NAME", false}}},
    {"peopleex", {{"K_ID", "ID", false}, {"K_STATE", "STATE", false}}},
    {"orddet", {{"K_ID", "ORDERID", true}}},
};

std::string cdxOf(const FoxTable& t) { return t.others.front(); }

} // namespace

TEST(FoxTables, TheSampleTablesOpenWritableOnlyWhereEveryTagIsKeptCurrent)
{
    ASSERT_FALSE(fixtures().empty());
    TempDir dir;
    for (const auto& t : foxTables) copyTable(t, dir.path());
    auto o = openDir(dir.name(), "FoxPro 2.5");
    for (const auto& t : foxTables) {
        SCOPED_TRACE(t.dbf);
        auto rows = o.db->openRows(tableName(t.dbf));
        EXPECT_EQ(rows->readOnly(), *t.readOnly != '\0') << rows->readOnlyReason();
        EXPECT_NE(rows->readOnlyReason().find(t.readOnly), std::string::npos) << rows->readOnlyReason();
        EXPECT_FALSE(o.db->indexes(tableName(t.dbf)).empty());
    }
    // The same stale sample as a FoxPro 2 table: its tags lack records 2 to 9, which another program added.
    TempDir stale;
    copyTable(foxTables[7], stale.path());
    auto bytes = readBytes(stale.path() / "issue115.dbf");
    bytes[0] = 0x03;
    writeBytes(stale.path() / "issue115.dbf", bytes);
    auto opened = openDir(stale.name(), "FoxPro 2.5");
    auto rows = opened.db->openRows("issue115");
    EXPECT_TRUE(rows->readOnly());
    EXPECT_NE(rows->readOnlyReason().find("holds 1 keys for 9 records"), std::string::npos) << rows->readOnlyReason();
    EXPECT_NE(rows->readOnlyReason().find("rebuild them with orvane-cli reindex -f 'FoxPro 2.5'"), std::string::npos);
}

TEST(FoxTables, AppendsKeyChangesAndDeletesKeepEveryTagOfTheSamplesCurrent)
{
    ASSERT_FALSE(fixtures().empty());
    for (const auto& t : foxTables) {
        if (*t.readOnly) continue;
        const std::string name = tableName(t.dbf);
        SCOPED_TRACE(name);
        TempDir dir;
        copyTable(t, dir.path());
        auto o = openDir(dir.name(), "FoxPro 2.5");
        std::mt19937 rng(11);
        {
            auto rows = o.db->openRows(name);
            ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
            // New values of each field's kind, many repeating keys already there.
            auto fill = [&] {
                for (int f = 0; f < int(rows->fields().size()); ++f) {
                    const FieldDef& d = rows->fields()[std::size_t(f)];
                    if (d.type == type::Text)
                        rows->setValue(f, Value::text((std::string(1, char('A' + rng() % 26)) + std::to_string(rng() % 90))
                                                          .substr(0, std::size_t(d.size))));
                    else
                        rows->setValue(f, Value::integer(static_cast<int>(10 + rng() % 80)));  // fits N(2) too
                }
            };
            for (int i = 0; i < 40; ++i) {
                rows->addNew();
                fill();
                rows->update();
            }
            rows->beginAppends();
            for (int i = 0; i < 300; ++i) {
                rows->addNew();
                fill();
                rows->update();
            }
            rows->endAppends();
            // Key changes on old and new records, and deletes.
            for (int i = 0; i < 80; ++i) {
                const std::string at = std::to_string(1 + rng() % 440);
                if (errorOf([&] { rows->setBookmark(at); }) != ErrorCode::None) continue;  // deleted already
                if (i % 4 == 3) {
                    rows->deleteCurrent();
                    continue;
                }
                rows->edit();
                fill();
                rows->update();
            }
        }
        const fs::path dbf = dir.path() / t.dbf, cdx = dir.path() / cdxOf(t);
        for (const auto& tag : writableTags.at(name)) {
            SCOPED_TRACE(tag.tag);
            auto expected = expectedLines(dbf, tag.field, tag.numeric);
            EXPECT_EQ(ourLines(cdx, tag.tag, tag.numeric), expected);
            if (havePerlXBase()) {
                EXPECT_EQ(withoutPadding(perlIndexLines(cdx.string(), tag.tag, tag.numeric ? "N" : "C")), expected);
            }
        }
        auto again = o.db->openRows(name);
        EXPECT_FALSE(again->readOnly()) << again->readOnlyReason();
        if (havePython()) {
            JudgeTable judged = dbfread(dbf.string());
            ASSERT_EQ(judged.error, "");
            EXPECT_EQ(compareRows(*again, judged), "");
        }
    }
}


TEST(FoxTables, AddIndexAddsATagToTheSampleStructuralCdxAndKeepsTheOthers)
{
    TempDir dir;
    copyTable(foxTables[8], dir.path());  // people.dbf with people.CDX
    auto o = openDir(dir.name(), "FoxPro 2.5");
    o.db->addIndex("people", IndexDef{"bypay", {{"PAYMENT", false}}, false, false});
    const fs::path dbf = dir.path() / "people.dbf", cdx = dir.path() / "people.CDX";
    {
        auto rows = o.db->openRows("people");
        ASSERT_FALSE(rows->readOnly()) << rows->readOnlyReason();
        rows->addNew();
        rows->setValue(0, Value::text("0999"));
        rows->setValue(1, Value::text("Newcomer"));
        rows->setValue(2, Value::real(12.5));
        rows->update();
        rows->setBookmark("1");
        rows->edit();
        rows->setValue(2, Value::real(-3));
        rows->update();
    }
    if (havePerlXBase()) EXPECT_EQ(perlTags(cdx.string()), (std::vector<std::string>{"BYPAY", "K_ID", "K_NAME"}));
    for (const TagOf& tag : {TagOf{"K_ID", "ID", false}, TagOf{"K_NAME", "NAME", false}, TagOf{"BYPAY", "PAYMENT", true}}) {
        SCOPED_TRACE(tag.tag);
        auto expected = expectedLines(dbf, tag.field, tag.numeric);
        EXPECT_EQ(expected.size(), 106u);
        EXPECT_EQ(ourLines(cdx, tag.tag, tag.numeric), expected);
        if (havePerlXBase()) {
            EXPECT_EQ(withoutPadding(perlIndexLines(cdx.string(), tag.tag, tag.numeric ? "N" : "C")), expected);
        }
    }
}
