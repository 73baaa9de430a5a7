// .ndx index files of dBase III: one key per file, a B+ tree of 512-byte
// pages. Page 0 is the header (root page, pages in use, key length, keys per
// page, key type, entry size, unique flag, expression). A page holds a count
// and entries of (child page, record, key): leaves have no children, interior
// pages hold `count` keys and count + 1 children, each key the highest key
// of the child before it, the last child without a key. Character keys are
// padded with blanks; numeric and date keys are little-endian doubles (dates
// as Julian day numbers). Changes stay in the pages in memory until flush().
#include "engine/xbase/index/index_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"
#include "engine/files/new_file.h"
#include "engine/names.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/key_expression.h"
#include "engine/xbase/index/key_list.h"

namespace orvane::engine::xbase::index {
namespace {

constexpr std::uint32_t pageBytes = 512;

struct Page {
    explicit Page(std::size_t keyLength) : keys(keyLength) {}
    bool leaf = true;
    bool dirty = false;                     // listed in the file's pages to write
    KeyList keys;                           // encoded, keyLength bytes each
    std::vector<std::uint32_t> records;     // leaf: one per key
    std::vector<std::uint32_t> children;    // interior: keys.size() + 1
};

struct Layout {
    int keyLength = 0;
    int groupLength = 0;  // bytes of one entry: 8 + the key, rounded up to 4
    int maxKeys = 0;      // entries that fit in a page
    bool numeric = false;
};

Layout layoutFor(int keyLength, bool numeric)
{
    Layout l;
    l.keyLength = keyLength;
    l.groupLength = (keyLength + 8 + 3) / 4 * 4;
    l.maxKeys = static_cast<int>((pageBytes - 4) / static_cast<std::uint32_t>(l.groupLength));
    l.numeric = numeric;
    return l;
}

double decodeDouble(std::string_view k)
{
    double v = 0;
    std::memcpy(&v, k.data(), sizeof v);  // little-endian hosts only, as the build requires
    return v;
}

std::string encodeKey(const Key& key, const Layout& l)
{
    if (l.numeric) {
        std::string s(8, '\0');
        double v = key.number;
        std::memcpy(s.data(), &v, sizeof v);
        return s;
    }
    std::string s = key.text;
    s.resize(static_cast<std::size_t>(l.keyLength), ' ');
    return s;
}

Key decodeKey(std::string_view k, const Layout& l)
{
    Key key;
    if (l.numeric) {
        key.type = KeyType::Numeric;
        key.number = decodeDouble(k);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", key.number);
        key.text = buf;
    } else {
        key.text.assign(k.data(), k.size());
    }
    return key;
}

int compareKeys(std::string_view a, std::string_view b, const Layout& l)
{
    if (l.numeric) {
        double x = decodeDouble(a), y = decodeDouble(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return std::memcmp(a.data(), b.data(), static_cast<std::size_t>(l.keyLength));
}

void encodePage(const Page& p, const Layout& l, std::uint8_t* out)
{
    std::memset(out, 0, pageBytes);
    putLe32(out, static_cast<std::uint32_t>(p.keys.size()));
    std::size_t at = 4;
    for (std::size_t i = 0; i < p.keys.size(); ++i, at += static_cast<std::size_t>(l.groupLength)) {
        putLe32(out + at, p.leaf ? 0 : p.children[i]);
        putLe32(out + at + 4, p.leaf ? p.records[i] : 0);
        std::memcpy(out + at + 8, p.keys[i].data(), static_cast<std::size_t>(l.keyLength));
    }
    if (!p.leaf) putLe32(out + at, p.children.back());
}

std::vector<std::uint8_t> headerBytes(std::uint32_t root, std::uint32_t pages, const Layout& l, bool unique,
                                      const std::string& expression)
{
    std::vector<std::uint8_t> h(pageBytes, 0);
    putLe32(&h[0], root);
    putLe32(&h[4], pages);
    putLe16(&h[12], static_cast<std::uint32_t>(l.keyLength));
    putLe16(&h[14], static_cast<std::uint32_t>(l.maxKeys));
    putLe16(&h[16], l.numeric ? 1 : 0);
    putLe16(&h[18], static_cast<std::uint32_t>(l.groupLength));
    h[23] = unique ? 1 : 0;
    std::memcpy(&h[24], expression.data(), std::min<std::size_t>(expression.size(), 487));
    return h;
}

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + quote(path) + " cannot be read: " + what + ".");
}

class NdxFile final : public IndexFile, public IndexTag {
public:
    NdxFile(const std::string& path, bool writable) : path_(path), writable_(writable)
    {
        int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) throw Error(ErrorCode::PermissionDenied, "The index file " + quote(path) + " cannot be opened.");
        fd_ = files::FileHandle(fd);
        std::uint8_t h[pageBytes];
        if (files::readAt(fd, path, h, pageBytes, 0) < pageBytes) damaged(path, "it is shorter than its header");
        root_ = le32(h);
        pages_ = le32(h + 4);
        int keyLength = le16(h + 12);
        maxKeysStated_ = le16(h + 14);
        keyType_ = le16(h + 16);
        groupStated_ = le16(h + 18);
        if (keyLength < 1 || keyLength > 100) damaged(path, "its key length " + std::to_string(keyLength) + " is not 1 to 100");
        layout_ = layoutFor(keyLength, keyType_ != 0);
        std::string expr;
        for (std::size_t i = 24; i < pageBytes && h[i] != 0; ++i) expr += static_cast<char>(h[i]);
        while (!expr.empty() && expr.back() == ' ') expr.pop_back();
        info_.name = upperAscii(files::fileStem(path));
        info_.expression = expr;
        info_.type = layout_.numeric ? KeyType::Numeric : KeyType::Character;
        info_.keyLength = keyLength;
        info_.unique = h[23] != 0;
        fileBytes_ = files::fileSize(fd, path);
    }

