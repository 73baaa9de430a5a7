// .ntx index files of the dBase III compilers: read and kept current
// (layout in ntx_page.h, key encodings in ntx_key_codec.h; new files in
// ntx_write.cpp).
//
// Changes stay in memory until flush(), which writes every changed page to
// a fresh one and then points the header at the new root, so that a crash
// leaves the old tree or the new one (the .mdx code keeps the same order).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"
#include "engine/xbase/index/index_file.h"
#include "engine/xbase/index/ntx_key_codec.h"
#include "engine/xbase/index/ntx_page.h"
#include "engine/xbase/index/tree_file_io.h"
#include "engine/xbase/index/tree_free_list.h"

namespace orvane::engine::xbase::index {
namespace {

using namespace ntx;

// Keeps one tree of key and record pairs, with entries in inner pages as well as in leaves. node()
// loads pages on demand into nodes_, keyed by byte offset, or by an id from firstNewNode up until
// place() gives them one. Reads go through walk(); insert() and erase() recurse from root_, mark
// the pages they change dirty and repair page sizes on the way back. flush() relies on those
// marks, as place() does not look below a clean page. Pages given up go to free_, which allocate()
// draws on before the file grows.
constexpr std::uint32_t firstNewNode = 0x80000000u;  // ids of pages not on disk yet (offsets stay below)
// Bounds the recursion, as a damaged page may point back to one above it. With two or more
// children to each inner page, a tree this deep would need 2^48 leaves.
constexpr int maxDepth = 48;
constexpr size_t cleanNodesKept = 4096;

// The file holds a single tree, so one object serves as both the file and its tag. The pointer
// from tags() is the object itself and must not outlive it or be deleted separately.
class NtxFile final : public IndexFile, public IndexTag {
public:
    NtxFile(std::string path, bool writable);
    ~NtxFile() override;
    void keepFreedUnlisted() override { listFreedOnClose_ = false; }

    // IndexFile
    IndexFormat format() const override { return IndexFormat::Ntx; }
    const std::string& path() const override { return path_; }
    std::vector<IndexTag*> tags() override { return {this}; }
    std::string check(std::uint32_t recordCount) override;
    void flush() override;

    // IndexTag
    const TagInfo& info() const override { return info_; }
    void scan(const std::function<bool(const KeyEntry&)>& visit) override
    {
        // walk() counts this down page by page, so it has to be set afresh before each walk from
        // the root.
        budget_ = fileEnd_ / pageBytes + 1;
        walk(root_, nullptr, nullptr, visit, 0);
    }
    void range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit) override;
    bool contains(const Key& key) override;
    void insert(const Key& key, std::uint32_t record) override;
    bool erase(const Key& key, std::uint32_t record) override;

private:
    // What a page that overflowed hands to its parent: the entry that moves up, and the id of the
    // new page that belongs directly to the right of the old one.
    struct Split {
        bool happened = false;
        std::string key;
        std::uint32_t record = 0;
        std::uint32_t rightId = 0;
    };

    std::string encode(const Key& key) const { return ntx::encodeKey(key, keyLength_, info_.decimals); }
    // Compares encoded keys byte by byte and flips the result for a descending index: there "B"
    // against "A" gives 1, returned as -1, so "B" comes first. Searches in the tree must use this
    // order, not the plain string order.
    int order(const std::string& a, const std::string& b) const
    {
        int c = a.compare(b);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return info_.descending ? -c : c;
    }
    // Equal keys are ordered by record number, which rises even in a descending index. This lets
    // erase() find one exact entry among many with the same key.
    int orderEntry(const Node& n, size_t i, const std::string& key, std::uint32_t record) const
    {
        int c = order(n.keys[i], key);
        if (c != 0) return c;
        return n.records[i] < record ? -1 : (n.records[i] > record ? 1 : 0);
    }
    size_t position(const Node& n, const std::string& key, std::uint32_t record) const;
    Node& node(std::uint32_t id);
    std::uint32_t newNode();
    void dropNode(std::uint32_t id);
    bool walk(std::uint32_t id, const std::string* from, const std::string* to,
              const std::function<bool(const KeyEntry&)>& visit, int depth);
    Split insertInto(std::uint32_t id, const std::string& key, std::uint32_t record, int depth = 0);
    bool eraseFrom(std::uint32_t id, const std::string& key, std::uint32_t record, int depth = 0);
    void takeLast(std::uint32_t id, std::string& key, std::uint32_t& record, int depth = 0);
    void refill(Node& n, size_t i);
    std::uint32_t place(std::uint32_t id, std::vector<std::pair<std::uint32_t, Bytes>>& writes);
    std::uint32_t allocate();
    // Read at the first change or check, not at the open: a flush frees the
    // old tree's pages, so the list grows, and a Find opens the file each time.
    void readFreeList();
    bool freeListRead_ = false;
    void requireWritable();
    void deepen(int depth) const
    {
        if (depth > maxDepth) damagedIndex(path_, "its tree has a loop");
    }

