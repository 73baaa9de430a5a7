// Damaged files: truncated and bit-flipped copies of every sample file and
// of a dictionary, and the particular faults a Btrieve file can have. Each
// opens with what can be read or ends in a clear engine error; none crashes.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "btrieve_test_support.h"
#include "btrieve_writer.h"
#include "engine/error.h"

using namespace orvane::engine;
using namespace btrieve_test;
namespace gen = orvane::test::btrieve;

namespace {

const char* const samples[] = {"MBBSEMU.DAT", "VARIABLE.DAT", "MBMGEPLT.DAT", "BBSGEN.VIR",
                               "GALTELA.DAT", "WGSMENU2.DAT", "MULTIACS.DAT", "WCCACMS2.DAT"};

gen::Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gen::Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Opens `path` (a dictionary or a data file) and reads every table whole.
// Returns the error number, 0 when everything was read.
int openAndReadAll(const std::string& path)
{
    try {
        Engine engine;
        auto db = engine.open(path, false, false, "btrieve");
        for (const auto& t : db->tables()) {
            db->fields(t.name);
            db->indexes(t.name);
            try {
                auto rows = db->openRows(t.name);
                readAll(*rows);
                rows->moveLast();
                while (!rows->atStart()) rows->movePrevious();
            } catch (const Error& e) {
                if (e.text().empty()) return -1;
            }
        }
        return 0;
    } catch (const Error& e) {
        if (e.text().empty()) return -1;  // every error says what is wrong
        return e.number();
    }
}

TEST(BtrieveDamage, TruncatedAndBitFlippedCopiesOfEverySample)
{
    TempDir dir;
    std::mt19937 random(1234);
    for (const char* name : samples) {
        SCOPED_TRACE(name);
        const gen::Bytes good = readBytes(sample(name));
        ASSERT_FALSE(good.empty());
        const std::string path = dir.file(name);
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{511}, good.size() / 3,
                                good.size() / 2, good.size() - 1}) {
            gen::writeFile(path, gen::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
            EXPECT_GE(openAndReadAll(path), 0) << "cut at " << cut;
        }
        for (int round = 0; round < 40; ++round) {
            gen::Bytes bad = good;
            // Most flips land in the first pages, where the structure is.
            const std::size_t span = round % 2 ? bad.size() : std::min<std::size_t>(bad.size(), 8192);
            for (int i = 0; i < 1 + round % 4; ++i) bad[random() % span] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            gen::writeFile(path, bad);
            EXPECT_GE(openAndReadAll(path), 0) << "round " << round;
        }
    }
}

TEST(BtrieveDamage, TruncatedFileReadsWhatIsLeftAndSaysSo)
{
    TempDir dir;
    const gen::Bytes good = readBytes(sample("VARIABLE.DAT"));
    const std::string path = dir.file("VARIABLE.DAT");
    gen::writeFile(path, gen::Bytes(good.begin(), good.begin() + 200 * 512 + 100));
    Engine engine;
    auto db = engine.open(path, false, false, "btrieve");
    EXPECT_NE(db->readOnlyReason().find("damaged"), std::string::npos) << db->readOnlyReason();
    auto rows = db->openRows("VARIABLE");
    // Records whose pages are gone end the scan with an error naming the file.
    try {
        auto all = readAll(*rows);
        EXPECT_LT(all.size(), 1024u);
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DatabaseDamaged);
        EXPECT_NE(e.text().find("VARIABLE.DAT"), std::string::npos);
    }
}

// The error number of reading the data file whole, and its text.
std::pair<int, std::string> errorOf(const std::string& path)
{
    try {
        Engine engine;
        readFile(engine, path);
        return {0, {}};
    } catch (const Error& e) {
        return {e.number(), e.text()};
    }
}

void expectDamaged(const std::string& path, const std::string& words)
{
    auto [number, text] = errorOf(path);
    EXPECT_EQ(number, static_cast<int>(ErrorCode::DatabaseDamaged)) << text;
    EXPECT_NE(text.find(words), std::string::npos) << text;
}

TEST(BtrieveDamage, PointersPastTheEndLoopsAndLengthsThatDisagree)
{
    TempDir dir;
    gen::FileShape shape;
    shape.recordLength = 12;
    shape.layout = gen::Layout::Variable;
    shape.keys = {{0, 2, 0x0100, 1}};
    std::vector<gen::Bytes> rs;
    for (int i = 0; i < 5; ++i) {
        gen::Bytes r(12 + 300, static_cast<std::uint8_t>('a' + i));
        rs.push_back(r);
    }
    const gen::Bytes good = gen::buildFile(shape, rs);
    const std::string path = dir.file("D.DAT");

    // The first record's variable part on a page past the end of the file.
    gen::Bytes past = good;
    past[512 + 6 + 12] = 0x7F;
    gen::writeFile(path, past);
    expectDamaged(path, "past the end of the file");

    // A fragment whose link leads back to itself.
    gen::Bytes loop = good;
    const std::size_t varPage = 2 * 512;
    const std::size_t fragmentAt = loop[varPage + 510] | (loop[varPage + 511] & 0x7F) << 8;
    loop[varPage + 511] |= 0x80;                                   // chained
    std::copy(loop.begin() + 512 + 6 + 12, loop.begin() + 512 + 6 + 16, loop.begin() + static_cast<std::ptrdiff_t>(varPage + fragmentAt));
    gen::writeFile(path, loop);
    expectDamaged(path, "does not end");

    // A record length longer than the slot the FCR gives it.
    gen::Bytes length = good;
    gen::put16(length.data() + 0x16, 400);
    gen::writeFile(path, length);
    expectDamaged(path, "record length 400");

    // A slot too short for the link of the free-record chain.
    gen::Bytes tiny = good;
    gen::put16(tiny.data() + 0x16, 1), gen::put16(tiny.data() + 0x18, 2);
    tiny[0x38] = 0, gen::put16(tiny.data() + 0x106, 0);
    gen::writeFile(path, tiny);
    expectDamaged(path, "slot length 2");

    // A 6.x allocation table pointing past the end of the file.
    shape.version = 6;
    shape.layout = gen::Layout::Fixed;
    gen::Bytes six = gen::buildFile(shape, rs);
    six[3 * 512 + 8] = 0x40;  // high byte of logical page 1's physical page, in the current table
    gen::writeFile(path, six);
    expectDamaged(path, "past the end of the file");
}

} // namespace
