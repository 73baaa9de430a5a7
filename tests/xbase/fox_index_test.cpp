// FoxPro's index files read and written by Orvane (.cdx compound files and
// .idx files of both kinds), judged by Perl's XBase::Index: every key of
// every tag of the sample .cdx files, trees after thousands of inserts and
// erases, and new files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "engine/error.h"
#include "engine/xbase/index/compact_key.h"
#include "engine/xbase/index/compact_node.h"
#include "engine/xbase/index/index_file.h"
#include "index_test_support.h"
#include "power_cut.h"
#include "xbase_test_support.h"

namespace {

using namespace xbase_test;
using namespace orvane::engine::xbase::index;
using orvane::engine::Error;
using orvane::engine::ErrorCode;

// Two lowercase digits per byte, so "7" becomes "37". Spaces, control bytes and bytes above 127 in
// a key then stay within one field of the judge's line and cannot break the comparison.
std::string hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: as a signed char, a byte above 127 would be negative and would
    // index in front of the digit table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A key as the judge prints it: text without its padding, numbers as Perl
// writes them, dates as DTOS() text (Perl prints 0 for no date).
std::string judged(const KeyEntry& e)
{
    std::string text = e.key.text;
    // Only text keys are trimmed; an empty or all-space key leaves nothing between the two spaces
    // of its line.
    if (e.key.type == KeyType::Character) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
    } else if (e.key.type == KeyType::Date && e.key.blank) {
        text = "0";
    }
    return "K " + hex(text) + " " + std::to_string(e.record);
}

// The newline is dropped from each line, and a newline at the end of the output adds no empty last
// element, so the result compares directly with vectors built in memory.
std::vector<std::string> lines(const std::string& out)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Type is the letter passed on to the script, 'C' or 'N' in these tests. The result is one "K hex
// record" line per key, the form judged() builds, so both sides compare as plain strings.
std::vector<std::string> perlTag(const std::string& file, const std::string& tag, char type)
{
    int rc = 0;
    // Standard error is merged into the output so that a Perl failure can show its message; it
    // also means any warning becomes a line that matches no key.
    std::string cmd = "perl " + shellQuote(judge("index_dump.pl")) + " " + shellQuote(file) + " " + shellQuote(tag) +
                      " " + std::string(1, type) + " 2>&1";
    auto out = lines(run(cmd, &rc));
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
    // cannot stand in a function that returns one. The caller goes on with whatever lines there
    // are.
    EXPECT_EQ(rc, 0) << cmd << "\n" << (out.empty() ? "" : out.front());
    return out;
}

std::vector<std::string> perlCompactIdx(const std::string& file, char type)
{
    int rc = 0;
    auto out = lines(run("perl " + shellQuote(judge("compact_idx_dump.pl")) + " " + shellQuote(file) + " " +
                             std::string(1, type) + " 2>&1",
                         &rc));
    EXPECT_EQ(rc, 0);
    return out;
}

// Called without a tag, the script lists the tags as "T name". The exit code is not looked at
// here; instead a line of another form gets a "?" in front, so an error message shows up as a
// wrong name in the caller's comparison.
std::vector<std::string> perlTags(const std::string& file)
{
    std::vector<std::string> names;
    for (const auto& l : lines(run("perl " + shellQuote(judge("index_dump.pl")) + " " + shellQuote(file) + " 2>&1")))
        names.push_back(l.rfind("T ", 0) == 0 ? l.substr(2) : "?" + l);
    return names;
}

// Every entry in stored (ascending) order, as the judge prints them.
std::vector<std::string> ours(IndexTag& tag)
{
    std::vector<std::string> v;
    tag.scan([&](const KeyEntry& e) {
        v.push_back(judged(e));
        return true;
    });
    // scan() follows the tag's own direction, highest key first in a descending tag, while the
    // judge prints entries as stored. Reversing the whole list also turns equal keys back into
    // rising record order.
    if (tag.info().descending) std::reverse(v.begin(), v.end());
    return v;
}

// The table's record count is the little-endian number at bytes 4 to 7 of its header: 69 00 00 00
// in hex is 105. A file too short to hold it counts as empty.
std::uint32_t recordCount(const fs::path& dbf)
{
    auto b = readBytes(dbf);
    // The top byte is widened before its shift, since shifting a value of 128 or more by 24 would
    // not fit a signed int.
    return b.size() < 8 ? 0 : b[4] | (b[5] << 8) | (b[6] << 16) | (std::uint32_t(b[7]) << 24);
}

// The reference belongs to a tag of the open file, so the IndexFile must stay open while it is
// used. A missing name throws, which fails the running test instead of handing on a null pointer.
IndexTag& tagNamed(IndexFile& f, const std::string& name)
{
    for (auto* t : f.tags())
        if (t->info().name == name) return *t;
    throw std::runtime_error("no tag " + name);
}

// Only what every tag needs is set. Condition, unique and descending keep their defaults, and
// callers change them, and add the entries, before the content is written.
TagContent newTag(const char* name, const char* expression, KeyType type, int keyLength)
{
    TagContent t;
    t.info.name = name;
    t.info.expression = expression;
    t.info.type = type;
    t.info.keyLength = keyLength;
    return t;
}

