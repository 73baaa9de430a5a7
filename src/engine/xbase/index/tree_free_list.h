// The free blocks of an .mdx or .ntx file, kept so that a crash never
// leaves a block both listed free and used by a tree: the chain the header
// lists, and in front of it the blocks the last flush freed, which the next
// flush (or closing the file) links into the chain on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::engine::xbase::index {

class TreeFreeList {
public:
    // Blocks of `blockBytes` at position * `unitBytes`; a free block keeps
    // the position of the next at byte `linkAt`.
    TreeFreeList(std::uint32_t blockBytes, std::uint32_t unitBytes, std::uint32_t linkAt)
        : blockBytes_(blockBytes), unitBytes_(unitBytes), linkAt_(linkAt) {}

    void addListed(std::uint32_t at) { blocks_.push_back(at); }  // the header's chain, in order
    bool empty() const { return taken_ >= blocks_.size(); }
    std::uint32_t take() { return blocks_[taken_++]; }
    void release(std::uint32_t at) { released_.push_back(at); }

    // During a flush, after its blocks are taken: whether some came from
    // the chain on disk (the header must drop them before they are reused),
    // and the head the header names once the taken ones are gone.
    bool takesListed() const { return taken_ > unlisted_; }
    std::uint32_t headAfterTaking() const { return taken_ < blocks_.size() ? blocks_[taken_] : 0; }
    // Links the blocks freed by the last flush that stay free into the chain.
    void writeLinks(int fd, const std::string& path) const;
    // Once the header names headAfterTaking() and the new trees are the
    // file's: the blocks the old trees used become free.
    void settle();
    // On closing: links and lists what the last flush freed. Never throws;
    // blocks it cannot list stay unused.
    void listOnClose(int fd, const std::string& path, std::uint64_t headAt) noexcept;

private:
    // Links blocks [from, to) one to the next and the last to `tail`.
    void link(int fd, const std::string& path, size_t from, size_t to, std::uint32_t tail) const;

    std::uint32_t blockBytes_, unitBytes_, linkAt_;
    std::vector<std::uint32_t> blocks_;    // the next to use first
    size_t unlisted_ = 0;                  // at the front: freed by the last flush, not on disk yet
    size_t taken_ = 0;                     // taken from the front since the last flush
    std::vector<std::uint32_t> released_;  // no longer used by the trees being flushed
};

} // namespace orvane::engine::xbase::index
