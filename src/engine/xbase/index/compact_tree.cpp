// A tag of a FoxPro index file as a B-tree: see compact_tree.h.
#include "engine/xbase/index/compact_tree.h"

#include <set>

#include "engine/error.h"
#include "engine/xbase/index/compact_key.h"

namespace orvane::engine::xbase::index {
namespace {

constexpr int maxDepth = 32;

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + path + " is damaged: " + what);
}

int compareStored(const std::string& a, std::uint32_t ar, const std::string& b, std::uint32_t br)
{
    int c = a.compare(b);
    if (c != 0) return c < 0 ? -1 : 1;
    return ar < br ? -1 : ar > br ? 1 : 0;
}

} // namespace

FoxTree::FoxTree(FoxPages& pages, TagInfo info, std::uint32_t root, bool compact, std::function<void()> rootMoved)
    : pages_(pages), info_(std::move(info)), codec_(compact, info_.keyLength, foxPadByte(info_.type)), root_(root),
      rootMoved_(std::move(rootMoved))
{
}

void FoxTree::setKeyType(KeyType type)
{
    typeSet_ = true;
    if (type == info_.type) return;
    // The pad byte of leaf keys depends on the type: nodes read so far are read again.
    if (pages_.pending())
        throw Error(ErrorCode::Internal, "The key type of a tag of " + pages_.path() + " changed with changes unwritten");
    info_.type = type;
    codec_ = FoxNodeCodec(codec_.compact(), info_.keyLength, foxPadByte(type));
    pages_.forget();
}

std::uint32_t FoxTree::recordOf(FoxNode& node, std::size_t i, int depth)
{
    FoxEntry& e = node.entries[i];
    if (e.record != foxRecordUnknown || node.leaf()) return e.record;
    // Interior entries of plain nodes keep no record number: that of the child's highest entry.
    if (depth > maxDepth) damaged(pages_.path(), "its tree is deeper than any index");
    FoxNode& child = at(e.child);
    if (child.entries.empty()) damaged(pages_.path(), "a node has an empty child");
    e.record = recordOf(child, child.entries.size() - 1, depth + 1);
    return e.record;
}

int FoxTree::compare(FoxNode& node, std::size_t i, const std::string& key, std::uint32_t record)
{
    int c = node.entries[i].key.compare(key);
    if (c != 0) return c < 0 ? -1 : 1;
    std::uint32_t r = recordOf(node, i);
    return r < record ? -1 : r > record ? 1 : 0;
}

// The path to the first entry at or after (key, record); its leaf index
// may be one past the leaf's end when every entry is before it.
FoxTree::Path FoxTree::seek(const std::string& key, std::uint32_t record)
{
    Path path;
    std::uint32_t offset = root_;
    for (int depth = 0;; ++depth) {
        if (depth > maxDepth) damaged(pages_.path(), "its tree is deeper than any index");
        for (const auto& s : path)
            if (s.offset == offset) damaged(pages_.path(), "a node leads back to itself");
        FoxNode& node = at(offset);
        std::size_t lo = 0, hi = node.entries.size();
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (compare(node, mid, key, record) < 0) lo = mid + 1;
            else hi = mid;
        }
        if (node.leaf()) {
            path.push_back({offset, lo});
            return path;
        }
        if (node.entries.empty()) damaged(pages_.path(), "an interior node holds no keys");
        if (lo == node.entries.size()) lo = node.entries.size() - 1;
        path.push_back({offset, lo});
        offset = node.entries[lo].child;
    }
}

// The path to the first (or last) entry.
FoxTree::Path FoxTree::edge(bool last)
{
    Path path;
    std::uint32_t offset = root_;
    for (int depth = 0;; ++depth) {
        if (depth > maxDepth) damaged(pages_.path(), "its tree is deeper than any index");
        FoxNode& node = at(offset);
        std::size_t i = last && !node.entries.empty() ? node.entries.size() - 1 : 0;
        path.push_back({offset, i});
        if (node.leaf()) return path;
        if (node.entries.empty()) damaged(pages_.path(), "an interior node holds no keys");
        offset = node.entries[i].child;
    }
}