// The sample .cdx files with their tables, and the tags whose keys are numbers.
struct Sample {
    const char* cdx;
    const char* dbf;
    std::set<std::string> numeric;
    const char* stale = "";  // what check() finds in a file another program left stale
};
const std::vector<Sample> samples = {
    {"calls.CDX", "calls.dbf", {"CALL_ID", "CONTACT_ID"}},
    {"contacts.CDX", "contacts.dbf", {"CONTACT_ID", "TYPE_ID"}},
    {"employees.cdx", "employees.dbf", {"PRIMARYKEY"}},
    {"payments.cdx", "payments.dbf", {"PRIMARYKEY"}},
    {"setup.CDX", "setup.dbf", {}},
    {"types.CDX", "types.dbf", {"TYPE_ID"}},
    // Records 2 to 9 were added by a program that left the tags alone.
    {"issue115.cdx", "issue115.dbf", {}, "tag DENUMIRE: it holds 1 keys for 9 records"},
    {"foxref_ref.cdx", "foxref_ref.dbf", {}},
    {"people.CDX", "people.dbf", {}},
    {"peopleex.CDX", "peopleex.DBF", {}},
    {"orddet.CDX", "orddet.DBF", {"K_ID"}},
};

// Each sample goes through three comparisons: check() against the record count of its table, the
// tag names in order, and then each tag's complete list of keys and record numbers.
TEST(FoxIndex, EverySampleTagReadsAsPerlReadsIt)
{
    const fs::path dir = fixtures();
    ASSERT_FALSE(dir.empty());
    for (const auto& s : samples) {
        SCOPED_TRACE(s.cdx);
        const std::string file = (dir / s.cdx).string();
        auto cdx = openCdx(file, false);
        // For a sample in step with its table the expected text is empty. For issue115.cdx the
        // exact complaint is expected, so a check() that stopped noticing the stale tags would
        // fail here too.
        EXPECT_EQ(cdx->check(recordCount(dir / s.dbf)), s.stale);
        std::vector<std::string> names;
        for (auto* t : cdx->tags()) names.push_back(t->info().name);
        EXPECT_EQ(names, perlTags(file));
        for (auto* t : cdx->tags()) {
            SCOPED_TRACE(t->info().name);
            const bool numeric = s.numeric.count(t->info().name) > 0;
            // The type comes from the sample list and must be set before the scan, because it
            // decides how the stored bytes turn into a key. The judge is given the matching
            // letter, so both decode the same way.
            t->setKeyType(numeric ? KeyType::Numeric : KeyType::Character);
            auto expected = perlTag(file, t->info().name, numeric ? 'N' : 'C');
            // Guards the comparison below it: a script that printed nothing would otherwise agree
            // with a tag that Orvane wrongly read as empty.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(ours(*t), expected);
        }
    }
}

TEST(FoxIndex, TagHeadersGiveExpressionsConditionsAndFlags)
{
    const fs::path dir = fixtures();
    auto issue = openCdx((dir / "issue115.cdx").string(), false);
    const TagInfo& cod = tagNamed(*issue, "COD").info();
    EXPECT_EQ(cod.expression, "cod");
    EXPECT_EQ(cod.condition, ".NOT.DELETED()");
    EXPECT_EQ(cod.keyLength, 4);
    EXPECT_TRUE(cod.candidate);  // a candidate key of the records not deleted
    auto employees = openCdx((dir / "employees.cdx").string(), false);
    const TagInfo& pk = tagNamed(*employees, "PRIMARYKEY").info();
    EXPECT_EQ(pk.expression, "employeeid");
    EXPECT_TRUE(pk.candidate);
    EXPECT_TRUE(pk.unique);
    EXPECT_EQ(pk.condition, "");
    EXPECT_FALSE(tagNamed(*employees, "LASTNAME").info().unique);
    EXPECT_EQ(tagNamed(*employees, "LASTNAME").info().keyLength, 51);
    EXPECT_EQ(tagNamed(*employees, "LASTNAME").info().collation, "");

    // A tag in another collation names it (at 494 of its header), and is
    // not written again by Orvane, which makes MACHINE keys only.
    TempDir tmp;
    // K_NAME's header starts at 3072, so the collation name goes to 3072 + 494 = 3566. The change
    // is made to a copy in memory and written to the temporary directory; the sample itself is
    // untouched.
    auto bytes = readBytes(dir / "people.CDX");
    const std::string general = "GENERAL";
    std::copy(general.begin(), general.end(), bytes.begin() + 3072 + 494);
    writeBytes(tmp.path() / "people.CDX", bytes);
    auto people = openCdx((tmp.path() / "people.CDX").string(), false);
    // The info is copied out of the open file and paired with no entries, so no key can be the
    // reason for the refusal below.
    TagContent again{tagNamed(*people, "K_NAME").info(), {}};
    EXPECT_EQ(again.info.collation, "GENERAL");
    // The neighbouring tag must still have no collation: the name is read from each tag's own
    // header, not once for the file.
    EXPECT_EQ(tagNamed(*people, "K_ID").info().collation, "");
    try {
        writeCdx((tmp.path() / "new.cdx").string(), {again});
        // Reached only if writeCdx() returned normally. Without this line the test would pass when
        // nothing is thrown; the try block is there because the error code is checked as well as
        // the type.
        ADD_FAILURE() << "a GENERAL tag was written";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotYetSupported);
    }
}