    std::string path_;
    size_t budget_ = 0;  // pages a walk may still visit: a damaged tree may share them
    bool writable_;
    bool listFreedOnClose_ = true;
    files::FileHandle fd_;
    Bytes header_;
    TagInfo info_;
    // Taken from the header: the bytes in a key, the most entries a page may hold, and the count
    // below which refill() steps in.
    int keyLength_ = 0, maxItems_ = 0, halfItems_ = 0;
    // root_ may be an id from newNode() until flush() places it; fileEnd_ is the offset at which
    // the next page is added.
    std::uint32_t root_ = 0, fileEnd_ = 0;
    std::uint32_t nextId_ = firstNewNode;
    // Set by a successful insert or erase; without it flush() returns at once.
    bool changed_ = false;
    // Nodes sit behind pointers, so a Node& stays valid while other pages are loaded or added; the
    // recursive methods depend on this. Erasing or evicting the node itself ends it.
    std::map<std::uint32_t, std::unique_ptr<Node>> nodes_;
    TreeFreeList free_{pageBytes, 1, 0};  // pages named by their byte offsets
    // Filled by readFreeList() and reported by check(); a broken free list does not stop reads or
    // changes.
    std::string freeListProblem_;
};

NtxFile::NtxFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable)
{
    fd_ = openIndexFile(path_, writable);
    int fd = fd_.get();
    header_.assign(pageBytes, 0);
    if (files::readAt(fd, path_, header_.data(), pageBytes, 0) < pageBytes) damagedIndex(path_, "it is shorter than its header");
    const unsigned char* h = header_.data();
    std::uint32_t signature = get16(h);
    if (signature != 3 && signature != 6) damagedIndex(path_, "its signature " + std::to_string(signature) + " is not 3 or 6");
    std::uint32_t itemLength = get16(h + 12);
    keyLength_ = int(get16(h + 14));
    maxItems_ = int(get16(h + 18));
    halfItems_ = int(get16(h + 20));
    // An item is two 4-byte numbers and the key, hence the 8. A page needs a 2-byte count, then a
    // 2-byte offset and an item for each key and for one extra item. With 10-byte keys and 50
    // entries that is 2 + 51 * (18 + 2) = 1022 bytes. node() reads its offset table without
    // further bounds checks because of this test.
    if (keyLength_ < 1 || itemLength != std::uint32_t(keyLength_) + 8 || maxItems_ < 2 ||
        2 + std::uint32_t(maxItems_ + 1) * (itemLength + 2) > pageBytes || halfItems_ > maxItems_)
        damagedIndex(path_, "its key and page sizes do not fit its pages");
    if (halfItems_ < 1) halfItems_ = maxItems_ / 2;
    std::uint64_t size = files::fileSize(fd, path_);
    // Rounded down to whole pages, so a partial page at the end is not counted and the next added
    // page starts over it. The cap keeps this offset below firstNewNode, where ids of unsaved
    // pages begin.
    fileEnd_ = std::uint32_t(std::min<std::uint64_t>(size / pageBytes * pageBytes, 0x7FFFFC00u));
    root_ = get32(h + 4);
    info_.name = upperAscii(files::fileStem(path_));
    info_.expression = textField(h + expressionAt, expressionMax + 1);
    info_.condition = textField(h + conditionAt, 256);
    info_.keyLength = keyLength_;
    info_.decimals = int(get16(h + 16));
    // The file does not say what its keys are: numbers show by their
    // decimals, dates by DTOS(); anything else reads as text.
    std::string upper = upperAscii(info_.expression);
    info_.type = info_.decimals > 0 ? KeyType::Numeric
                 : upper.rfind("DTOS(", 0) == 0 && keyLength_ == 8 ? KeyType::Date
                                                                   : KeyType::Character;
    info_.unique = h[278] != 0;
    info_.descending = h[280] != 0;
}

