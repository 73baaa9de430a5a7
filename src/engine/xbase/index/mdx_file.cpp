// dBase IV .mdx production index files: every tag read and kept current
// (layout in mdx_layout.h, key encodings in mdx_key_codec.h; new files in
// mdx_write.cpp).
//
// Changes stay in memory until flush(), which writes copies: every node
// changed since the last flush goes to a fresh block (a free one or one
// past the end), the parents up to the root with it, and only then does the
// tag header take the new root. A crash before that leaves the old tree
// whole; after it, the new one. The blocks the old tree used are listed
// free by the next flush (or when the file is closed), so a crash only ever
// leaves unused blocks behind, never a listed block in use.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/mdx_key_codec.h"
#include "engine/xbase/index/mdx_layout.h"
#include "engine/xbase/index/mdx_node.h"
#include "engine/xbase/index/tree_file_io.h"
#include "engine/xbase/index/tree_free_list.h"

namespace orvane::engine::xbase::index {
namespace {

using namespace mdx;

constexpr std::uint32_t firstNewNode = 0x80000000u;  // ids of nodes not on disk yet
constexpr int maxDepth = 48;
constexpr size_t cleanNodesKept = 4096;

KeyType keyTypeOf(unsigned char c)
{
    switch (c) {
    case 'N': case 'F': return KeyType::Numeric;
    case 'D': return KeyType::Date;
    case 'L': return KeyType::Logical;
    default: return KeyType::Character;
    }
}

class MdxFile;

class MdxTag final : public IndexTag {
public:
    MdxTag(MdxFile& file, TagInfo info, std::uint32_t headerPage, Bytes header, TagLayout layout)
        : file_(file), info_(std::move(info)), headerPage_(headerPage), header_(std::move(header)), layout_(layout)
    {
        root_ = get32(header_.data());
        tagPages_ = get32(header_.data() + 4);
    }

    const TagInfo& info() const override { return info_; }
    void scan(const std::function<bool(const KeyEntry&)>& visit) override
    {
        resetBudget();
        walk(root_, nullptr, nullptr, visit, 0);
    }
    void range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit) override;
    bool contains(const Key& key) override;
    void insert(const Key& key, std::uint32_t record) override;
    bool erase(const Key& key, std::uint32_t record) override;

    bool changed() const { return changed_; }
    // Gives every changed node a fresh block; appends the blocks to write.
    void placeChanges(std::vector<std::pair<std::uint32_t, Bytes>>& writes);
    // The tag header's changing part (its first bytes), after placeChanges.
    Bytes headerUpdate();
    void settle();  // after a flush: the changes are on disk
    std::string checkTree(std::uint32_t pageLimit, std::uint32_t recordCount);
    std::uint32_t headerPage() const { return headerPage_; }

private:
    struct Split {
        bool happened = false;
        std::string leftMax;
        std::uint32_t leftId = 0;
    };
    struct Erased {
        bool found = false;
        bool empty = false;
        bool maxChanged = false;
        std::string newMax;
    };

    std::string encode(const Key& key) const { return encodeKey(key, info_.type, layout_.keyLength); }
    int order(std::string_view a, std::string_view b) const
    {
        int c = compareStored(a, b, info_.type);
        return info_.descending ? -c : c;
    }
    Node& node(std::uint32_t id);
    std::uint32_t newNode(bool leaf);
    void dropNode(std::uint32_t id);
    std::uint32_t lastRecord(std::uint32_t id);
    size_t childFor(Node& n, const std::string& key, std::uint32_t record);
    size_t leafPosition(const Node& n, const std::string& key, std::uint32_t record) const;
    bool walk(std::uint32_t id, const std::string* from, const std::string* to,
              const std::function<bool(const KeyEntry&)>& visit, int depth);
    Split insertInto(std::uint32_t id, const std::string& key, std::uint32_t record, int depth = 0);
    Split splitNode(Node& n);
    Erased eraseFrom(std::uint32_t id, const std::string& key, std::uint32_t record, int depth = 0);
    std::uint32_t place(std::uint32_t id, std::vector<std::pair<std::uint32_t, Bytes>>& writes);
    std::uint32_t edgeLeaf(bool last);
    void requireWritable();
    void resetBudget();
    void deepen(int depth) const;