// The full scan serves as the reference: every range() result is compared with a plain filter over
// all the entries, so the descent through the root and the steps between leaves must neither lose
// nor repeat a record.
TEST(FoxIndex, RangeAndContainsFollowTheKeysAcrossLeaves)
{
    auto cdx = openCdx((fs::path(fixtures()) / "people.CDX").string(), false);
    IndexTag& name = tagNamed(*cdx, "K_NAME");
    std::vector<KeyEntry> all;
    name.scan([&](const KeyEntry& e) {
        all.push_back(e);
        return true;
    });
    ASSERT_GT(all.size(), 100u);  // two leaves under a root
    const int kl = name.info().keyLength;
    struct Case {
        const char *low, *high;
    };
    // The bounds are inclusive at both ends, and a null bound leaves that side open. The cases
    // cover two bounded ranges, one open below, one open above, and one whose bounds are the same
    // key.
    for (Case c : {Case{"Barney", "Thomas3"}, Case{"Thomas3", "Urban2"}, Case{nullptr, "Allen2"}, Case{"Zapato", nullptr},
                   Case{"Q", "Q"}}) {
        // Bounds are built with the tag's own key length, as the stored keys are, so that the text
        // comparison in the filter below compares like with like.
        Key lo = c.low ? charKey(c.low, kl) : Key{}, hi = c.high ? charKey(c.high, kl) : Key{};
        std::vector<std::uint32_t> got, want;
        name.range(c.low ? &lo : nullptr, c.high ? &hi : nullptr, [&](const KeyEntry& e) {
            got.push_back(e.record);
            return true;
        });
        for (const auto& e : all)
            if ((!c.low || e.key.text >= lo.text) && (!c.high || e.key.text <= hi.text)) want.push_back(e.record);
        EXPECT_EQ(got, want) << (c.low ? c.low : "-") << ".." << (c.high ? c.high : "-");
    }
    EXPECT_TRUE(name.contains(charKey("Thomas3", kl)));
    EXPECT_TRUE(name.contains(charKey("Urban1", kl)));
    // "Thomas" is only the beginning of stored keys such as "Thomas3". A lookup has to match the
    // whole key, not a prefix.
    EXPECT_FALSE(name.contains(charKey("Thomas", kl)));
}

// A model of a tag: its entries in stored order, as the judge prints them.
std::vector<std::string> modelLines(const std::multimap<std::string, std::uint32_t>& m)
{
    std::vector<std::pair<std::string, std::uint32_t>> v(m.begin(), m.end());
    // A multimap orders by key alone and keeps equal keys in order of insertion. Sorting the pairs
    // also orders equal keys by record, as the tag stores them: ("AB", 7) added before ("AB", 3)
    // comes out after it.
    std::sort(v.begin(), v.end());
    std::vector<std::string> out;
    for (auto& [k, r] : v) {
        std::string t = k;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back("K " + hex(t) + " " + std::to_string(r));
    }
    return out;
}

// Every change is made twice, to the tag and to a multimap, and at the end the model is compared
// with what Orvane reads and with what Perl reads. The second half then empties the tree down to
// the sample's own keys and fills it again, to see that freed nodes are reused.
TEST(FoxIndex, ThousandsOfInsertsAndErasesKeepTheTreeAsPerlReadsIt)
{
    TempDir tmp;
    const fs::path file = tmp.path() / "people.CDX";
    fs::copy_file(fs::path(fixtures()) / "people.CDX", file);
    std::multimap<std::string, std::uint32_t> names, ids;
    {
        auto cdx = openCdx(file.string(), false);
        for (auto* t : cdx->tags())
            t->scan([&](const KeyEntry& e) {
                (t->info().name == "K_NAME" ? names : ids).emplace(e.key.text, e.record);
                return true;
            });
    }
    const auto sizeBefore = fs::file_size(file);
    // A fixed seed gives the same number sequence on each run, so a failure can be repeated.
    std::mt19937 rng(16);
    // Between 1 and kl letters out of A to D, filled up with spaces to the full key length, which
    // is the form the model holds its keys in.
    auto randomName = [&](int kl) {
        std::string s;
        int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(kl));
        for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 4);  // many shared prefixes and duplicates
        s.resize(static_cast<std::size_t>(kl), ' ');
        return s;
    };
    std::vector<std::pair<std::string, std::uint32_t>> added;
    {
        auto cdx = openCdx(file.string(), true);
        IndexTag& name = tagNamed(*cdx, "K_NAME");
        IndexTag& id = tagNamed(*cdx, "K_ID");
        const int kl = name.info().keyLength;
        // The sample table has 105 records, so new entries start at record 106 and end at 4105. No
        // added entry can then collide with a key and record pair already in the file.
        for (std::uint32_t r = 106; r < 106 + 4000; ++r) {
            std::string k = randomName(kl);
            name.insert(charKey(k, kl), r);
            names.emplace(k, r);
            added.emplace_back(k, r);
            // The remainder is taken before the addition: record 106 gives 100000 + 742 = 100742,
            // cut to "1007", and record 4105 gives "1287". Some 280 keys are shared by 4000
            // records, about 14 each, so runs of equal keys are long. The erase loop further down
            // repeats this formula and must stay the same.
            std::string idKey = std::to_string(100000 + r * 7 % 90000).substr(0, 4);
            id.insert(charKey(idKey, 4), r);
            ids.emplace(idKey, r);
        }
        // Most of them change their key, in another order (an erase and an
        // insert each, as an update does), and a key that is not there.
        std::shuffle(added.begin(), added.end(), rng);
        for (std::size_t i = 0; i < 3000; ++i) {
            // An entry is named by key and record together. With so few letters many short names
            // occur more than once, and only the one belonging to this record may go.
            ASSERT_TRUE(name.erase(charKey(added[i].first, kl), added[i].second));
            // Searches for the exact pair, since erasing by key would take every record with that
            // key out of the model.
            names.erase(std::find_if(names.begin(), names.end(),
                                     [&](auto& p) { return p == std::pair<const std::string, std::uint32_t>(added[i]); }));
            // The list is kept up to date as well, because the second half erases by it and needs
            // the key each record has now.
            added[i].first = randomName(kl);
            name.insert(charKey(added[i].first, kl), added[i].second);
            names.emplace(added[i]);
        }
        // Erasing a key that is not there reports false; the comparisons after reopening show that
        // the tree was left as it was.
        EXPECT_FALSE(name.erase(charKey("NOBODY", kl), 1));
        cdx->flush();
    }
    // Opened afresh, so that what is checked comes from the file and not from nodes the writer
    // still held.
    auto reopened = openCdx(file.string(), false);
    EXPECT_EQ(reopened->check(105 + 4000), "");
    EXPECT_EQ(ours(tagNamed(*reopened, "K_NAME")), modelLines(names));
    EXPECT_EQ(perlTag(file.string(), "K_NAME", 'C'), modelLines(names));
    EXPECT_EQ(perlTag(file.string(), "K_ID", 'C'), modelLines(ids));
    // Closes the reader before the size is taken and the file is opened again for writing.
    reopened.reset();

    // Erasing every added key empties nodes; they go to the free list and
    // the next inserts take them again instead of growing the file.
    const auto sizeFull = fs::file_size(file);
    {
        auto cdx = openCdx(file.string(), true);
        IndexTag& name = tagNamed(*cdx, "K_NAME");
        const int kl = name.info().keyLength;
        for (const auto& [k, r] : added) ASSERT_TRUE(name.erase(charKey(k, kl), r));
        IndexTag& id = tagNamed(*cdx, "K_ID");
        for (std::uint32_t r = 106; r < 106 + 4000; ++r) {
            std::string idKey = std::to_string(100000 + r * 7 % 90000).substr(0, 4);
            ASSERT_TRUE(id.erase(charKey(idKey, 4), r)) << r;
        }
        cdx->flush();
        // With all 4000 additions gone, each tag is back to one key for each of the 105 sample
        // records.
        EXPECT_EQ(cdx->check(105), "");
        std::multimap<std::string, std::uint32_t> kept;
        // Only 2000 entries come back where 4000 were erased, so the freed nodes should be enough
        // and the file must not pass its former size.
        for (std::uint32_t r = 106; r < 106 + 2000; ++r) {
            // Records 106 to 2105 give "1106" to "3105": four digits each and no duplicates,
            // unlike the keys used before.
            id.insert(charKey(std::to_string(1000 + r), 4), r);
            name.insert(charKey("R" + std::to_string(r), kl), r);
            kept.emplace(charKey("R" + std::to_string(r), kl).text, r);
        }
        cdx->flush();
        // The model starts again from the new names alone. The sample's own keys, never erased,
        // are added below from the untouched fixture.
        names = kept;
        EXPECT_EQ(cdx->check(105 + 2000), "");
    }
    EXPECT_GT(sizeFull, sizeBefore);
    EXPECT_LE(fs::file_size(file), sizeFull);
    {
        auto cdx = openCdx((fs::path(fixtures()) / "people.CDX").string(), false);
        tagNamed(*cdx, "K_NAME").scan([&](const KeyEntry& e) {
            names.emplace(e.key.text, e.record);
            return true;
        });
    }
    EXPECT_EQ(perlTag(file.string(), "K_NAME", 'C'), modelLines(names));
    EXPECT_EQ(perlTag(file.string(), "K_ID", 'C').size(), 105u + 2000u);
}