    IndexFormat format() const override { return IndexFormat::Ndx; }
    const std::string& path() const override { return path_; }
    std::vector<IndexTag*> tags() override { return {this}; }
    const TagInfo& info() const override { return info_; }

    std::string check(std::uint32_t recordCount) override
    {
        if (keyType_ > 1) return "its key type " + std::to_string(keyType_) + " is not 0 or 1";
        if (layout_.numeric && layout_.keyLength != 8) return "its numeric keys are not 8 bytes";
        if (groupStated_ != layout_.groupLength || maxKeysStated_ != layout_.maxKeys)
            return "its entry size or keys per page do not match its key length";
        if (root_ == 0 || root_ >= pages_) return "its root page " + std::to_string(root_) + " is outside the file";
        if (fileBytes_ < static_cast<std::uint64_t>(pages_) * pageBytes) return "it is shorter than its header says";
        // The whole tree, when it is small enough to read at every open: one key per record.
        if (fileBytes_ > (8u << 20)) return {};
        std::uint32_t keys = 0;
        std::set<std::uint32_t> seen;
        std::string problem = countKeys(root_, keys, seen, 0);
        if (!problem.empty()) return problem;
        // A unique index holds the first record of each key only.
        if (info_.unique ? keys > recordCount : keys != recordCount)
            return "it holds " + std::to_string(keys) + " keys for " + std::to_string(recordCount) + " records";
        return {};
    }

    void scan(const std::function<bool(const KeyEntry&)>& visit) override
    {
        trimCache();
        walk(root_, nullptr, nullptr, visit, 0);
    }

    void range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit) override
    {
        trimCache();
        std::string lo = low ? encodeKey(*low, layout_) : std::string{}, hi = high ? encodeKey(*high, layout_) : std::string{};
        walk(root_, low ? &lo : nullptr, high ? &hi : nullptr, visit, 0);
    }

    bool contains(const Key& key) override
    {
        bool found = false;
        range(&key, &key, [&](const KeyEntry&) { return !(found = true); });
        return found;
    }