// Moves an out-of-range leaf index on to the next entry in the direction;
// false at the end. (Backwards, index SIZE_MAX stands for "before the first".)
bool FoxTree::settle(Path& path, bool forward)
{
    for (int guard = 0; guard < 1 << 30; ++guard) {
        FoxNode& leaf = at(path.back().offset);
        if (path.back().index < leaf.entries.size()) return true;
        // Climb to the nearest level that has a further child.
        std::size_t level = path.size() - 1;
        while (level > 0) {
            --level;
            FoxNode& node = at(path[level].offset);
            std::size_t& i = path[level].index;
            if (forward ? i + 1 < node.entries.size() : i > 0) {
                i = forward ? i + 1 : i - 1;
                break;
            }
            if (level == 0) return false;
        }
        if (path.size() == 1) return false;
        path.resize(level + 1);
        // And down its first (or last) branch.
        for (int depth = 0;; ++depth) {
            if (depth > maxDepth) damaged(pages_.path(), "its tree is deeper than any index");
            FoxNode& node = at(path.back().offset);
            std::uint32_t child = node.entries[path.back().index].child;
            for (const auto& s : path)
                if (s.offset == child) damaged(pages_.path(), "a node leads back to itself");
            FoxNode& next = at(child);
            std::size_t i = forward || next.entries.empty() ? (forward ? 0 : SIZE_MAX) : next.entries.size() - 1;
            path.push_back({child, i});
            if (path.size() > maxDepth) damaged(pages_.path(), "its tree is deeper than any index");
            if (next.leaf()) {
                // A sound tree reaches each leaf once; more means shared or looping nodes.
                if (leavesLeft_-- == 0) damaged(pages_.path(), "its nodes reach a leaf more than once");
                break;
            }
            if (next.entries.empty()) damaged(pages_.path(), "an interior node holds no keys");
        }
    }
    damaged(pages_.path(), "its nodes do not end");
}

bool FoxTree::step(Path& path, bool forward)
{
    std::size_t& i = path.back().index;
    i = forward ? i + 1 : (i == 0 ? SIZE_MAX : i - 1);
    return settle(path, forward);
}

void FoxTree::walk(bool forward, const std::string* from, std::uint32_t fromRecord,
                   const std::function<bool(const FoxEntry&)>& visit)
{
    Path path;
    if (from) {
        path = seek(*from, fromRecord);
        if (!forward) {
            // The last entry before (from, fromRecord).
            std::size_t& i = path.back().index;
            i = i == 0 ? SIZE_MAX : i - 1;
        }
    } else {
        path = edge(!forward);
        if (!forward && at(path.back().offset).entries.empty()) path.back().index = SIZE_MAX;
    }
    std::set<std::uint32_t> leaves;
    leavesLeft_ = pages_.end() / foxNodeBytes + 1;
    std::uint32_t lastLeaf = foxNoNode;
    for (bool more = settle(path, forward); more; more = step(path, forward)) {
        if (path.back().offset != lastLeaf) {
            pages_.trim();
            lastLeaf = path.back().offset;
            if (!leaves.insert(lastLeaf).second) damaged(pages_.path(), "a leaf is reached twice");
        }
        FoxNode& leaf = at(path.back().offset);
        if (!visit(leaf.entries[path.back().index])) return;
    }
}

void FoxTree::scanStored(const std::function<bool(const FoxEntry&)>& visit) { walk(true, nullptr, 0, visit); }

void FoxTree::scan(const std::function<bool(const KeyEntry&)>& visit)
{
    beforeUse();
    walk(!info_.descending, nullptr, 0, [&](const FoxEntry& e) {
        return visit(KeyEntry{decodeFoxKey(e.key, info_.type), e.record});
    });
}