void NtxFile::readFreeList()
{
    if (freeListRead_) return;
    // Set before reading, so the chain is followed once per open file even if it proves damaged.
    freeListRead_ = true;
    // The head as the file has it now, not as it was at the open: the
    // table's previous open of this file lists the blocks its last flush
    // freed when it is closed, after this one was opened.
    files::readAt(fd_.get(), path_, header_.data() + 8, 4, 8);
    std::set<std::uint32_t> seen;
    for (std::uint32_t p = get32(header_.data() + 8); p != 0;) {
        // A free page starts with the offset of the next one, and 0 ends the chain. An offset seen
        // before means a loop, which would otherwise run forever.
        if (p % pageBytes != 0 || p >= fileEnd_ || !seen.insert(p).second) {
            freeListProblem_ = "its free list leads to offset " + std::to_string(p);
            break;  // what follows is simply not reused
        }
        free_.addListed(p);
        unsigned char next[4] = {};
        files::readAt(fd_.get(), path_, next, 4, p);
        p = get32(next);
    }
}

Node& NtxFile::node(std::uint32_t id)
{
    // A cached page may hold unsaved changes, so the cache must be asked before the file. Pages
    // with new ids exist nowhere else, and the test below rejects such an id if it is not found
    // here.
    auto it = nodes_.find(id);
    if (it != nodes_.end()) return *it->second;
    if (id >= firstNewNode || id == 0 || id % pageBytes != 0 || id >= fileEnd_)
        damagedIndex(path_, "a page points to offset " + std::to_string(id) + " outside the file");
    Bytes b(pageBytes, 0);
    files::readAt(fd_.get(), path_, b.data(), pageBytes, id);
    auto n = std::make_unique<Node>();
    n->page = id;
    std::uint32_t count = get16(b.data());
    if (count > std::uint32_t(maxItems_)) damagedIndex(path_, "the page at " + std::to_string(id) + " claims " + std::to_string(count) + " keys");
    std::uint32_t itemLength = std::uint32_t(keyLength_) + 8;
    std::vector<std::uint32_t> lefts;
    // Reads one item more than there are keys: the last carries just the child to the right of the
    // final key. A count of 3 gives 4 child offsets but 3 keys and records.
    for (std::uint32_t i = 0; i <= count; ++i) {
        std::uint32_t at = get16(b.data() + 2 + 2 * i);
        if (at < 2 || at + itemLength > pageBytes)
            damagedIndex(path_, "an item of the page at " + std::to_string(id) + " lies outside it");
        const unsigned char* item = b.data() + at;
        lefts.push_back(get32(item));
        if (i < count) {
            n->records.push_back(get32(item + 4));
            n->keys.emplace_back(reinterpret_cast<const char*>(item + 8), size_t(keyLength_));
        }
    }
    // Leaf items have 0 as their child, so the first item decides the kind of page. For a leaf,
    // children stays empty.
    if (lefts[0] != 0) {
        if (std::find(lefts.begin(), lefts.end(), 0u) != lefts.end())
            damagedIndex(path_, "the page at " + std::to_string(id) + " mixes leaf and inner items");
        n->children = std::move(lefts);
    }
    Node& ref = *n;
    nodes_[id] = std::move(n);
    return ref;
}

std::uint32_t NtxFile::newNode()
{
    // Nothing is written yet: the page gets its place in the file at the next flush, and being
    // dirty from the start makes place() pick it up.
    std::uint32_t id = nextId_++;
    auto n = std::make_unique<Node>();
    n->dirty = true;
    nodes_[id] = std::move(n);
    return id;
}