    MdxFile& file_;
    size_t budget_ = 0;  // nodes a walk may still visit: a damaged tree may share them
    TagInfo info_;
    std::uint32_t headerPage_;
    Bytes header_;
    TagLayout layout_;
    std::uint32_t root_ = 0;
    std::uint32_t tagPages_ = 0;
    std::uint32_t nextId_ = firstNewNode;
    bool changed_ = false;
    std::unordered_map<std::uint32_t, std::unique_ptr<Node>> nodes_;
};

class MdxFile final : public IndexFile {
public:
    MdxFile(std::string path, bool writable);
    ~MdxFile() override;
    void keepFreedUnlisted() override { listFreedOnClose_ = false; }
    IndexFormat format() const override { return IndexFormat::Mdx; }
    const std::string& path() const override { return path_; }
    std::vector<IndexTag*> tags() override
    {
        std::vector<IndexTag*> out;
        for (auto& t : tags_) out.push_back(t.get());
        return out;
    }
    std::string check(std::uint32_t recordCount) override;
    void flush() override;

    bool writable() const { return writable_; }
    std::uint32_t blockBytes() const { return blockBytes_; }
    std::uint32_t pageLimit() const { return pageCount_; }
    Bytes readNode(std::uint32_t page);
    std::uint32_t allocate();
    void release(std::uint32_t page) { free_.release(page); }

private:
    // The free list is read at the first change (or check), not at the open:
    // after many flushes it is long, and a Find opens the file again each time.
    void readFreeList();
    bool freeListRead_ = false;

    std::string path_;
    bool writable_;
    bool listFreedOnClose_ = true;
    files::FileHandle fd_;
    Bytes header_;
    std::uint32_t factor_ = 2, blockBytes_ = 1024, pageCount_ = 0;
    TreeFreeList free_{1024, pageBytes, 4};  // made again for the file's block size
    std::vector<std::unique_ptr<MdxTag>> tags_;
    std::string freeListProblem_;
};

// ---- the tag's tree ----

Node& MdxTag::node(std::uint32_t id)
{
    auto it = nodes_.find(id);
    if (it != nodes_.end()) return *it->second;
    if (id >= firstNewNode || id < headerPages || id >= file_.pageLimit())
        damagedIndex(file_.path(), "tag " + info_.name + " points to page " + std::to_string(id) + " outside the file");
    Bytes b = file_.readNode(id);
    auto n = std::make_unique<Node>(size_t(layout_.keyLength));
    n->page = id;
    std::uint32_t count = get32(b.data());
    size_t room = (file_.blockBytes() - 12) / size_t(layout_.itemLength);
    if (count > room) damagedIndex(file_.path(), "a node of tag " + info_.name + " claims " + std::to_string(count) + " keys");
    const unsigned char* after = b.data() + 8 + count * size_t(layout_.itemLength);
    n->leaf = get32(after) == 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* item = b.data() + 8 + i * size_t(layout_.itemLength);
        n->ptrs.push_back(get32(item));
        n->keys.push_back({reinterpret_cast<const char*>(item + 4), size_t(layout_.keyLength)});
    }
    if (!n->leaf) n->ptrs.push_back(get32(after));
    Node& ref = *n;
    nodes_[id] = std::move(n);
    return ref;
}

std::uint32_t MdxTag::newNode(bool leaf)
{
    std::uint32_t id = nextId_++;
    tagPages_ += file_.blockBytes() / pageBytes;
    auto n = std::make_unique<Node>(size_t(layout_.keyLength));
    n->leaf = leaf;
    n->dirty = true;
    nodes_[id] = std::move(n);
    return id;
}

void MdxTag::dropNode(std::uint32_t id)
{
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    if (it->second->page != 0) file_.release(it->second->page);
    tagPages_ -= file_.blockBytes() / pageBytes;
    nodes_.erase(it);
}

std::uint32_t MdxTag::lastRecord(std::uint32_t id)
{
    Node* n = &node(id);
    for (int depth = 0; !n->leaf; ++depth) {
        if (depth > maxDepth) damagedIndex(file_.path(), "tag " + info_.name + " has a loop in its tree");
        n = &node(n->ptrs.back());
    }
    return n->ptrs.empty() ? 0 : n->ptrs.back();
}

// The child that holds, or would hold, (key, record): keys equal to a
// child's highest key may go on into the next children, by record number.
size_t MdxTag::childFor(Node& n, const std::string& key, std::uint32_t record)
{
    size_t lo = 0, hi = n.keys.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (order(n.keys[mid], key) < 0) lo = mid + 1; else hi = mid;
    }
    while (lo < n.keys.size() && order(n.keys[lo], key) == 0 && record > lastRecord(n.ptrs[lo])) ++lo;
    return lo;
}