// An insert counts only what it changes in a leaf whose sizes are known:
// after every insert (at the front, the end, between keys sharing prefixes,
// record numbers that need more bits) it must agree with the count over
// the whole leaf, also once other changes made the leaf count afresh; a
// leaf that has outgrown its page is refused, never written past it.
TEST(FoxIndex, AnInsertCountsItsLeafAsTheWholeCountDoes)
{
    std::mt19937 rng(3);
    for (KeyType type : {KeyType::Character, KeyType::Numeric}) {
        SCOPED_TRACE(type == KeyType::Numeric ? "numbers" : "text");
        const int keyLength = type == KeyType::Numeric ? 8 : 20;
        FoxNodeCodec codec(true, keyLength, foxPadByte(type));
        FoxNode leaf;
        leaf.attributes = foxLeaf;
        for (int n = 0; n < 400; ++n) {
            // Multiples of a quarter from 0 to 1249.75, few enough that duplicates turn up. The
            // text keys share the prefix "Customer ", which gives the leaf something to compress.
            Key k = type == KeyType::Numeric ? numberKey(double(rng() % 5000) / 4)
                                             : charKey("Customer " + std::to_string(rng() % 100000), keyLength);
            FoxEntry e;
            e.key = encodeFoxKey(k, type, keyLength);
            // The first 200 inserts use records up to 200, which fit in 8 bits; later ones go up
            // to 5000000, which needs 23. The leaf thus has to widen its record field while it
            // already holds entries.
            e.record = 1 + rng() % (n < 200 ? 200 : 5000000);
            auto at = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e,
                                       [](const FoxEntry& a, const FoxEntry& b) { return a.key < b.key; });
            const std::size_t i = static_cast<std::size_t>(at - leaf.entries.begin());
            leaf.entries.insert(at, e);
            // Copied after the entry is in but before anything is counted, and marked as not
            // counted, so the copy goes through the complete count while the leaf goes through the
            // short one.
            FoxNode whole = leaf;
            whole.packedKnown = false;
            ASSERT_EQ(codec.fitsAfterInsert(leaf, i), codec.fits(leaf)) << "insert " << n;
            codec.fitsAfterInsert(whole, i);
            ASSERT_EQ(leaf.packedKeyBytes, whole.packedKeyBytes) << "insert " << n;
            ASSERT_EQ(leaf.maxRecord, whole.maxRecord) << "insert " << n;
            if (!codec.fits(leaf)) {
                // Never written past its page: refused.
                std::uint8_t page[foxNodeBytes];
                EXPECT_THROW(codec.encode(leaf, page), Error);
                // As a split leaves it: the upper half, counted afresh at the next insert.
                leaf.entries.erase(leaf.entries.begin(), leaf.entries.begin() + long(leaf.entries.size() / 2));
                // The totals still include the entries just removed; left marked as known, they
                // would make every later short count start from a wrong sum.
                leaf.packedKnown = false;
            }
        }
    }
}

