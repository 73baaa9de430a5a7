// The 512-byte pages of one FoxPro index file (.cdx or .idx): nodes read on
// demand and kept, new nodes taken from the free list or the end of the
// file, emptied nodes given back to the free list (each free page holds the
// offset of the next in its first 4 bytes; the file header holds the
// first), and flush(), which writes what changed:
//   1. a mark in bytes of the file header that the format leaves unused,
//      then a sync;
//   2. new nodes (nothing on disk points at them yet), changed nodes from
//      the leaves up, pages given back to the free list, and the header
//      pages (tag headers with their root offsets, the file header with the
//      free list's first page and its change counter), then a sync;
//   3. the mark cleared, then a sync: the change is whole and durable.
// A crash before the mark is on disk leaves the old tree, one after it is
// cleared the new; a crash between leaves the mark, which the next open's
// check reports (the tree may hold some of the changes and not others), so
// that the table opens read-only until the index is rebuilt. Within step 2
// the order keeps what a reader that knows no mark finds as sound as the
// format allows. No file is left with the mark unless a write was cut short.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/files/file_io.h"
#include "engine/xbase/index/compact_node.h"

namespace orvane::engine::xbase::index {

// Where the file header keeps the mark of a write in progress: in the
// reserved bytes of a compact header (36-501) and the unused end of a plain
// .idx header (456-511).
constexpr std::uint32_t foxWriteMarkAt = 480;
bool foxWriteMarked(const std::uint8_t* header);

class FoxPages {
public:
    // Throws Error(FileNotFound, PermissionDenied or IoError) naming `path`.
    FoxPages(std::string path, bool writable);
    const std::string& path() const { return path_; }
    bool writable() const { return writable_; }
    std::uint64_t size() const { return size_; }
    // Where the file will end once what is pending is written.
    std::uint64_t end() const { return std::max(size_, end_); }

    // `n` bytes at `offset`; throws Error(DatabaseDamaged) when the file ends first.
    void read(std::uint32_t offset, std::uint8_t* buf, std::size_t n) const;
    // The node at `offset`, read with `codec` the first time.
    FoxNode& node(std::uint32_t offset, const FoxNodeCodec& codec);
    // A new empty node; written at the next flush.
    FoxNode& create(const FoxNodeCodec& codec, std::uint16_t attributes);
    void changed(const FoxNode& node) { dirty_.insert(node.offset); }
    // Gives the node's page back to the free list.
    void release(std::uint32_t offset);
    // Bytes written to a header page at the next flush (step 3).
    void setHeader(std::uint32_t offset, std::vector<std::uint8_t> bytes);
    // The free list's first page as the file header keeps it, and what
    // ends the list in the last free page (0 in .cdx files, -1 in plain .idx).
    void setFreeHead(std::uint32_t head, std::uint32_t end = 0);
    std::uint32_t freeHead() const;
    bool pending() const { return !dirty_.empty() || !headers_.empty() || freeChanged_; }
    // Drops every unchanged node read so far.
    void forget();
    // After another program changed the file: its size read again, the
    // free list to be read again, nothing kept (none may be changed).
    void reload();
    // `n` bytes at `offset` as the file holds them now; fewer at its end.
    std::size_t readNow(std::uint32_t offset, std::uint8_t* buf, std::size_t n) const;
    // The same once more than a few thousand are kept, so that a scan of a
    // large tag, or a file kept open through many flushes, does not hold
    // the whole file in memory (flush() trims too).
    void trim()
    {
        if (nodes_.size() > 8192) forget();
    }
    void flush();

private:
    struct Cached {
        FoxNode node;
        const FoxNodeCodec* codec = nullptr;
    };
    void loadFreeList();

    std::string path_;
    bool writable_;
    files::FileHandle fd_;
    std::uint64_t size_ = 0, end_ = 0;
    std::unordered_map<std::uint32_t, Cached> nodes_;  // each node stays where it is while others come and go
    std::unordered_set<std::uint32_t> dirty_;  // marked at every change: kept in no order, sorted when written
    std::set<std::uint32_t> fresh_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> headers_;
    std::uint32_t freeHeadOnDisk_ = 0, freeEnd_ = 0;
    bool freeLoaded_ = false, freeChanged_ = false;
    std::vector<std::uint32_t> free_;  // the free list, first page first
    std::map<std::uint32_t, std::uint32_t> linkOnDisk_;  // free page: the link it holds on disk
};

} // namespace orvane::engine::xbase::index