size_t MdxTag::leafPosition(const Node& n, const std::string& key, std::uint32_t record) const
{
    size_t lo = 0, hi = n.keys.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = order(n.keys[mid], key);
        if (c < 0 || (c == 0 && n.ptrs[mid] < record)) lo = mid + 1; else hi = mid;
    }
    return lo;
}

bool MdxTag::walk(std::uint32_t id, const std::string* from, const std::string* to,
                  const std::function<bool(const KeyEntry&)>& visit, int depth)
{
    deepen(depth);
    if (budget_-- == 0) damagedIndex(file_.path(), "tag " + info_.name + " reaches more nodes than the file holds");
    Node& n = node(id);
    size_t start = 0;
    if (from) {
        while (start < n.keys.size() && order(n.keys[start], *from) < 0) ++start;
    }
    if (n.leaf) {
        for (size_t i = start; i < n.keys.size(); ++i) {
            if (to && order(n.keys[i], *to) > 0) return false;
            if (!visit(KeyEntry{decodeKey(n.keys[i], info_.type), n.ptrs[i]})) return false;
        }
        return true;
    }
    for (size_t i = start; i < n.ptrs.size(); ++i) {
        // Copies: the visit may load nodes, never change them.
        std::uint32_t child = n.ptrs[i];
        if (!walk(child, i == start ? from : nullptr, to, visit, depth + 1)) return false;
    }
    return true;
}

void MdxTag::resetBudget() { budget_ = file_.pageLimit() + 1; }

void MdxTag::deepen(int depth) const
{
    if (depth > maxDepth) damagedIndex(file_.path(), "tag " + info_.name + " has a loop in its tree");
}

void MdxTag::range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit)
{
    StoredRange r;
    boundsInTreeOrder(r, low, high, info_.descending, [&](const Key& k) { return encode(k); });
    resetBudget();
    walk(root_, r.from, r.to, visit, 0);
}

bool MdxTag::contains(const Key& key) { return holdsKey(*this, key); }

void MdxTag::requireWritable()
{
    if (!file_.writable()) readOnlyIndex(file_.path());
}

MdxTag::Split MdxTag::splitNode(Node& n)
{
    // The first half moves to a new node on the left; `n` keeps the upper
    // half, so its highest key, which its parent holds, stays the same.
    Split s;
    s.happened = true;
    s.leftId = newNode(n.leaf);
    Node& left = *nodes_[s.leftId];
    size_t half = n.keys.size() / 2;
    if (n.leaf) {
        left.keys = n.keys.takeFront(half);
        left.ptrs.assign(n.ptrs.begin(), n.ptrs.begin() + long(half));
        n.ptrs.erase(n.ptrs.begin(), n.ptrs.begin() + long(half));
        s.leftMax = left.keys.back();
    } else {
        // Keys 0..half-1 and pointers 0..half go left; key `half`, the
        // highest under pointer `half`, goes up.
        left.keys = n.keys.takeFront(half);
        left.ptrs.assign(n.ptrs.begin(), n.ptrs.begin() + long(half) + 1);
        s.leftMax = n.keys[0];
        n.keys.eraseAt(0);
        n.ptrs.erase(n.ptrs.begin(), n.ptrs.begin() + long(half) + 1);
    }
    return s;
}

MdxTag::Split MdxTag::insertInto(std::uint32_t id, const std::string& key, std::uint32_t record, int depth)
{
    deepen(depth);
    Node& n = node(id);
    n.dirty = true;
    if (n.leaf) {
        size_t at = leafPosition(n, key, record);
        n.keys.insertAt(at, key);
        n.ptrs.insert(n.ptrs.begin() + long(at), record);
    } else {
        size_t i = childFor(n, key, record);
        Split below = insertInto(n.ptrs[i], key, record, depth + 1);
        if (below.happened) {
            n.keys.insertAt(i, below.leftMax);
            n.ptrs.insert(n.ptrs.begin() + long(i), below.leftId);
        }
    }
    if (int(n.keys.size()) > layout_.maxKeys) return splitNode(n);
    return {};
}

void MdxTag::insert(const Key& key, std::uint32_t record)
{
    requireWritable();
    if (info_.unique && contains(key))
        throw Error(ErrorCode::DuplicateValue, "The unique tag " + info_.name + " of " + file_.path() +
                                                   " already holds the key " + key.text);
    std::string stored = encode(key);
    Split top = insertInto(root_, stored, record);
    if (top.happened) {
        std::uint32_t id = newNode(false);
        Node& r = *nodes_[id];
        r.keys.push_back(top.leftMax);
        r.ptrs = {top.leftId, root_};
        root_ = id;
    }
    changed_ = true;
}