// Three tags, each with its own feature (unique, descending, conditional), are written from
// unsorted entries in one call, then read by Orvane and by Perl and compared with lists built
// alongside.
TEST(FoxIndex, NewCdxFilesReadAsPerlReadsThem)
{
    TempDir tmp;
    const std::string file = (tmp.path() / "new.cdx").string();
    TagContent name = newTag("name", "UPPER(NAME)", KeyType::Character, 20);
    TagContent amount = newTag("AMOUNT", "AMOUNT", KeyType::Numeric, 8);
    TagContent when = newTag("WHEN", "WHEN", KeyType::Date, 8);
    name.info.unique = true;
    amount.info.descending = true;
    when.info.condition = "AMOUNT > 0";
    std::map<std::string, std::uint32_t> firstOfName;
    std::vector<std::pair<double, std::uint32_t>> amounts;
    std::mt19937 rng(7);
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        std::string n = "N" + std::to_string(rng() % 1500);
        name.entries.push_back({charKey(n, 20), r});
        // emplace() does nothing when the name is already there, so the map keeps the lowest
        // record of each name. That is what the unique tag must hold, although all 3000 entries
        // are handed to it.
        firstOfName.emplace(n, r);
        // Amounts run from -1000.00 to 1000.00 in steps of a hundredth, so negative numbers and
        // fractions must sort correctly in their stored form too.
        double v = (static_cast<double>(rng() % 200001) - 100000) / 100;
        amount.entries.push_back({numberKey(v), r});
        amounts.emplace_back(v, r);
        if (v > 0) {
            Key d;
            d.type = KeyType::Date;
            // Builds a date that exists for every record: years 1990 to 2019, months 01 to 09,
            // days 10 to 18. Record 10 gives 2000, 02 and 11, thus "20000211".
            d.text = std::to_string(1990 + r % 30) + "0" + std::to_string(1 + r % 9) + "1" + std::to_string(r % 9);
            when.entries.push_back({d, r});
        }
    }
    Key noDate;
    noDate.type = KeyType::Date;
    noDate.blank = true;
    noDate.text = "        ";
    when.entries.push_back({noDate, 3001});
    amount.entries.push_back({numberKey(0), 3001});
    amounts.emplace_back(0, 3001);
    writeCdx(file, {name, amount, when});

    auto cdx = openCdx(file, false);
    EXPECT_EQ(cdx->check(3001), "");
    // The tags were handed over as name, amount, when; the directory lists them by name, with
    // "name" in capitals.
    ASSERT_EQ(perlTags(file), (std::vector<std::string>{"AMOUNT", "NAME", "WHEN"}));
    IndexTag& n = tagNamed(*cdx, "NAME");
    EXPECT_TRUE(n.info().unique);
    EXPECT_EQ(n.info().expression, "UPPER(NAME)");
    std::vector<std::string> wantNames;
    for (auto& [k, r] : firstOfName) wantNames.push_back("K " + hex(k) + " " + std::to_string(r));
    EXPECT_EQ(ours(n), wantNames);
    EXPECT_EQ(perlTag(file, "NAME", 'C'), wantNames);

    IndexTag& a = tagNamed(*cdx, "AMOUNT");
    a.setKeyType(KeyType::Numeric);
    EXPECT_TRUE(a.info().descending);
    std::vector<std::pair<double, std::uint32_t>> got;
    a.scan([&](const KeyEntry& e) {
        got.emplace_back(e.key.number, e.record);
        return true;
    });
    // Highest first; equal keys in record order as stored, so reversed here.
    std::sort(amounts.begin(), amounts.end(), [](auto& x, auto& y) { return x.first != y.first ? x.first > y.first : x.second > y.second; });
    EXPECT_EQ(got, amounts);
    // The judge prints the stored, ascending order, and ours() turns the descending scan round to
    // match it.
    EXPECT_EQ(perlTag(file, "AMOUNT", 'N'), ours(a));

    IndexTag& w = tagNamed(*cdx, "WHEN");
    w.setKeyType(KeyType::Date);
    EXPECT_EQ(w.info().condition, "AMOUNT > 0");
    // The judge reads dates as the Julian day numbers they are stored as.
    std::vector<std::string> days;
    w.scan([&](const KeyEntry& e) {
        char buf[40];
        // Fifteen significant digits are what Perl prints for a number, so the two texts agree.
        std::snprintf(buf, sizeof buf, "%.15g", e.key.number);
        days.push_back("K " + hex(buf) + " " + std::to_string(e.record));
        return true;
    });
    EXPECT_EQ(days.size(), when.entries.size());
    EXPECT_EQ(days.front(), "K " + hex("0") + " 3001");  // no date sorts first
    EXPECT_EQ(perlTag(file, "WHEN", 'N'), days);
    Key lo, hi;
    lo.type = hi.type = KeyType::Date;
    // Bounds for a date tag are given as DTOS() text although the keys are stored as day numbers,
    // so range() has to convert them before it compares.
    lo.text = "20000101";
    hi.text = "20001231";
    std::size_t inYear = 0;
    w.range(&lo, &hi, [&](const KeyEntry& e) {
        EXPECT_EQ(e.key.text.substr(0, 4), "2000");
        ++inYear;
        return true;
    });
    EXPECT_GT(inYear, 0u);
}