void NtxFile::dropNode(std::uint32_t id)
{
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // A page that was never written has no offset to give back. References to the node are dead
    // after the erase below, so callers must have copied out what they need.
    if (it->second->page != 0) free_.release(it->second->page);
    nodes_.erase(it);
}

size_t NtxFile::position(const Node& n, const std::string& key, std::uint32_t record) const
{
    // Binary search for the first entry not below the given key and record; it returns keys.size()
    // if there is none. In an inner page the result is also the index of the child to descend
    // into.
    size_t lo = 0, hi = n.keys.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (orderEntry(n, mid, key, record) < 0) lo = mid + 1; else hi = mid;
    }
    return lo;
}

bool NtxFile::walk(std::uint32_t id, const std::string* from, const std::string* to,
                   const std::function<bool(const KeyEntry&)>& visit, int depth)
{
    deepen(depth);
    // The depth limit alone would not stop a damaged tree whose pages are shared by many parents,
    // where the number of visits can grow exponentially.
    if (budget_-- == 0) damagedIndex(path_, "its tree reaches more pages than the file holds");
    Node& n = node(id);
    size_t start = 0;
    // Compares keys without record numbers, to stop at the first of several equal keys. With keys
    // 10, 20, 30 and a lower bound of 20, start is 1, and child 1 is still visited because it may
    // hold more entries for 20.
    if (from) {
        while (start < n.keys.size() && order(n.keys[start], *from) < 0) ++start;
    }
    for (size_t i = start; i <= n.keys.size(); ++i) {
        if (!n.leaf()) {
            std::uint32_t child = n.children[i];
            // Just the first child visited can hold keys below the lower bound; later ones lie
            // wholly above it and get no bound.
            if (!walk(child, i == start ? from : nullptr, to, visit, depth + 1)) return false;
        }
        if (i == n.keys.size()) break;
        // Entries come in tree order, so the first one past the upper bound ends the whole walk:
        // false passes up through every level, as it does when the visitor asks to stop.
        if (to && order(n.keys[i], *to) > 0) return false;
        if (!visit(KeyEntry{ntx::decodeKey(n.keys[i], info_.type), n.records[i]})) return false;
    }
    return true;
}

void NtxFile::range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit)
{
    StoredRange r;
    // The bounds are given in key order but walk() needs them in tree order, which runs the other
    // way in a descending index.
    boundsInTreeOrder(r, low, high, info_.descending, [&](const Key& k) { return encode(k); });
    budget_ = fileEnd_ / pageBytes + 1;
    walk(root_, r.from, r.to, visit, 0);
}

bool NtxFile::contains(const Key& key) { return holdsKey(*this, key); }

void NtxFile::requireWritable()
{
    if (!writable_) readOnlyIndex(path_);
}

NtxFile::Split NtxFile::insertInto(std::uint32_t id, const std::string& key, std::uint32_t record, int depth)
{
    deepen(depth);
    Node& n = node(id);
    size_t at = position(n, key, record);
    if (n.leaf()) {
        n.keys.insert(n.keys.begin() + long(at), key);
        n.records.insert(n.records.begin() + long(at), record);
    } else {
        // The child at `at` covers the gap before entry `at`. If it splits, the entry sent up
        // takes position `at` and the new page goes to `at` + 1, which keeps one child more than
        // there are keys.
        Split below = insertInto(n.children[at], key, record, depth + 1);
        if (below.happened) {
            n.keys.insert(n.keys.begin() + long(at), below.key);
            n.records.insert(n.records.begin() + long(at), below.record);
            n.children.insert(n.children.begin() + long(at) + 1, below.rightId);
        }
    }
    // Set even if this page's own entries did not change: the child will get a new offset at the
    // flush, so this page must be rewritten to name it.
    n.dirty = true;
    if (int(n.keys.size()) <= maxItems_) return {};
    // The middle entry goes up; the upper half moves to a new page.
    Split s;
    s.happened = true;
    // With a limit of 4, a fifth key gives mid = 2: keys 0 and 1 stay, key 2 goes up, keys 3 and 4
    // move right. An inner page then has 6 children, 3 for each side.
    size_t mid = n.keys.size() / 2;
    s.key = n.keys[mid];
    s.record = n.records[mid];
    s.rightId = newNode();
    Node& right = *nodes_[s.rightId];
    right.keys.assign(n.keys.begin() + long(mid) + 1, n.keys.end());
    right.records.assign(n.records.begin() + long(mid) + 1, n.records.end());
    if (!n.leaf()) {
        right.children.assign(n.children.begin() + long(mid) + 1, n.children.end());
        n.children.resize(mid + 1);
    }
    n.keys.resize(mid);
    n.records.resize(mid);
    return s;
}