MdxTag::Erased MdxTag::eraseFrom(std::uint32_t id, const std::string& key, std::uint32_t record, int depth)
{
    deepen(depth);
    Node& n = node(id);
    Erased out;
    if (n.leaf) {
        size_t at = leafPosition(n, key, record);
        if (at >= n.keys.size() || order(n.keys[at], key) != 0 || n.ptrs[at] != record) return out;
        bool wasLast = at + 1 == n.keys.size();
        n.keys.eraseAt(at);
        n.ptrs.erase(n.ptrs.begin() + long(at));
        n.dirty = true;
        out.found = true;
        out.empty = n.keys.empty();
        if (wasLast && !out.empty) {
            out.maxChanged = true;
            out.newMax = n.keys.back();
        }
        return out;
    }
    size_t i = childFor(n, key, record);
    std::uint32_t child = n.ptrs[i];
    Erased below = eraseFrom(child, key, record, depth + 1);
    if (!below.found) return out;
    n.dirty = true;
    out.found = true;
    size_t lastChild = n.ptrs.size() - 1;
    if (below.empty) {
        dropNode(child);
        n.ptrs.erase(n.ptrs.begin() + long(i));
        if (i < lastChild) {
            n.keys.eraseAt(i);
        } else if (!n.keys.empty()) {
            // The child before becomes the last: its highest key is now ours.
            out.maxChanged = true;
            out.newMax = n.keys.back();
            n.keys.pop_back();
        }
        out.empty = n.ptrs.empty();
    } else if (below.maxChanged) {
        if (i < lastChild) {
            n.keys.set(i, below.newMax);
        } else {
            out.maxChanged = true;
            out.newMax = below.newMax;
        }
    }
    return out;
}

bool MdxTag::erase(const Key& key, std::uint32_t record)
{
    requireWritable();
    Erased e = eraseFrom(root_, encode(key), record);
    if (!e.found) return false;
    changed_ = true;
    Node& r = node(root_);
    if (e.empty) {  // the last entry went: the root is an empty leaf again
        r.leaf = true;
        r.keys.clear();
        r.ptrs.clear();
        r.dirty = true;
    }
    while (!node(root_).leaf && node(root_).ptrs.size() == 1) {
        std::uint32_t only = node(root_).ptrs[0];
        dropNode(root_);
        root_ = only;
        node(root_).dirty = true;
    }
    return true;
}

std::uint32_t MdxTag::place(std::uint32_t id, std::vector<std::pair<std::uint32_t, Bytes>>& writes)
{
    auto it = nodes_.find(id);
    if (it == nodes_.end() || !it->second->dirty) return id;
    Node& n = *it->second;
    if (n.ptrs.size() != n.keys.size() + (n.leaf ? 0 : 1) || int(n.keys.size()) > layout_.maxKeys)
        damagedIndex(file_.path(), "the nodes of tag " + info_.name + " do not form one tree");
    if (!n.leaf) {
        for (auto& p : n.ptrs) p = place(p, writes);
    }
    std::uint32_t page = file_.allocate();
    if (n.page != 0) file_.release(n.page);
    n.page = page;
    n.dirty = false;
    writes.emplace_back(page, encodeNode(n, layout_.itemLength, file_.blockBytes()));
    // Found again: placing the children added nodes, which may have moved the table's iterators.
    auto owned = std::move(nodes_.at(id));
    nodes_.erase(id);
    nodes_[page] = std::move(owned);
    return page;
}

void MdxTag::placeChanges(std::vector<std::pair<std::uint32_t, Bytes>>& writes) { root_ = place(root_, writes); }

std::uint32_t MdxTag::edgeLeaf(bool last)
{
    std::uint32_t id = root_;
    for (int depth = 0; !node(id).leaf && depth <= maxDepth; ++depth) {
        Node& n = node(id);
        id = last ? n.ptrs.back() : n.ptrs.front();
    }
    return id;
}

Bytes MdxTag::headerUpdate()
{
    unsigned char* h = header_.data();
    put32(h, root_);
    put32(h + 4, tagPages_);
    h[20] = static_cast<unsigned char>(h[20] == 0xFF ? 1 : h[20] + 1);
    h[246] = node(root_).keys.empty() ? 0 : 1;
    put32(h + 248, edgeLeaf(false));
    put32(h + 252, edgeLeaf(true));
    return Bytes(header_.begin(), header_.begin() + 260);
}