TEST(FoxIndex, DescendingRangesAndUniqueInsertsFollowTheTag)
{
    TempDir tmp;
    const std::string file = (tmp.path() / "t.cdx").string();
    TagContent down = newTag("DOWN", "N", KeyType::Numeric, 8);
    TagContent once = newTag("ONCE", "C", KeyType::Character, 3);
    down.info.descending = true;
    once.info.unique = true;
    // Each of the ten numbers in DOWN gets 100 records, enough to spread over several leaves. ONCE
    // is given only the first 50 records, five for each of its ten keys, of which the first is
    // kept.
    for (std::uint32_t r = 1; r <= 1000; ++r) {
        down.entries.push_back({numberKey(r % 10), r});
        if (r > 50) continue;
        once.entries.push_back({charKey(std::to_string(r % 10), 3), r});
    }
    writeCdx(file, {down, once});
    auto cdx = openCdx(file, true);
    IndexTag& d = tagNamed(*cdx, "DOWN");
    d.setKeyType(KeyType::Numeric);
    // The low bound is the smaller value even though the tag runs downwards; only the order of the
    // results is turned. Keys 3, 4 and 5 with 100 records each make the 300 expected.
    Key lo = numberKey(3), hi = numberKey(5);
    std::vector<double> seen;
    d.range(&lo, &hi, [&](const KeyEntry& e) {
        seen.push_back(e.key.number);
        return true;
    });
    // Highest first, across the tag's leaves.
    ASSERT_EQ(seen.size(), 300u);
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(seen.front(), 5);
    EXPECT_EQ(seen.back(), 3);
    IndexTag& o = tagNamed(*cdx, "ONCE");
    // Goes on the refusal path of a unique tag: nothing may be added and no record replaced, so
    // "7" still belongs to record 7 below.
    o.insert(charKey("7", 3), 60);  // the key is there: the tag keeps its first record
    o.insert(charKey("X", 3), 61);
    cdx->flush();
    auto judgedOnce = perlTag(file, "ONCE", 'C');
    // Ten digits and the "X". In byte order digits come before capital letters, so "7" stands at
    // index 7 and "X" at index 10.
    ASSERT_EQ(judgedOnce.size(), 11u);
    EXPECT_EQ(judgedOnce[7], "K " + hex("7") + " 7");
    EXPECT_EQ(judgedOnce[10], "K " + hex("X") + " 61");
}

// The same life for both kinds of file: built from entries, judged, changed by erases and inserts,
// judged again, and reopened. Only the writer's flag and the judging script differ.
TEST(FoxIndex, IdxFilesOfBothKindsAreBuiltChangedAndJudged)
{
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "plain");
        TempDir tmp;
        const std::string file = (tmp.path() / "CODE.IDX").string();
        TagContent t = newTag("CODE", "AMOUNT", KeyType::Numeric, 8);
        std::multimap<double, std::uint32_t> model;
        for (std::uint32_t r = 1; r <= 2500; ++r) {
            // 37 and 1000 have no common factor, so the values repeat only after 1000 records and
            // each occurs two or three times among the 2500. Record 1 gives 37 - 500.25 = -463.25.
            double v = static_cast<double>(r * 37 % 1000) - 500.25;
            t.entries.push_back({numberKey(v), r});
            model.emplace(v, r);
        }
        writeIdx(file, t, compact);
        // A plain file goes through the script for .cdx files with "-" in place of a tag name; a
        // compact one has a script of its own.
        auto judge = [&] { return compact ? perlCompactIdx(file, 'N') : perlTag(file, "-", 'N'); };
        auto modelText = [&] {
            std::vector<std::pair<double, std::uint32_t>> v(model.begin(), model.end());
            std::sort(v.begin(), v.end());
            std::vector<std::string> out;
            char buf[40];
            for (auto& [k, r] : v) {
                std::snprintf(buf, sizeof buf, "%.15g", k);
                out.push_back("K " + hex(buf) + " " + std::to_string(r));
            }
            return out;
        };
        EXPECT_EQ(judge(), modelText());
        {
            auto idx = openIdx(file, true);
            EXPECT_EQ(idx->check(2500), "");
            IndexTag& tag = *idx->tags().front();
            EXPECT_EQ(tag.info().name, "CODE");
            EXPECT_EQ(tag.info().expression, "AMOUNT");
            tag.setKeyType(KeyType::Numeric);
            for (std::uint32_t r = 1; r <= 2500; r += 2) {  // updates: a new key each
                double v = static_cast<double>(r * 37 % 1000) - 500.25;
                ASSERT_TRUE(tag.erase(numberKey(v), r));
                // Each record has exactly one entry in the model, so finding it by record is
                // enough and avoids comparing doubles.
                model.erase(std::find_if(model.begin(), model.end(), [&](auto& p) { return p.second == r; }));
                tag.insert(numberKey(7.25), r);
                model.emplace(7.25, r);
            }
            for (std::uint32_t r = 2501; r <= 5000; ++r) {
                // One record in three goes to the very front of the tree and the others into a
                // single run of 1667 equal keys. Within such a run only the record number can tell
                // where an entry belongs.
                tag.insert(numberKey(r % 3 ? 1.5 : -1e9), r);  // long runs of one key across leaves
                model.emplace(r % 3 ? 1.5 : -1e9, r);
            }
            // The key 1.5 is there many times, but record 1 now has 7.25. The key alone must not
            // be enough for an erase.
            EXPECT_FALSE(tag.erase(numberKey(1.5), 1));
            idx->flush();
            EXPECT_EQ(idx->check(5000), "");
        }
        EXPECT_EQ(judge(), modelText());
        auto again = openIdx(file, false);
        again->tags().front()->setKeyType(KeyType::Numeric);
        EXPECT_EQ(ours(*again->tags().front()), modelText());
    }
}