void NtxFile::insert(const Key& key, std::uint32_t record)
{
    requireWritable();
    // Tested before the tree is touched, so a refused key leaves the index as it was. The test
    // looks at the key alone, whatever its record.
    if (info_.unique && contains(key))
        throw Error(ErrorCode::DuplicateValue, "The unique index " + path_ + " already holds the key " + key.text);
    Split top = insertInto(root_, encode(key), record);
    // The old root was split, so a new one is put above both halves. The tree gains depth here and
    // nowhere else, which keeps all leaves at one level.
    if (top.happened) {
        std::uint32_t id = newNode();
        Node& r = *nodes_[id];
        r.keys.push_back(top.key);
        r.records.push_back(top.record);
        r.children = {root_, top.rightId};
        root_ = id;
    }
    changed_ = true;
}

// Takes the last entry under `id` out, refilling pages that run short.
void NtxFile::takeLast(std::uint32_t id, std::string& key, std::uint32_t& record, int depth)
{
    deepen(depth);
    Node& n = node(id);
    n.dirty = true;
    if (n.leaf()) {
        if (n.keys.empty()) damagedIndex(path_, "an empty page stands where entries must be");
        key = n.keys.back();
        record = n.records.back();
        n.keys.pop_back();
        n.records.pop_back();
        return;
    }
    // The last entry of a subtree is in its rightmost leaf. That leaf may now be short, so each
    // level refills its last child as the recursion returns.
    takeLast(n.children.back(), key, record, depth + 1);
    refill(n, n.children.size() - 1);
}

// Child `i` of `n` may have fallen below the fewest items a page holds:
// it borrows from a sibling that has more, or merges with one.
void NtxFile::refill(Node& n, size_t i)
{
    Node& c = node(n.children[i]);
    if (int(c.keys.size()) >= halfItems_) return;
    // Pages side by side lie at one depth; in a damaged tree they may not.
    auto sameLevel = [&](const Node& other) {
        if (other.leaf() != c.leaf()) damagedIndex(path_, "pages of one level are not all leaves or all inner pages");
    };
    // Checked before entries move between the pages, since borrowing takes a child from the
    // sibling if it is an inner page and gives it to this one.
    if (i > 0) sameLevel(node(n.children[i - 1]));
    if (i + 1 < n.children.size()) sameLevel(node(n.children[i + 1]));
    if (i > 0) {
        Node& left = node(n.children[i - 1]);
        // Borrowing goes through the parent to keep the order. With a minimum of 2, left A B C,
        // parent entry D and child F become left A B, parent entry C and child D F. The left
        // page's last child moves along, as its keys lie between C and D.
        if (int(left.keys.size()) > halfItems_) {
            c.keys.insert(c.keys.begin(), n.keys[i - 1]);
            c.records.insert(c.records.begin(), n.records[i - 1]);
            n.keys[i - 1] = left.keys.back();
            n.records[i - 1] = left.records.back();
            left.keys.pop_back();
            left.records.pop_back();
            if (!left.leaf()) {
                c.children.insert(c.children.begin(), left.children.back());
                left.children.pop_back();
            }
            left.dirty = c.dirty = n.dirty = true;
            return;
        }
    }
    if (i + 1 < n.children.size()) {
        Node& right = node(n.children[i + 1]);
        // The mirror image: the parent's entry goes to the end of the child, the right page's
        // first entry replaces it, and that page's first child moves over.
        if (int(right.keys.size()) > halfItems_) {
            c.keys.push_back(n.keys[i]);
            c.records.push_back(n.records[i]);
            n.keys[i] = right.keys.front();
            n.records[i] = right.records.front();
            right.keys.erase(right.keys.begin());
            right.records.erase(right.records.begin());
            if (!right.leaf()) {
                c.children.push_back(right.children.front());
                right.children.erase(right.children.begin());
            }
            right.dirty = c.dirty = n.dirty = true;
            return;
        }
    }
    // A page with a single child has no sibling to borrow from or merge with, so the child stays
    // short.
    if (n.children.size() < 2) return;
    // Merge child j + 1 into child j with the entry between them.
    size_t j = i > 0 ? i - 1 : i;
    Node& a = node(n.children[j]);
    Node& b = node(n.children[j + 1]);
    a.keys.push_back(n.keys[j]);
    a.records.push_back(n.records[j]);
    a.keys.insert(a.keys.end(), b.keys.begin(), b.keys.end());
    a.records.insert(a.records.end(), b.records.begin(), b.records.end());
    a.children.insert(a.children.end(), b.children.begin(), b.children.end());
    a.dirty = n.dirty = true;
    // The id is saved before the parent forgets it, and the node is dropped last because `b`
    // refers to it until its entries are copied. The parent loses an entry and may now be short
    // itself, which its own parent puts right.
    std::uint32_t gone = n.children[j + 1];
    n.keys.erase(n.keys.begin() + long(j));
    n.records.erase(n.records.begin() + long(j));
    n.children.erase(n.children.begin() + long(j) + 1);
    dropNode(gone);
}

