// The index files of an xBase table, behind one interface that the table
// uses to keep them current: .ndx (dBase III), .ntx (dBase III compilers),
// .mdx (dBase IV production index), .cdx (FoxPro compound) and .idx (FoxPro
// single index, compact and not). Each format lives in its own file; this
// header is the contract between them and the table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/xbase/index/index_key.h"

namespace orvane::engine::xbase::index {

enum class IndexFormat { Ndx, Ntx, Mdx, Cdx, Idx };

// What a tag is, as its file stores it.
struct TagInfo {
    std::string name;        // upper case; the file stem for the one-key formats
    std::string expression;  // the key expression as stored
    std::string condition;   // the FOR expression; empty when there is none
    KeyType type = KeyType::Character;
    int keyLength = 0;       // bytes of a stored key
    int decimals = 0;        // .ntx numeric keys: digits after the point
    bool unique = false;
    bool candidate = false;  // FoxPro: a candidate (primary) tag, unique too
    bool descending = false;
    std::string collation;   // FoxPro: the collation sequence; empty or "MACHINE" is byte order
};

struct KeyEntry {
    Key key;
    std::uint32_t record = 0;  // 1-based record number in the .dbf
};

// One tag: an ordered set of (key, record) entries. Entries with equal keys
// are kept in record-number order. Changes stay in memory until the file's
// flush().
class IndexTag {
public:
    virtual ~IndexTag() = default;
    virtual const TagInfo& info() const = 0;
    // Every entry in the tag's order (descending tags from the highest key),
    // until `visit` returns false.
    virtual void scan(const std::function<bool(const KeyEntry&)>& visit) = 0;
    // The entries with low <= key <= high in key order (null: unbounded),
    // compared as the tag compares keys; for equality pass the same key twice.
    virtual void range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit) = 0;
    virtual bool contains(const Key& key) = 0;
    virtual void insert(const Key& key, std::uint32_t record) = 0;
    // False when the tag holds no such entry.
    virtual bool erase(const Key& key, std::uint32_t record) = 0;
    // For the formats that do not record the type of their keys (.cdx,
    // .idx, which read as Character until told): the table sets it from
    // the key expression before reading or changing keys. Others ignore it.
    virtual void setKeyType(KeyType) {}
};

class IndexFile {
public:
    virtual ~IndexFile() = default;
    virtual IndexFormat format() const = 0;
    virtual const std::string& path() const = 0;
    virtual std::vector<IndexTag*> tags() = 0;
    // A cheap check of the file against its table on open: the header's
    // signature and sizes, and the key count where the format keeps one.
    // Empty when sound, otherwise what is wrong, for the read-only reason.
    virtual std::string check(std::uint32_t recordCount) = 0;
    // Writes every page changed since the last flush and makes it durable.
    virtual void flush() = 0;
    // For a file about to be closed without the table's lock: the blocks its
    // last flush freed stay unused instead of being linked into a free list
    // that another writer may be changing at that moment.
    virtual void keepFreedUnlisted() {}
};

// A tag's complete content, for writing a new file or tag from scratch
// (creating an index, rebuilding a stale one). Entries in any order.
struct TagContent {
    TagInfo info;
    std::vector<KeyEntry> entries;
};

// What a new multi-tag file records about its table.
struct NewFileOptions {
    std::string tableName;  // .mdx: the table's name as its header keeps it
    int blockBytes = 512;   // .mdx block size
};

// Opening an existing file. Throws Error (DatabaseDamaged naming the
// file) for a file whose structure cannot be read at all.
std::unique_ptr<IndexFile> openNdx(const std::string& path, bool writable);
std::unique_ptr<IndexFile> openNtx(const std::string& path, bool writable);
std::unique_ptr<IndexFile> openMdx(const std::string& path, bool writable);
std::unique_ptr<IndexFile> openCdx(const std::string& path, bool writable);
std::unique_ptr<IndexFile> openIdx(const std::string& path, bool writable);

// Writing a complete file holding exactly these tags, replacing any file at
// `path` only once the new one is whole (written beside it and renamed).
// The one-key formats take exactly one tag.
void writeNdx(const std::string& path, const TagContent& tag);
void writeNtx(const std::string& path, const TagContent& tag);
void writeMdx(const std::string& path, const std::vector<TagContent>& tags, const NewFileOptions& options);
void writeCdx(const std::string& path, const std::vector<TagContent>& tags);
void writeIdx(const std::string& path, const TagContent& tag, bool compact);

} // namespace orvane::engine::xbase::index