TEST(FoxIndex, DamagedFilesAreRefusedOrReportedNeverRead)
{
    const fs::path sample = fs::path(fixtures()) / "people.CDX";
    const auto good = readBytes(sample);
    // For an overwrite, "at" is the offset where the bytes go; for a truncation it is the length
    // that remains.
    struct Damage {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        bool truncate;
    };
    // people.CDX: directory leaf at 1024; tag K_NAME's header at 3072, root at 5120 over leaves 4096 and 4608.
    const std::vector<Damage> damages = {
        {"cut short", 2000, {}, true},
        {"directory key length 0", 12, {0, 0}, false},
        {"tag header outside the file", 1024 + 24, {0xFF, 0xFF, 0xFF}, false},
        {"root points at itself", 5120 + 12 + 10 + 4, {0, 0, 0x14, 0}, false},
        {"leaf with impossible bit counts", 4096 + 20, {40, 40, 40, 9}, false},
        {"leaf holding more keys than fit", 4096 + 2, {0xFF, 0x7F}, false},
        {"leaf chain broken", 4096 + 8, {0, 0x20, 0, 0}, false},
        {"record past the table", 4096 + 24, {0xFF, 0xFF, 0x03}, false},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        TempDir tmp;
        const fs::path file = tmp.path() / "people.CDX";
        // Each case starts from a good copy, so it shows one kind of damage only. For the root
        // that points at itself, the child pointer is stored high byte first: 0, 0, 0x14, 0 is
        // 0x1400, or 5120, the root's own offset.
        auto bytes = good;
        if (d.truncate) bytes.resize(d.at);
        else std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.at));
        writeBytes(file, bytes);
        std::string problem;
        try {
            auto cdx = openCdx(file.string(), false);
            problem = cdx->check(105);
            // Damage may be noticed on opening, by check() or not until the scan. Any of these
            // will do, provided that errors carry the code for damage and that something is
            // reported; following the looping root without end would hang the test here.
            if (problem.empty())
                for (auto* t : cdx->tags()) t->scan([](const KeyEntry&) { return true; });
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged) << e.what();
            problem = e.what();
        }
        EXPECT_NE(problem, "");
    }
}

// Every tag's entries, as the judge prints them.
std::map<std::string, std::vector<std::string>> everyTag(const std::string& file)
{
    std::map<std::string, std::vector<std::string>> out;
    auto cdx = openCdx(file, false);
    for (auto* t : cdx->tags()) out[t->info().name] = ours(*t);
    return out;
}

// The changes of an append (a key into each tag) and of an update that
// changes a tag's highest key (an erase and an insert, in two leaves).
void oneChange(const std::string& file)
{
    auto cdx = openCdx(file, true);
    IndexTag& name = tagNamed(*cdx, "K_NAME");
    const int kl = name.info().keyLength;
    name.insert(charKey("Carter", kl), 106);
    tagNamed(*cdx, "K_ID").insert(charKey("0500", 4), 106);
    ASSERT_TRUE(name.erase(charKey("Zapato3", kl), 100));
    name.insert(charKey("Carter", kl), 100);
    cdx->flush();
}

// One uncut run gives the number of writes and the final state. Then, for each way of failing, the
// same change is made on a fresh copy with the power cut at a chosen write, and what is left must
// be reported or show each tag entirely old or entirely new.
TEST(FoxIndex, ACutDuringFlushLeavesEachTagOldNewOrReported)
{
    using power_loss::PowerCut;
    TempDir tmp;
    const std::string file = (tmp.path() / "people.CDX").string();
    const auto original = readBytes(fs::path(fixtures()) / "people.CDX");
    writeBytes(file, original);
    const auto before = everyTag(file);
    long total = 0;
    {
        // With -1 no write is cut; the object only counts them, which gives the range of the loop
        // below.
        PowerCut disk(-1, PowerCut::Mode::Drop, 0);
        oneChange(file);
        total = disk.writes();
    }
    const auto after = everyTag(file);
    ASSERT_NE(before, after);
    ASSERT_EQ(openCdx(file, false)->check(106), "");
    ASSERT_GT(total, 4);
    int reported = 0, whole = 0;
    for (auto mode : {PowerCut::Mode::Drop, PowerCut::Mode::Tear, PowerCut::Mode::Reorder}) {
        for (long at = 0; at < total; at += power_loss::cutStride) {
            SCOPED_TRACE("cut at write " + std::to_string(at) + " mode " + std::to_string(static_cast<int>(mode)));
            writeBytes(file, original);
            {
                PowerCut disk(at, mode, static_cast<unsigned>(at));
                try {
                    // A cut ends the change half way by throwing, which is expected here. settle()
                    // then follows in either case, before the file is opened again.
                    oneChange(file);
                } catch (const power_loss::PowerCutHappened&) {
                }
                disk.settle();
            }
            std::string problem;
            std::map<std::string, std::vector<std::string>> now;
            try {
                // Checked against 106 records, as if the table's own append had reached the disk.
                problem = openCdx(file, false)->check(106);
                if (problem.empty()) now = everyTag(file);
            } catch (const Error& e) {
                problem = e.what();
            }
            if (!problem.empty()) {
                ++reported;
                continue;
            }
            ++whole;
            // Each tag is judged by itself, since a flush over two tags may finish one and not the
            // other. A mixture of old and new entries within one tag is what must not pass
            // unreported.
            for (const auto& [tag, entries] : now)
                EXPECT_TRUE(entries == before.at(tag) || entries == after.at(tag)) << tag;
        }
    }
    // The old tags lack record 106, which the table holds: that too is reported.
    EXPECT_GT(reported, 0);
    std::cout << "[ cuts ] " << whole << " left every tag old or new, " << reported << " reported damage\n";
}