    void insert(const Key& key, std::uint32_t record) override
    {
        requireWritable();
        std::string k = encodeKey(key, layout_);
        std::optional<std::pair<std::string, std::uint32_t>> split = insertInto(root_, k, record, 0);
        if (split) {
            // A new root over the old one and its new sibling.
            Page p(static_cast<std::size_t>(layout_.keyLength));
            p.leaf = false;
            p.keys.push_back(split->first);
            p.children = {root_, split->second};
            root_ = allocate(std::move(p));
            headerDirty_ = true;
        }
    }

    bool erase(const Key& key, std::uint32_t record) override
    {
        requireWritable();
        std::string k = encodeKey(key, layout_);
        bool emptied = false;
        if (!eraseFrom(root_, k, record, emptied, 0)) return false;
        // A root left with a single child gives way to it.
        for (Page* p = load(root_); !p->leaf && p->children.size() == 1; p = load(root_)) {
            root_ = p->children[0];
            headerDirty_ = true;
        }
        return true;
    }

    void flush() override
    {
        if (dirty_.empty() && !headerDirty_) return;
        std::sort(dirty_.begin(), dirty_.end());
        // Runs of neighbouring pages (the new ones at the end, above all) in one write each.
        std::vector<std::uint8_t> run;
        std::uint32_t first = 0;
        auto writeRun = [&] {
            if (!run.empty())
                files::writeAt(fd_.get(), path_, run.data(), run.size(), static_cast<std::uint64_t>(first) * pageBytes);
            run.clear();
        };
        for (std::uint32_t n : dirty_) {
            if (run.empty() || n != first + run.size() / pageBytes) {
                writeRun();
                first = n;
            }
            run.resize(run.size() + pageBytes);
            encodePage(cache_.at(n), layout_, run.data() + run.size() - pageBytes);
        }
        writeRun();
        std::uint8_t h[8];
        putLe32(h, root_);
        putLe32(h + 4, pages_);
        files::writeAt(fd_.get(), path_, h, sizeof h, 0);
        files::syncData(fd_.get(), path_);
        for (std::uint32_t n : dirty_) cache_.at(n).dirty = false;
        dirty_.clear();
        headerDirty_ = false;
        trimCache();
    }

private:
    void requireWritable() const
    {
        if (!writable_) throw Error(ErrorCode::ReadOnly, "The index file " + quote(path_) + " was opened read-only.");
    }

    static constexpr int maxDepth = 64;