void MdxTag::settle()
{
    changed_ = false;
    // Leaves go first: the levels above them are what every next insert
    // passes through, and there are far fewer of them.
    for (bool leaves : {true, false}) {
        if (nodes_.size() <= cleanNodesKept) break;
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            const Node& n = *it->second;
            if (!n.dirty && n.leaf == leaves && it->first != root_) it = nodes_.erase(it); else ++it;
        }
    }
}

std::string MdxTag::checkTree(std::uint32_t pageLimit, std::uint32_t recordCount)
{
    if (root_ < headerPages || root_ >= pageLimit)
        return "the root of tag " + info_.name + " lies outside the file";
    // The first and the last leaf: readable, and naming only records the
    // table has.
    try {
        for (bool last : {false, true}) {
            for (std::uint32_t record : node(edgeLeaf(last)).ptrs) {
                if (record == 0 || record > recordCount)
                    return "tag " + info_.name + " points to record " + std::to_string(record) + " of a table of " +
                           std::to_string(recordCount);
            }
        }
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

// ---- the file ----

MdxFile::MdxFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable)
{
    fd_ = openIndexFile(path_, writable);
    int fd = fd_.get();
    header_.assign(headerPages * pageBytes, 0);
    if (files::readAt(fd, path_, header_.data(), header_.size(), 0) < header_.size())
        damagedIndex(path_, "it is shorter than its header");
    const unsigned char* h = header_.data();
    factor_ = get16(h + 20);
    blockBytes_ = get16(h + 22);
    if (factor_ < 1 || factor_ > 64 || blockBytes_ != factor_ * pageBytes)
        damagedIndex(path_, "its block size (" + std::to_string(blockBytes_) + " bytes, " + std::to_string(factor_) +
                           " pages) is not one dBase writes");
    if (h[26] != tagEntryBytes) damagedIndex(path_, "its tag table entries are not 32 bytes long");
    std::uint32_t tagCount = get16(h + 28);
    if (tagCount > std::uint32_t(maxTags)) damagedIndex(path_, "it claims " + std::to_string(tagCount) + " tags");
    std::uint64_t size = files::fileSize(fd, path_);
    pageCount_ = get32(h + 32);
    if (std::uint64_t(pageCount_) * pageBytes > size + blockBytes_ || pageCount_ < headerPages)
        damagedIndex(path_, "its header counts " + std::to_string(pageCount_) + " pages, the file holds " +
                           std::to_string(size / pageBytes));
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const unsigned char* e = h + tagTableAt + i * tagEntryBytes;
        std::uint32_t headerPage = get32(e);
        TagInfo info;
        info.name = upperAscii(textField(e + 4, 11));
        Bytes th(tagHeaderBytes, 0);
        if (headerPage < headerPages || headerPage >= pageCount_ ||
            files::readAt(fd, path_, th.data(), th.size(), std::uint64_t(headerPage) * pageBytes) < 260)
            damagedIndex(path_, "the header of tag " + info.name + " lies outside the file");
        info.type = keyTypeOf(th[9] ? th[9] : e[20]);
        info.expression = textField(th.data() + expressionAt, expressionMax + 1);
        if (th[245] != 0) info.condition = textField(th.data() + conditionAt, tagHeaderBytes - conditionAt);
        info.descending = (th[8] & 0x08) != 0;
        info.unique = (th[8] & 0x40) != 0 || th[23] != 0;
        TagLayout layout;
        layout.keyLength = int(get16(th.data() + 12));
        layout.maxKeys = int(get16(th.data() + 14));
        layout.itemLength = int(get16(th.data() + 18));
        info.keyLength = layout.keyLength;
        if (layout.keyLength < 1 || layout.itemLength < layout.keyLength + 4 || layout.maxKeys < 2 ||
            8 + size_t(layout.maxKeys) * size_t(layout.itemLength) + 4 > blockBytes_)
            damagedIndex(path_, "tag " + info.name + " has key sizes that do not fit its blocks");
        tags_.push_back(std::make_unique<MdxTag>(*this, std::move(info), headerPage, std::move(th), layout));
    }
    free_ = TreeFreeList(blockBytes_, pageBytes, 4);
}