// Erasing three quarters of the keys leaves pages on the free list. The first of them is then
// filled with foreign bytes, and the inserts that follow must find room elsewhere and leave that
// page exactly as it is.
TEST(FoxIndex, AFreeListPageThatHoldsDataIsNeverTakenAgain)
{
    TempDir tmp;
    const std::string file = (tmp.path() / "f.cdx").string();
    TagContent t = newTag("K", "K", KeyType::Character, 8);
    for (std::uint32_t r = 1; r <= 2000; ++r) t.entries.push_back({charKey("K" + std::to_string(r), 8), r});
    writeCdx(file, {t});
    {
        auto cdx = openCdx(file, true);
        for (std::uint32_t r = 1; r <= 1500; ++r) ASSERT_TRUE(cdx->tags().front()->erase(charKey("K" + std::to_string(r), 8), r));
        cdx->flush();
    }
    auto bytes = readBytes(file);
    // The head of the free list is the little-endian offset at bytes 4 to 7 of the file header.
    // Zero would mean no page was freed, and the rest of the test would prove nothing.
    const std::uint32_t head = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (std::uint32_t(bytes[7]) << 24);
    ASSERT_NE(head, 0u);
    // As if a node had been written there by a flush whose header never reached the disk.
    for (std::size_t i = 4; i < 512; ++i) bytes[head + i] = static_cast<std::uint8_t>(i);
    writeBytes(file, bytes);
    const std::vector<std::uint8_t> taken(bytes.begin() + head, bytes.begin() + head + 512);
    {
        auto cdx = openCdx(file, true);
        for (std::uint32_t r = 1; r <= 1500; ++r) cdx->tags().front()->insert(charKey("K" + std::to_string(r), 8), r);
        cdx->flush();
        EXPECT_EQ(cdx->check(2000), "");
    }
    auto after = readBytes(file);
    // An unchanged page shows that no node was written over it; the comparison with Perl then
    // shows that all 2000 keys are back all the same.
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + head, after.begin() + head + 512), taken);
    std::multimap<std::string, std::uint32_t> model;
    for (const auto& e : t.entries) model.emplace(e.key.text, e.record);
    EXPECT_EQ(perlTag(file, "K", 'C'), modelLines(model));
}

// Two handles are open on one file and each writes in turn. Whichever did not write must notice
// the change and drop the nodes it holds, for reading and also before it inserts.
TEST(FoxIndex, AFileChangedByAnotherWriterIsReadAgain)
{
    for (bool cdx : {true, false}) {
        SCOPED_TRACE(cdx ? "cdx" : "compact idx");
        TempDir tmp;
        const std::string file = (tmp.path() / (cdx ? "w.cdx" : "W.IDX")).string();
        TagContent t = newTag("W", "W", KeyType::Character, 6);
        for (std::uint32_t r = 1; r <= 50; ++r) t.entries.push_back({charKey("A" + std::to_string(r), 6), r});
        if (cdx) writeCdx(file, {t});
        else writeIdx(file, t, true);
        auto open = [&](bool writable) { return cdx ? openCdx(file, writable) : openIdx(file, writable); };
        auto count = [](IndexFile& f) {
            std::size_t n = 0;
            // Counts and returns true at once: n is at least 1 after the increment, so the scan is
            // never told to stop.
            f.tags().front()->scan([&](const KeyEntry&) { return ++n > 0; });
            return n;
        };
        auto first = open(true), second = open(true);
        // Makes the first handle read the leaf before the second changes it; without this scan it
        // would hold nothing out of date.
        EXPECT_EQ(count(*first), 50u);
        // The second splits the one leaf the first has read, and gives the tag a new root.
        for (std::uint32_t r = 51; r <= 600; ++r) second->tags().front()->insert(charKey("B" + std::to_string(r), 6), r);
        second->flush();
        EXPECT_EQ(count(*first), 600u);
        EXPECT_EQ(first->check(600), "");
        // Inserted on top of the other handle's work. Built on the old single leaf instead, the
        // flush would lose the 550 keys the second one added, and the count of 601 would not come
        // out.
        first->tags().front()->insert(charKey("C", 6), 601);
        first->flush();
        EXPECT_EQ(count(*second), 601u);
        EXPECT_EQ(second->check(601), "");
    }
}

// Each step puts right the value refused before it and sets another: a tag name of 12 characters,
// a numeric key of 10 bytes instead of 8, a text key of 241, an expression of 600 characters, and
// a descending tag in a plain .idx file.
TEST(FoxIndex, NewFilesRefuseWhatTheFormatCannotHold)
{
    TempDir tmp;
    TagContent t;
    t.info.name = "TOOLONGNAME1";
    t.info.keyLength = 10;
    EXPECT_THROW(writeCdx((tmp.path() / "a.cdx").string(), {t}), Error);
    t.info.name = "N";
    t.info.type = KeyType::Numeric;
    t.info.keyLength = 10;
    EXPECT_THROW(writeCdx((tmp.path() / "a.cdx").string(), {t}), Error);
    t.info.type = KeyType::Character;
    t.info.keyLength = 241;
    EXPECT_THROW(writeCdx((tmp.path() / "a.cdx").string(), {t}), Error);
    t.info.keyLength = 10;
    t.info.expression = std::string(600, 'X');
    EXPECT_THROW(writeCdx((tmp.path() / "a.cdx").string(), {t}), Error);
    t.info.expression = "X";
    t.info.descending = true;
    EXPECT_THROW(writeIdx((tmp.path() / "a.idx").string(), t, false), Error);
    // A refusal must come before the file is created, so that no half-made index is left behind
    // under the name.
    EXPECT_FALSE(fs::exists(tmp.path() / "a.cdx"));
    EXPECT_FALSE(fs::exists(tmp.path() / "a.idx"));
}

} // namespace