void FoxTree::range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit)
{
    beforeUse();
    std::string lo = low ? encodeFoxKey(*low, info_.type, info_.keyLength) : std::string();
    std::string hi = high ? encodeFoxKey(*high, info_.type, info_.keyLength) : std::string();
    auto emit = [&](const FoxEntry& e) { return visit(KeyEntry{decodeFoxKey(e.key, info_.type), e.record}); };
    if (!info_.descending) {
        walk(true, low ? &lo : nullptr, 0, [&](const FoxEntry& e) {
            if (high && e.key.compare(hi) > 0) return false;
            return emit(e);
        });
    } else {
        // A descending tag is read from its highest key down.
        walk(false, high ? &hi : nullptr, foxRecordUnknown, [&](const FoxEntry& e) {
            if (high && e.key.compare(hi) > 0) return true;
            if (low && e.key.compare(lo) < 0) return false;
            return emit(e);
        });
    }
}

bool FoxTree::contains(const Key& key)
{
    beforeUse();
    std::string k = encodeFoxKey(key, info_.type, info_.keyLength);
    bool found = false;
    walk(true, &k, 0, [&](const FoxEntry& e) {
        found = e.key == k;
        return false;
    });
    return found;
}

FoxEntry FoxTree::highest(FoxNode& node)
{
    FoxEntry e;
    e.key = node.entries.back().key;
    e.record = recordOf(node, node.entries.size() - 1);
    e.child = node.offset;
    return e;
}

// Sets the interior keys along `path` above `level` to the highest entries below them.
void FoxTree::refresh(const Path& path, std::size_t level)
{
    for (std::size_t l = level; l > 0; --l) {
        FoxNode& child = at(path[l].offset);
        if (child.entries.empty()) return;
        FoxNode& parent = at(path[l - 1].offset);
        FoxEntry& e = parent.entries[path[l - 1].index];
        FoxEntry high = highest(child);
        if (e.key == high.key && e.record == high.record) return;
        e.key = high.key;
        e.record = high.record;
        pages_.changed(parent);
    }
}

void FoxTree::split(Path& path, std::size_t level)
{
    const std::uint32_t offset = path[level].offset;
    const std::uint16_t kind = at(offset).attributes & static_cast<std::uint16_t>(~foxRoot);
    FoxNode& fresh = pages_.create(codec_, kind);
    const std::uint32_t freshAt = fresh.offset;
    FoxNode& node = at(offset);
    FoxNode& right = at(freshAt);
    // Half the entries each, moved until both halves fit (leaf keys vary in size).
    std::size_t mid = node.entries.size() / 2;
    auto fitsSplit = [&](std::size_t m, bool leftSide) {
        FoxNode probe;
        probe.attributes = kind;
        if (leftSide) probe.entries.assign(node.entries.begin(), node.entries.begin() + static_cast<std::ptrdiff_t>(m));
        else probe.entries.assign(node.entries.begin() + static_cast<std::ptrdiff_t>(m), node.entries.end());
        return codec_.fits(probe);
    };
    while (mid > 1 && !fitsSplit(mid, true)) --mid;
    while (mid + 1 < node.entries.size() && !fitsSplit(mid, false)) ++mid;
    right.entries.assign(std::make_move_iterator(node.entries.begin() + static_cast<std::ptrdiff_t>(mid)),
                         std::make_move_iterator(node.entries.end()));
    node.entries.resize(mid);
    node.packedKnown = false;
    right.left = offset;
    right.right = node.right;
    if (node.right != foxNoNode && node.right != 0) {
        FoxNode& after = at(node.right);
        after.left = freshAt;
        pages_.changed(after);
    }
    node.right = freshAt;
    pages_.changed(node);
    pages_.changed(right);
    if (level == 0) {
        FoxNode& top = pages_.create(codec_, foxRoot);
        FoxNode& oldRoot = at(offset);
        oldRoot.attributes = kind;
        top.entries.push_back(highest(oldRoot));
        top.entries.push_back(highest(at(freshAt)));
        root_ = top.offset;
        rootMoved_();
        return;
    }
    FoxNode& parent = at(path[level - 1].offset);
    const std::size_t i = path[level - 1].index;
    parent.entries[i] = highest(at(offset));
    parent.entries.insert(parent.entries.begin() + static_cast<std::ptrdiff_t>(i + 1), highest(at(freshAt)));
    pages_.changed(parent);
    if (!codec_.fits(parent)) split(path, level - 1);
}

