// The free blocks of .mdx and .ntx files (see tree_free_list.h).
#include "engine/xbase/index/tree_free_list.h"

#include "engine/files/file_io.h"
#include "engine/xbase/index/tree_file_io.h"

namespace orvane::engine::xbase::index {

void TreeFreeList::link(int fd, const std::string& path, size_t from, size_t to, std::uint32_t tail) const
{
    std::vector<unsigned char> empty(blockBytes_, 0);
    for (size_t i = from; i < to; ++i) {
        put32(empty.data() + linkAt_, i + 1 < to ? blocks_[i + 1] : tail);
        files::writeAt(fd, path, empty.data(), empty.size(), std::uint64_t(blocks_[i]) * unitBytes_);
    }
}

void TreeFreeList::writeLinks(int fd, const std::string& path) const
{
    if (taken_ < unlisted_) link(fd, path, taken_, unlisted_, unlisted_ < blocks_.size() ? blocks_[unlisted_] : 0);
}

void TreeFreeList::settle()
{
    blocks_.erase(blocks_.begin(), blocks_.begin() + long(taken_));
    // The flush linked what it did not take into the chain its header names.
    unlisted_ = 0;
    taken_ = 0;
    blocks_.insert(blocks_.begin(), released_.begin(), released_.end());
    unlisted_ += released_.size();
    released_.clear();
}

void TreeFreeList::listOnClose(int fd, const std::string& path, std::uint64_t headAt) noexcept
{
    if (unlisted_ == 0 || taken_ != 0) return;
    try {
        // In front of the chain as the file lists it now: another writer may
        // have taken blocks from it since this one read it.
        unsigned char listed[4] = {};
        files::readAt(fd, path, listed, 4, headAt);
        link(fd, path, 0, unlisted_, get32(listed));
        files::syncData(fd, path);
        unsigned char head[4];
        put32(head, blocks_.front());
        files::writeAt(fd, path, head, 4, headAt);
        files::syncData(fd, path);
    } catch (...) {
        // The blocks stay unused; nothing that a tree needs is lost.
    }
}

} // namespace orvane::engine::xbase::index
