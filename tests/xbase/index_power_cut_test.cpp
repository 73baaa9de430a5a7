// Power cuts at every write of .mdx and .ntx flushes, in the three ways the
// power-cut disk knows: afterwards the file passes its open check and every
// tag holds exactly the entries of one of its flushed states, never a mix.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "index_test_support.h"
#include "power_cut.h"
#include "xbase_test_support.h"

using namespace xbase_test;
using power_loss::PowerCut;
using power_loss::PowerCutHappened;

namespace {

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

struct Format {
    const char* file;
    int tags;
    std::function<void(const std::string&, const std::vector<ix::TagContent>&)> write;
    std::function<std::unique_ptr<ix::IndexFile>(const std::string&, bool)> open;
};

Entries entriesOf(ix::IndexTag& tag)
{
    Entries out;
    for (const auto& e : scanAll(tag)) out.emplace_back(e.key.text, e.record);
    return out;
}

ix::Key keyFor(std::uint32_t record) { return charKey("K" + std::to_string(record * 7919 % 1000), 8); }

// Three flushes: keys added (splits), most erased (freed blocks), keys added
// again (blocks taken from the free list).
void changeAndFlush(ix::IndexFile& file)
{
    for (std::uint32_t r = 2001; r <= 2400; ++r)
        for (auto* t : file.tags()) t->insert(keyFor(r), r);
    file.flush();
    for (std::uint32_t r = 1; r <= 1500; ++r)
        for (auto* t : file.tags()) t->erase(keyFor(r), r);
    file.flush();
    for (std::uint32_t r = 2401; r <= 2800; ++r)
        for (auto* t : file.tags()) t->insert(keyFor(r), r);
    file.flush();
}

void runCuts(const Format& format)
{
    TempDir dir;
    std::string path = (dir.path() / format.file).string();
    std::vector<ix::TagContent> tags;
    for (int t = 0; t < format.tags; ++t) {
        ix::TagContent c;
        c.info.name = "TAG" + std::to_string(t);
        c.info.expression = "NAME";
        c.info.keyLength = 8;
        c.info.descending = t == 1;
        for (std::uint32_t r = 1; r <= 2000; ++r) c.entries.push_back({keyFor(r), r});
        tags.push_back(c);
    }
    format.write(path, tags);
    auto baseline = readBytes(path);

    // The states each flush leaves, from a run without a cut.
    std::vector<std::vector<Entries>> states(size_t(format.tags));
    long total = 0;
    {
        PowerCut counter(-1, PowerCut::Mode::Drop, 1);
        auto file = format.open(path, true);
        for (int t = 0; t < format.tags; ++t) states[size_t(t)].push_back(entriesOf(*file->tags()[size_t(t)]));
        for (std::uint32_t r = 2001; r <= 2400; ++r)
            for (auto* t : file->tags()) t->insert(keyFor(r), r);
        file->flush();
        for (int t = 0; t < format.tags; ++t) states[size_t(t)].push_back(entriesOf(*file->tags()[size_t(t)]));
        for (std::uint32_t r = 1; r <= 1500; ++r)
            for (auto* t : file->tags()) t->erase(keyFor(r), r);
        file->flush();
        for (int t = 0; t < format.tags; ++t) states[size_t(t)].push_back(entriesOf(*file->tags()[size_t(t)]));
        for (std::uint32_t r = 2401; r <= 2800; ++r)
            for (auto* t : file->tags()) t->insert(keyFor(r), r);
        file->flush();
        for (int t = 0; t < format.tags; ++t) states[size_t(t)].push_back(entriesOf(*file->tags()[size_t(t)]));
        file.reset();  // closing writes the last freed blocks into the free list
        total = counter.writes();
    }
    ASSERT_GT(total, 10);

    const PowerCut::Mode modes[] = {PowerCut::Mode::Drop, PowerCut::Mode::Tear, PowerCut::Mode::Reorder};
    for (auto mode : modes) {
        for (long cutAt = 0; cutAt < total; cutAt += power_loss::cutStride) {
            writeBytes(path, baseline);
            {
                PowerCut power(cutAt, mode, unsigned(cutAt));
                try {
                    auto file = format.open(path, true);
                    changeAndFlush(*file);
                } catch (const PowerCutHappened&) {
                }
                power.settle();
            }
            auto file = format.open(path, false);
            ASSERT_EQ(file->check(2800), "") << "cut at write " << cutAt << " of " << total;
            for (int t = 0; t < format.tags; ++t) {
                Entries got = entriesOf(*file->tags()[size_t(t)]);
                const auto& known = states[size_t(t)];
                ASSERT_NE(std::find(known.begin(), known.end(), got), known.end())
                    << "tag " << t << " after a cut at write " << cutAt << " of " << total << " holds "
                    << got.size() << " entries, no flushed state";
            }
        }
    }
}

} // namespace

TEST(IndexPowerCut, MdxLeavesOneFlushedStatePerTag)
{
    runCuts({"T.MDX", 2,
             [](const std::string& p, const std::vector<ix::TagContent>& t) { ix::writeMdx(p, t, {"t", 1024}); },
             ix::openMdx});
}

TEST(IndexPowerCut, NtxLeavesOneFlushedState)
{
    runCuts({"T.NTX", 1, [](const std::string& p, const std::vector<ix::TagContent>& t) { ix::writeNtx(p, t[0]); },
             ix::openNtx});
}