void MdxFile::readFreeList()
{
    if (freeListRead_) return;
    freeListRead_ = true;
    // The head as the file has it now, not as it was at the open: the
    // table's previous open of this file lists the blocks its last flush
    // freed when it is closed, after this one was opened.
    files::readAt(fd_.get(), path_, header_.data() + 36, 4, 36);
    std::set<std::uint32_t> seen;
    for (std::uint32_t p = get32(header_.data() + 36); p != 0;) {
        if (p < headerPages || p >= pageCount_ || !seen.insert(p).second) {
            freeListProblem_ = "its free list leads to page " + std::to_string(p);
            break;  // what follows cannot be trusted; it is simply not reused
        }
        free_.addListed(p);
        unsigned char next[4] = {};
        files::readAt(fd_.get(), path_, next, 4, std::uint64_t(p) * pageBytes + 4);
        p = get32(next);
    }
}

Bytes MdxFile::readNode(std::uint32_t page)
{
    Bytes b(blockBytes_, 0);
    if (files::readAt(fd_.get(), path_, b.data(), b.size(), std::uint64_t(page) * pageBytes) < 12)
        damagedIndex(path_, "page " + std::to_string(page) + " is missing");
    return b;
}

std::uint32_t MdxFile::allocate()
{
    readFreeList();
    if (!free_.empty()) return free_.take();
    std::uint32_t page = pageCount_;
    pageCount_ += factor_;
    return page;
}

std::string MdxFile::check(std::uint32_t recordCount)
{
    // The format keeps no key count to hold against the table's records.
    if (header_[0] == 0) return path_ + " has no version byte: its header is blank";
    std::uint64_t size = files::fileSize(fd_.get(), path_);
    if (std::uint64_t(pageCount_) * pageBytes > size)
        return path_ + " is shorter than its header says: " + std::to_string(size) + " bytes for " +
               std::to_string(pageCount_) + " pages";
    for (auto& t : tags_) {
        std::string problem = t->checkTree(pageCount_, recordCount);
        if (!problem.empty()) return path_ + ": " + problem;
    }
    readFreeList();
    if (!freeListProblem_.empty()) return path_ + ": " + freeListProblem_;
    return {};
}

void MdxFile::flush()
{
    if (!writable_) return;
    bool any = std::any_of(tags_.begin(), tags_.end(), [](auto& t) { return t->changed(); });
    if (!any) return;
    readFreeList();
    int fd = fd_.get();
    std::vector<std::pair<std::uint32_t, Bytes>> writes;
    for (auto& t : tags_) {
        if (t->changed()) t->placeChanges(writes);
    }
    unsigned char* h = header_.data();
    std::sort(writes.begin(), writes.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Blocks side by side (new ones past the end, mostly) go in one write.
    Bytes run;
    for (size_t i = 0; i < writes.size();) {
        size_t end = i + 1;
        while (end < writes.size() && writes[end].first == writes[end - 1].first + factor_) ++end;
        const Bytes* out = &writes[i].second;
        if (end - i > 1) {
            run.clear();
            for (size_t j = i; j < end; ++j) run.insert(run.end(), writes[j].second.begin(), writes[j].second.end());
            out = &run;
        }
        files::writeAt(fd, path_, out->data(), out->size(), std::uint64_t(writes[i].first) * pageBytes);
        i = end;
    }
    free_.writeLinks(fd, path_);
    files::syncData(fd, path_);
    // Before any tag header points at them, the header counts the new
    // blocks and its free list lets go of those reused (and takes in the
    // blocks the last flush freed): a crash now leaves them unused, never
    // both listed free and in a tree.
    put32(h + 32, pageCount_);
    put32(h + 36, free_.headAfterTaking());
    stampDate(h + 44);
    files::writeAt(fd, path_, h, 48, 0);
    files::syncData(fd, path_);
    for (auto& t : tags_) {
        if (!t->changed()) continue;
        Bytes update = t->headerUpdate();
        files::writeAt(fd, path_, update.data(), update.size(), std::uint64_t(t->headerPage()) * pageBytes);
        t->settle();
    }
    files::syncData(fd, path_);
    // The blocks the old trees used are free from now on; the next flush
    // (or closing the file) writes them into the list.
    free_.settle();
}

MdxFile::~MdxFile()
{
    if (writable_ && listFreedOnClose_) free_.listOnClose(fd_.get(), path_, 36);
}

} // namespace

std::unique_ptr<IndexFile> openMdx(const std::string& path, bool writable)
{
    return std::make_unique<MdxFile>(path, writable);
}

} // namespace orvane::engine::xbase::index