// Returns false, with nothing changed or marked dirty, if this exact key and record are not in the
// tree.
bool NtxFile::eraseFrom(std::uint32_t id, const std::string& key, std::uint32_t record, int depth)
{
    deepen(depth);
    Node& n = node(id);
    size_t at = position(n, key, record);
    bool here = at < n.keys.size() && orderEntry(n, at, key, record) == 0;
    if (n.leaf()) {
        if (!here) return false;
        n.keys.erase(n.keys.begin() + long(at));
        n.records.erase(n.records.begin() + long(at));
        n.dirty = true;
        return true;
    }
    if (here) {
        // An inner entry gives way to the last entry before it.
        takeLast(n.children[at], n.keys[at], n.records[at], depth + 1);
    } else if (!eraseFrom(n.children[at], key, record, depth + 1)) {
        return false;
    }
    n.dirty = true;
    refill(n, at);
    return true;
}

bool NtxFile::erase(const Key& key, std::uint32_t record)
{
    requireWritable();
    if (!eraseFrom(root_, encode(key), record)) return false;
    changed_ = true;
    // Merging its last two children leaves an inner root with no entries and one child, which then
    // becomes the root. A leaf root may stay empty: that is the empty index.
    while (!node(root_).leaf() && node(root_).keys.empty()) {
        std::uint32_t only = node(root_).children[0];
        dropNode(root_);
        root_ = only;
        node(root_).dirty = true;
    }
    return true;
}

std::uint32_t NtxFile::allocate()
{
    readFreeList();
    // The free list has to be read first, or the file would grow although it has pages to reuse.
    if (!free_.empty()) return free_.take();
    std::uint32_t page = fileEnd_;
    fileEnd_ += pageBytes;
    return page;
}

std::uint32_t NtxFile::place(std::uint32_t id, std::vector<std::pair<std::uint32_t, Bytes>>& writes)
{
    auto it = nodes_.find(id);
    // A page missing from the cache was not changed, so like a clean one it keeps its offset and
    // nothing below it is visited.
    if (it == nodes_.end() || !it->second->dirty) return id;
    Node& n = *it->second;
    if (int(n.keys.size()) > maxItems_ || n.records.size() != n.keys.size() ||
        (!n.leaf() && n.children.size() != n.keys.size() + 1))
        damagedIndex(path_, "its pages do not form one tree (a page would not be whole)");
    // Children go first: this page can be encoded only once `c` holds their final offsets in place
    // of temporary ids.
    for (auto& c : n.children) c = place(c, writes);
    std::uint32_t page = allocate();
    // The old page is given back after the new one is taken, and flush() settles it when the
    // header no longer leads there. Until then the tree on disk still uses it.
    if (n.page != 0) free_.release(n.page);
    n.page = page;
    n.dirty = false;
    writes.emplace_back(page, encodePage(n, keyLength_, maxItems_));
    auto owned = std::move(it->second);
    // Filed again under the new offset, which is the id its parent now holds.
    nodes_.erase(it);
    nodes_[page] = std::move(owned);
    return page;
}