    // The page `n`, read when it is not in memory; it stays there until the
    // cache is trimmed (never while pages wait to be written).
    Page* load(std::uint32_t n)
    {
        if (auto it = cache_.find(n); it != cache_.end()) return &it->second;
        if (n == 0 || n >= pages_) damaged(path_, "a page points outside the file");
        std::uint8_t b[pageBytes];
        if (files::readAt(fd_.get(), path_, b, pageBytes, static_cast<std::uint64_t>(n) * pageBytes) < pageBytes)
            damaged(path_, "page " + std::to_string(n) + " is cut short");
        Page page(static_cast<std::size_t>(layout_.keyLength));
        Page* p = &page;
        std::uint32_t count = le32(b);
        std::size_t g = static_cast<std::size_t>(layout_.groupLength);
        if (4 + count * g > pageBytes) damaged(path_, "page " + std::to_string(n) + " holds too many keys");
        p->leaf = count == 0 || le32(b + 4) == 0;
        if (!p->leaf && 4 + (count + 1) * g > pageBytes) damaged(path_, "page " + std::to_string(n) + " holds too many keys");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = b + 4 + i * g;
            p->keys.push_back({reinterpret_cast<const char*>(e + 8), static_cast<std::size_t>(layout_.keyLength)});
            if (p->leaf) p->records.push_back(le32(e + 4));
            else p->children.push_back(le32(e));
        }
        if (!p->leaf) p->children.push_back(le32(b + 4 + count * g));
        return &cache_.emplace(n, std::move(page)).first->second;
    }

    // Pages read are kept only within bounds; the upper levels, which every
    // seek and insert passes, go last.
    void trimCache()
    {
        if (cache_.size() < cachedPages || !dirty_.empty()) return;
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->second.leaf) it = cache_.erase(it); else ++it;
        }
        if (cache_.size() >= cachedPages) cache_.clear();
    }

    std::uint32_t allocate(Page&& p)
    {
        std::uint32_t n = pages_++;
        touch(n, cache_.emplace(n, std::move(p)).first->second);
        headerDirty_ = true;
        return n;
    }

    void touch(std::uint32_t n, Page& p)
    {
        if (p.dirty) return;
        p.dirty = true;
        dirty_.push_back(n);
    }

    // Counts the keys below page `n` reading each page once, without keeping it.
    std::string countKeys(std::uint32_t n, std::uint32_t& keys, std::set<std::uint32_t>& seen, int depth)
    {
        if (depth > maxDepth || !seen.insert(n).second) return "its pages form a loop";
        if (n == 0 || n >= pages_) return "a page points outside the file";
        std::uint8_t b[pageBytes];
        if (files::readAt(fd_.get(), path_, b, pageBytes, static_cast<std::uint64_t>(n) * pageBytes) < pageBytes)
            return "page " + std::to_string(n) + " is cut short";
        std::uint32_t count = le32(b);
        std::size_t g = static_cast<std::size_t>(layout_.groupLength);
        bool leaf = count == 0 || le32(b + 4) == 0;
        if (4 + (count + (leaf ? 0 : 1)) * g > pageBytes) return "page " + std::to_string(n) + " holds too many keys";
        if (leaf) {
            keys += count;
            return {};
        }
        for (std::uint32_t i = 0; i <= count; ++i)
            if (std::string s = countKeys(le32(b + 4 + i * g), keys, seen, depth + 1); !s.empty()) return s;
        return {};
    }

    // Whether every entry of the subtree at `n` comes before (k, record): its
    // last entry does. (A key above a child may be higher than what the child
    // still holds after erases, so the entry itself decides.)
    bool allBefore(std::uint32_t n, const std::string& k, std::uint32_t record, int depth)
    {
        Page* p = load(n);
        if (depth > maxDepth) damaged(path_, "its pages form a loop");
        if (!p->leaf) return allBefore(p->children.back(), k, record, depth + 1);
        if (p->keys.empty()) return true;
        int c = compareKeys(p->keys.back(), k, layout_);
        return c < 0 || (c == 0 && p->records.back() < record);
    }

    bool walk(std::uint32_t n, const std::string* lo, const std::string* hi,
              const std::function<bool(const KeyEntry&)>& visit, int depth)
    {
        if (depth > maxDepth) damaged(path_, "its pages form a loop");
        Page* p = load(n);
        if (p->leaf) {
            for (std::size_t i = 0; i < p->keys.size(); ++i) {
                if (lo && compareKeys(p->keys[i], *lo, layout_) < 0) continue;
                if (hi && compareKeys(p->keys[i], *hi, layout_) > 0) return false;
                if (!visit(KeyEntry{decodeKey(p->keys[i], layout_), p->records[i]})) return false;
            }
            return true;
        }
        std::size_t i = 0;
        if (lo)
            while (i < p->keys.size() && compareKeys(p->keys[i], *lo, layout_) < 0) ++i;
        for (; i < p->children.size(); ++i) {
            if (!walk(p->children[i], lo, hi, visit, depth + 1)) return false;
            if (hi && i < p->keys.size() && compareKeys(p->keys[i], *hi, layout_) > 0) return false;
        }
        return true;
    }

    // Inserts into the subtree at `n`; when the page splits, the highest key
    // of its lower half and the new page that holds the upper half.
    std::optional<std::pair<std::string, std::uint32_t>> insertInto(std::uint32_t n, const std::string& k,
                                                                     std::uint32_t record, int depth)
    {
        if (depth > maxDepth) damaged(path_, "its pages form a loop");
        Page* p = load(n);
        if (p->leaf) {
            // After every entry up to (k, record).
            std::size_t i = 0, hi = p->keys.size();
            while (i < hi) {
                std::size_t mid = (i + hi) / 2;
                int c = compareKeys(p->keys[mid], k, layout_);
                if (c < 0 || (c == 0 && p->records[mid] <= record)) i = mid + 1; else hi = mid;
            }
            p->keys.insertAt(i, k);
            p->records.insert(p->records.begin() + static_cast<std::ptrdiff_t>(i), record);
            touch(n, *p);
            if (static_cast<int>(p->keys.size()) <= layout_.maxKeys) return std::nullopt;
            Page right(static_cast<std::size_t>(layout_.keyLength));
            std::size_t half = (p->keys.size() + 1) / 2;
            right.keys = p->keys.split(half);
            right.records.assign(p->records.begin() + static_cast<std::ptrdiff_t>(half), p->records.end());
            p->records.resize(half);
            return std::pair{std::string(p->keys.back()), allocate(std::move(right))};
        }
        // The first key not below k.
        std::size_t i = 0;
        for (std::size_t hi = p->keys.size(); i < hi;) {
            std::size_t mid = (i + hi) / 2;
            if (compareKeys(p->keys[mid], k, layout_) < 0) i = mid + 1; else hi = mid;
        }
        // Equal keys in record order: past the children whose equal keys all come before this record.
        while (i < p->keys.size() && compareKeys(p->keys[i], k, layout_) == 0 &&
               allBefore(p->children[i], k, record, depth + 1))
            ++i;
        auto split = insertInto(p->children[i], k, record, depth + 1);
        if (!split) return std::nullopt;
        p->keys.insertAt(i, split->first);
        p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(i) + 1, split->second);
        touch(n, *p);
        if (static_cast<int>(p->children.size()) <= layout_.maxKeys) return std::nullopt;
        // The lower half keeps its last child without a key; that key goes up.
        Page right(static_cast<std::size_t>(layout_.keyLength));
        right.leaf = false;
        std::size_t m = p->children.size() / 2;
        right.children.assign(p->children.begin() + static_cast<std::ptrdiff_t>(m), p->children.end());
        right.keys = p->keys.split(m);
        std::string up(p->keys[m - 1]);
        p->children.resize(m);
        p->keys.resize(m - 1);
        return std::pair{up, allocate(std::move(right))};
    }

    bool eraseFrom(std::uint32_t n, const std::string& k, std::uint32_t record, bool& emptied, int depth)
    {
        if (depth > maxDepth) damaged(path_, "its pages form a loop");
        Page* p = load(n);
        emptied = false;
        if (p->leaf) {
            for (std::size_t i = 0; i < p->keys.size(); ++i) {
                if (p->records[i] != record || compareKeys(p->keys[i], k, layout_) != 0) continue;
                p->keys.eraseAt(i);
                p->records.erase(p->records.begin() + static_cast<std::ptrdiff_t>(i));
                touch(n, *p);
                emptied = p->keys.empty();
                return true;
            }
            return false;
        }
        std::size_t i = 0;
        while (i < p->keys.size() && compareKeys(p->keys[i], k, layout_) < 0) ++i;
        for (; i < p->children.size(); ++i) {
            bool childEmpty = false;
            if (eraseFrom(p->children[i], k, record, childEmpty, depth + 1)) {
                if (childEmpty) {
                    // An empty page leaves the tree (its space stays unused, as in dBase).
                    p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(i));
                    p->keys.eraseAt(i < p->keys.size() ? i : i - 1);
                    touch(n, *p);
                } else if (Page* c = load(p->children[i]); !c->leaf && c->keys.empty()) {
                    // A page left with one child and no key gives way to that child.
                    p->children[i] = c->children[0];
                    touch(n, *p);
                }
                emptied = p->children.empty();
                return true;
            }
            if (i >= p->keys.size() || compareKeys(p->keys[i], k, layout_) > 0) break;
        }
        return false;
    }

    std::string path_;
    bool writable_;
    files::FileHandle fd_;
    std::uint32_t root_ = 0, pages_ = 0;
    int maxKeysStated_ = 0, keyType_ = 0, groupStated_ = 0;
    std::uint64_t fileBytes_ = 0;
    Layout layout_;
    TagInfo info_;
    static constexpr std::size_t cachedPages = 4096;
    std::unordered_map<std::uint32_t, Page> cache_;  // pages stay where they are while others come and go
    std::vector<std::uint32_t> dirty_;  // pages to write at the next flush, each once
    bool headerDirty_ = false;
};

} // namespace

