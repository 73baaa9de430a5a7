// The check of property blocks that keeps mdbtools' parser from going round
// for ever: lengths of 0 and lengths past the end are found, sound lists
// (and values that are no property list) pass.
#include <gtest/gtest.h>

#include <vector>

#include "engine/jet/reader/property_blocks.h"

using orvane::engine::jet::propertyBlocksEnd;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, unsigned v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); }
void put32(Bytes& b, unsigned v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

// "MR2", a names block with one name, a values block with one entry whose
// own length is `entryLength`.
Bytes list(unsigned entryLength, unsigned namesLength = 0)
{
    Bytes b{'M', 'R', '2', 0};
    Bytes names;
    put16(names, 4);
    names.insert(names.end(), {'T', 0, 'x', 0});
    put32(b, namesLength ? namesLength : 6 + static_cast<unsigned>(names.size()));
    put16(b, 0x80);
    b.insert(b.end(), names.begin(), names.end());
    Bytes values;
    put32(values, 0);  // the block's own length (mdbtools skips it)
    put16(values, 0);  // no name
    put16(values, entryLength);
    values.push_back(0);
    values.push_back(1);  // data type Boolean
    put16(values, 0);     // property 0
    put16(values, 1);     // one byte of data
    values.push_back(1);
    put32(b, 6 + static_cast<unsigned>(values.size()));
    put16(b, 0x00);
    b.insert(b.end(), values.begin(), values.end());
    return b;
}

} // namespace

TEST(JetPropertyBlocks, LoopsAndOverrunsAreFoundSoundListsPass)
{
    struct Case {
        const char* what;
        Bytes bytes;
        bool ends;
    } cases[] = {
        {"a sound list", list(9), true},
        {"an entry of length 0", list(0), false},
        {"a block of length 0", [] { Bytes b = list(9); b[4] = b[5] = b[6] = b[7] = 0; return b; }(), false},
        {"a block past the end", list(9, 500), false},
        {"cut inside a block header", [] { Bytes b = list(9); b.resize(6); return b; }(), false},
        {"not a property list", Bytes{'a', 'b', 'c', 'd', 0, 0}, true},
        {"empty", Bytes{}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(propertyBlocksEnd(c.bytes.data(), c.bytes.size()), c.ends) << c.what;
}