// Returns an empty string if it finds nothing wrong, otherwise a description. It follows two paths
// from the root rather than the whole tree, so damage between them goes unnoticed.
std::string NtxFile::check(std::uint32_t recordCount)
{
    // The format keeps no key count to hold against the table's records.
    if (root_ == 0 || root_ % pageBytes != 0 || root_ >= fileEnd_)
        return path_ + ": the root page offset " + std::to_string(root_) + " lies outside the file";
    readFreeList();
    if (!freeListProblem_.empty()) return path_ + ": " + freeListProblem_;
    // The pages down the first and the last edge: readable, and naming only
    // records the table has.
    try {
        for (bool last : {false, true}) {
            std::uint32_t id = root_;
            for (int depth = 0;; ++depth) {
                deepen(depth);
                Node& n = node(id);
                for (std::uint32_t record : n.records) {
                    // Record numbers start at 1, so both 0 and anything above the table's count
                    // are wrong.
                    if (record == 0 || record > recordCount)
                        return path_ + " points to record " + std::to_string(record) + " of a table of " +
                               std::to_string(recordCount);
                }
                if (n.leaf()) break;
                id = last ? n.children.back() : n.children.front();
            }
        }
    } catch (const Error& e) {
        // node() and deepen() report damage by throwing; here it becomes the answer instead.
        return e.text();
    }
    return {};
}

void NtxFile::flush()
{
    if (!writable_ || !changed_) return;
    readFreeList();
    int fd = fd_.get();
    std::vector<std::pair<std::uint32_t, Bytes>> writes;
    root_ = place(root_, writes);
    unsigned char* h = header_.data();
    // This must reach the disk before those pages are overwritten. Otherwise a crash could leave
    // the header's free list leading into pages that already hold tree data.
    if (free_.takesListed()) {
        // Pages of the listed chain are reused: they leave it first.
        put32(h + 8, free_.headAfterTaking());
        files::writeAt(fd, path_, h + 8, 4, 8);
        files::syncData(fd, path_);
    }
    std::sort(writes.begin(), writes.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [page, block] : writes) files::writeAt(fd, path_, block.data(), block.size(), page);
    free_.writeLinks(fd, path_);
    // The new pages and links must be on disk before the header names them, so this sync cannot be
    // merged with the one after the header.
    files::syncData(fd, path_);
    // One write makes the new tree the file's and lists the pages the last
    // flush freed.
    put16(h + 2, (get16(h + 2) + 1) & 0xFFFF);
    put32(h + 4, root_);
    put32(h + 8, free_.headAfterTaking());
    // The first 12 bytes hold the signature, the counter, the root at 4 and the free list head at
    // 8, so a single write covers them all.
    files::writeAt(fd, path_, h, 12, 0);
    files::syncData(fd, path_);
    // The pages the old tree used are free from now on; the next flush (or
    // closing the file) writes them into the list.
    free_.settle();
    changed_ = false;
    // Past the limit, all clean pages except the root are dropped, not just the surplus; node()
    // reads them again when needed. Dirty pages must stay, as memory holds their sole copy.
    if (nodes_.size() > cleanNodesKept) {
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            if (!it->second->dirty && it->first != root_) it = nodes_.erase(it); else ++it;
        }
    }
}

NtxFile::~NtxFile()
{
    // Does not flush: changes made since the last flush() are lost with the object. What is done
    // here is to list pages freed earlier, unless keepFreedUnlisted() was called.
    if (writable_ && listFreedOnClose_) free_.listOnClose(fd_.get(), path_, 8);
}

} // namespace

std::unique_ptr<IndexFile> openNtx(const std::string& path, bool writable)
{
    return std::make_unique<NtxFile>(path, writable);
}

} // namespace orvane::engine::xbase::index