bool FoxTree::insertStored(const std::string& key, std::uint32_t record)
{
    if (!pages_.writable()) throw Error(ErrorCode::ReadOnly, "The index file " + pages_.path() + " is open read-only");
    if (key.size() != static_cast<std::size_t>(info_.keyLength))
        throw Error(ErrorCode::InvalidArgument, "A key for the tag " + info_.name + " has the wrong length");
    Path path = seek(key, record);
    FoxNode& leaf = at(path.back().offset);
    std::size_t i = path.back().index;
    if (i < leaf.entries.size() && leaf.entries[i].key == key && leaf.entries[i].record == record) return false;
    FoxEntry e;
    e.key = key;
    e.record = record;
    leaf.entries.insert(leaf.entries.begin() + static_cast<std::ptrdiff_t>(i), std::move(e));
    pages_.changed(leaf);
    refresh(path, path.size() - 1);
    if (!codec_.fitsAfterInsert(at(path.back().offset), i)) split(path, path.size() - 1);
    return true;
}

void FoxTree::insert(const Key& key, std::uint32_t record)
{
    beforeUse();
    std::string k = encodeFoxKey(key, info_.type, info_.keyLength);
    // A unique tag keeps one entry per key, that of the first record given it.
    if (info_.unique && contains(key)) return;
    insertStored(k, record);
}

void FoxTree::shrinkRoot()
{
    for (int depth = 0; depth < maxDepth; ++depth) {
        FoxNode& top = at(root_);
        if (top.leaf() || top.entries.size() != 1) break;
        const std::uint32_t child = top.entries[0].child;
        pages_.release(root_);
        FoxNode& next = at(child);
        next.attributes |= foxRoot;
        next.left = next.right = foxNoNode;
        pages_.changed(next);
        root_ = child;
        rootMoved_();
    }
}

bool FoxTree::eraseStored(const std::string& key, std::uint32_t record)
{
    if (!pages_.writable()) throw Error(ErrorCode::ReadOnly, "The index file " + pages_.path() + " is open read-only");
    Path path = seek(key, record);
    {
        FoxNode& leaf = at(path.back().offset);
        std::size_t i = path.back().index;
        if (i >= leaf.entries.size() || leaf.entries[i].key != key || leaf.entries[i].record != record) return false;
        leaf.entries.erase(leaf.entries.begin() + static_cast<std::ptrdiff_t>(i));
        leaf.packedKnown = false;
        pages_.changed(leaf);
    }
    // Emptied nodes leave the tree and go to the free list.
    std::size_t level = path.size() - 1;
    while (level > 0 && at(path[level].offset).entries.empty()) {
        FoxNode& gone = at(path[level].offset);
        const std::uint32_t left = gone.left, right = gone.right;
        if (left != foxNoNode && left != 0) {
            FoxNode& l = at(left);
            l.right = right;
            pages_.changed(l);
        }
        if (right != foxNoNode && right != 0) {
            FoxNode& r = at(right);
            r.left = left;
            pages_.changed(r);
        }
        pages_.release(path[level].offset);
        --level;
        FoxNode& parent = at(path[level].offset);
        parent.entries.erase(parent.entries.begin() + static_cast<std::ptrdiff_t>(path[level].index));
        pages_.changed(parent);
    }
    if (level == 0 && at(root_).entries.empty() && !at(root_).leaf()) {
        FoxNode& top = at(root_);
        top.attributes = foxRoot | foxLeaf;
        pages_.changed(top);
    }
    refresh(path, level);
    shrinkRoot();
    return true;
}