std::unique_ptr<IndexFile> openNdx(const std::string& path, bool writable)
{
    return std::make_unique<NdxFile>(path, writable);
}

void writeNdx(const std::string& path, const TagContent& tag)
{
    // Numbers and dates are doubles; text (and T/F) is stored as it is.
    bool numeric = tag.info.type == KeyType::Numeric || tag.info.type == KeyType::Date;
    int keyLength = numeric ? 8 : tag.info.keyLength;
    if (keyLength < 1 || keyLength > 100)
        throw Error(ErrorCode::InvalidSize, "The key of the index " + quote(tag.info.name) + " is " +
                                                std::to_string(keyLength) + " bytes long; .ndx keys hold 1 to 100.");
    Layout l = layoutFor(keyLength, numeric);
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    entries.reserve(tag.entries.size());
    for (const auto& e : tag.entries) entries.emplace_back(encodeKey(e.key, l), e.record);
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        int c = compareKeys(a.first, b.first, l);
        return c < 0 || (c == 0 && a.second < b.second);
    });
    // Full leaves, then each level of interior pages over the one below.
    std::vector<Page> pages;
    struct Child {
        std::uint32_t page;
        std::string highest;
    };
    std::vector<Child> level;
    std::size_t per = static_cast<std::size_t>(l.maxKeys);
    for (std::size_t at = 0; at < entries.size() || pages.empty(); at += per) {
        Page p(static_cast<std::size_t>(keyLength));
        for (std::size_t i = at; i < std::min(entries.size(), at + per); ++i) {
            p.keys.push_back(entries[i].first);
            p.records.push_back(entries[i].second);
        }
        std::string highest = p.keys.empty() ? std::string{} : std::string(p.keys.back());
        pages.push_back(std::move(p));
        level.push_back({static_cast<std::uint32_t>(pages.size()), highest});
        if (entries.empty()) break;
    }
    while (level.size() > 1) {
        std::vector<Child> up;
        for (std::size_t at = 0; at < level.size();) {
            std::size_t n = std::min(per, level.size() - at);
            // No interior page with a single child: the last two share.
            if (level.size() - at - n == 1) --n;
            Page p(static_cast<std::size_t>(keyLength));
            p.leaf = false;
            for (std::size_t i = at; i < at + n; ++i) {
                p.children.push_back(level[i].page);
                if (i + 1 < at + n) p.keys.push_back(level[i].highest);
            }
            pages.push_back(std::move(p));
            up.push_back({static_cast<std::uint32_t>(pages.size()), level[at + n - 1].highest});
            at += n;
        }
        level = std::move(up);
    }
    std::string expression = tag.info.expression;
    std::vector<std::uint8_t> out = headerBytes(level[0].page, static_cast<std::uint32_t>(pages.size() + 1), l,
                                                tag.info.unique, expression);
    out.resize((pages.size() + 1) * pageBytes);
    for (std::size_t i = 0; i < pages.size(); ++i) encodePage(pages[i], l, out.data() + (i + 1) * pageBytes);
    files::replaceFile(path, out);
}

} // namespace orvane::engine::xbase::index