bool FoxTree::erase(const Key& key, std::uint32_t record)
{
    beforeUse();
    return eraseStored(encodeFoxKey(key, info_.type, info_.keyLength), record);
}

std::string FoxTree::checkNode(std::uint32_t offset, int depth, CheckState& state, FoxEntry& high)
{
    if (depth > maxDepth) return "its tree is deeper than any index";
    FoxNode& node = at(offset);
    if (node.leaf()) {
        state.leaves.push_back(offset);
        for (const auto& e : node.entries) {
            if (e.record == 0 || e.record > state.maxRecord)
                return "a key points at record " + std::to_string(e.record) + " of " + std::to_string(state.maxRecord);
            if (state.previous &&
                compareStored(state.previous->key, state.previous->record, e.key, e.record) > 0)
                return "its keys are out of order in the node at offset " + std::to_string(offset);
            if (!state.records.empty()) {
                if (state.records[e.record]) return "record " + std::to_string(e.record) + " has two keys";
                state.records[e.record] = true;
            }
            ++state.entries;
            state.previous = &e;
        }
        if (!node.entries.empty()) high = node.entries.back();
        return {};
    }
    if (node.entries.empty()) return "an interior node holds no keys";
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
        FoxEntry below;
        std::string why = checkNode(node.entries[i].child, depth + 1, state, below);
        if (!why.empty()) return why;
        FoxNode& again = at(offset);
        const FoxEntry& e = again.entries[i];
        bool keyed = e.key == below.key && (!codec_.interiorRecords() || e.record == below.record);
        if (!keyed) return "an interior key differs from its child's highest at offset " + std::to_string(offset);
        high = below;
    }
    return {};
}

std::string FoxTree::check(std::uint32_t maxRecord, bool everyRecord)
{
    std::string why = checkWith(maxRecord, everyRecord);
    if (why.empty() || typeSet_ || info_.type != KeyType::Character || pages_.pending()) return why;
    // Not told the key type yet: the keys may be numbers or dates, whose
    // leaves leave off zero bytes rather than blanks.
    const KeyType was = info_.type;
    setKeyType(KeyType::Numeric);
    std::string asNumbers = checkWith(maxRecord, everyRecord);
    setKeyType(was);
    typeSet_ = false;
    return asNumbers.empty() ? asNumbers : why;
}

std::string FoxTree::checkWith(std::uint32_t maxRecord, bool everyRecord)
{
    try {
        CheckState state;
        state.maxRecord = maxRecord;
        // Each record is counted where the table's records are few enough to mark.
        if (info_.keyLength > 0 && maxRecord < (1u << 28)) state.records.assign(static_cast<std::size_t>(maxRecord) + 1, false);
        FoxEntry high;
        std::set<std::uint32_t> seen;
        std::string why = checkNode(root_, 0, state, high);
        if (why.empty() && everyRecord && state.entries != maxRecord)
            why = "it holds " + std::to_string(state.entries) + " keys for " + std::to_string(maxRecord) + " records";
        const auto& leaves = state.leaves;
        if (why.empty()) {
            for (std::size_t i = 0; i < leaves.size() && why.empty(); ++i) {
                if (!seen.insert(leaves[i]).second) why = "a leaf is reached twice";
                FoxNode& leaf = at(leaves[i]);
                std::uint32_t expectRight = i + 1 < leaves.size() ? leaves[i + 1] : foxNoNode;
                std::uint32_t expectLeft = i > 0 ? leaves[i - 1] : foxNoNode;
                if (why.empty() && (leaf.right != expectRight || leaf.left != expectLeft))
                    why = "the leaf chain does not match the tree at offset " + std::to_string(leaves[i]);
            }
        }
        if (!pages_.pending()) pages_.forget();
        return why.empty() ? why : "tag " + info_.name + ": " + why;
    } catch (const Error& e) {
        return "tag " + info_.name + ": " + e.what();
    }
}

} // namespace orvane::engine::xbase::index
