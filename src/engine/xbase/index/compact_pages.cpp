// The pages of a FoxPro index file: see compact_pages.h.
#include "engine/xbase/index/compact_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "engine/error.h"
#include "engine/xbase/dbf_format.h"

namespace orvane::engine::xbase::index {
namespace {

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + path + " is damaged: " + what);
}

bool noPage(std::uint32_t offset) { return offset == 0 || offset == foxNoNode; }

constexpr std::uint8_t writeMark[4] = {'O', 'R', 'V', 'W'};

} // namespace

bool foxWriteMarked(const std::uint8_t* header)
{
    return std::any_of(header + foxWriteMarkAt, header + foxWriteMarkAt + 4, [](std::uint8_t b) { return b != 0; });
}

FoxPages::FoxPages(std::string path, bool writable) : path_(std::move(path)), writable_(writable)
{
    fd_ = files::FileHandle(::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd_.valid()) {
        int e = errno;
        if (e == ENOENT) throw Error(ErrorCode::FileNotFound, "The index file " + path_ + " does not exist");
        if (e == EACCES || e == EPERM || e == EROFS)
            throw Error(ErrorCode::PermissionDenied, "Orvane may not open the index file " + path_);
        throw Error(ErrorCode::IoError, "Cannot open the index file " + path_ + ": " + std::strerror(e));
    }
    size_ = files::fileSize(fd_.get(), path_);
    end_ = (size_ + foxNodeBytes - 1) / foxNodeBytes * foxNodeBytes;
}

void FoxPages::read(std::uint32_t offset, std::uint8_t* buf, std::size_t n) const
{
    if (offset + static_cast<std::uint64_t>(n) > size_ ||
        files::readAt(fd_.get(), path_, buf, n, offset) != n)
        damaged(path_, "offset " + std::to_string(offset) + " lies past its end");
}

FoxNode& FoxPages::node(std::uint32_t offset, const FoxNodeCodec& codec)
{
    if (auto it = nodes_.find(offset); it != nodes_.end()) return it->second.node;
    if (offset % foxNodeBytes != 0 || offset < foxNodeBytes)
        damaged(path_, "a node offset " + std::to_string(offset) + " is not on a page");
    std::uint8_t page[foxNodeBytes];
    read(offset, page, foxNodeBytes);
    Cached c{codec.decode(page, offset, path_), &codec};
    return nodes_.emplace(offset, std::move(c)).first->second.node;
}

void FoxPages::loadFreeList()
{
    if (freeLoaded_) return;
    freeLoaded_ = true;
    // A list that leads outside the file or back into itself, or to a page
    // holding more than its link (taken for a node by a write the header did
    // not see: a crash), is not trusted: new pages then come from the end.
    auto distrust = [this] {
        free_.clear();
        linkOnDisk_.clear();
        freeChanged_ = true;
    };
    std::set<std::uint32_t> seen;
    std::uint8_t page[foxNodeBytes];
    for (std::uint32_t at = freeHeadOnDisk_; !noPage(at);) {
        if (at % foxNodeBytes != 0 || at + static_cast<std::uint64_t>(foxNodeBytes) > size_ || !seen.insert(at).second)
            return distrust();
        read(at, page, foxNodeBytes);
        if (std::any_of(page + 4, page + foxNodeBytes, [](std::uint8_t b) { return b != 0; })) return distrust();
        free_.push_back(at);
        at = le32(page);
        linkOnDisk_[free_.back()] = at;
    }
}

FoxNode& FoxPages::create(const FoxNodeCodec& codec, std::uint16_t attributes)
{
    loadFreeList();
    std::uint32_t offset = 0;
    if (!free_.empty()) {
        offset = free_.front();
        free_.erase(free_.begin());
        linkOnDisk_.erase(offset);
        freeChanged_ = true;
    } else {
        if (end_ + foxNodeBytes > 0xFFFFFFFFull) throw Error(ErrorCode::IoError, "The index file " + path_ + " is full");
        offset = static_cast<std::uint32_t>(end_);
        end_ += foxNodeBytes;
    }
    nodes_.erase(offset);
    Cached c;
    c.node.offset = offset;
    c.node.attributes = attributes;
    c.codec = &codec;
    fresh_.insert(offset);
    dirty_.insert(offset);
    return nodes_.emplace(offset, std::move(c)).first->second.node;
}

void FoxPages::release(std::uint32_t offset)
{
    loadFreeList();
    nodes_.erase(offset);
    dirty_.erase(offset);
    fresh_.erase(offset);
    free_.insert(free_.begin(), offset);
    freeChanged_ = true;
}

void FoxPages::setHeader(std::uint32_t offset, std::vector<std::uint8_t> bytes) { headers_[offset] = std::move(bytes); }

void FoxPages::setFreeHead(std::uint32_t head, std::uint32_t end)
{
    freeHeadOnDisk_ = head;
    freeEnd_ = end;
}

std::uint32_t FoxPages::freeHead() const
{
    if (!freeLoaded_) return freeHeadOnDisk_;
    return free_.empty() ? 0 : free_.front();
}

void FoxPages::forget()
{
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (dirty_.count(it->first)) ++it;
        else it = nodes_.erase(it);
    }
}

void FoxPages::reload()
{
    nodes_.clear();
    free_.clear();
    linkOnDisk_.clear();
    freeLoaded_ = freeChanged_ = false;
    size_ = files::fileSize(fd_.get(), path_);
    end_ = (size_ + foxNodeBytes - 1) / foxNodeBytes * foxNodeBytes;
}

std::size_t FoxPages::readNow(std::uint32_t offset, std::uint8_t* buf, std::size_t n) const
{
    return files::readAt(fd_.get(), path_, buf, n, offset);
}

void FoxPages::flush()
{
    if (!pending()) return;
    if (!writable_) throw Error(ErrorCode::ReadOnly, "The index file " + path_ + " is open read-only");
    std::uint8_t page[foxNodeBytes];
    // 1. The mark of a write in progress, on the header as it is on disk.
    files::writeAt(fd_.get(), path_, writeMark, sizeof writeMark, foxWriteMarkAt);
    files::syncData(fd_.get(), path_);
    if (auto it = headers_.find(0); it != headers_.end() && it->second.size() >= foxWriteMarkAt + sizeof writeMark)
        std::memcpy(it->second.data() + foxWriteMarkAt, writeMark, sizeof writeMark);
    auto writeNode = [&](std::uint32_t offset) {
        const Cached& c = nodes_.at(offset);
        c.codec->encode(c.node, page);
        files::writeAt(fd_.get(), path_, page, foxNodeBytes, offset);
        size_ = std::max<std::uint64_t>(size_, offset + static_cast<std::uint64_t>(foxNodeBytes));
    };
    // 2. New nodes, which nothing on disk reaches yet; changed nodes:
    // leaves, then interior nodes, roots last; the free list and headers.
    for (auto offset : fresh_) writeNode(offset);
    std::vector<std::uint32_t> order;
    for (auto offset : dirty_)
        if (!fresh_.count(offset)) order.push_back(offset);
    auto rank = [&](std::uint32_t offset) {
        const FoxNode& n = nodes_.at(offset).node;
        return n.root() ? 2 : n.leaf() ? 0 : 1;
    };
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return std::pair(rank(a), a) < std::pair(rank(b), b); });
    for (auto offset : order) writeNode(offset);
    if (freeChanged_) {
        // Only the free pages whose link is not yet the one on disk.
        for (std::size_t i = 0; i < free_.size(); ++i) {
            const std::uint32_t next = i + 1 < free_.size() ? free_[i + 1] : freeEnd_;
            if (auto it = linkOnDisk_.find(free_[i]); it != linkOnDisk_.end() && it->second == next) continue;
            std::memset(page, 0, foxNodeBytes);
            putLe32(page, next);
            files::writeAt(fd_.get(), path_, page, foxNodeBytes, free_[i]);
            linkOnDisk_[free_[i]] = next;
        }
    }
    for (const auto& [offset, bytes] : headers_) {
        files::writeAt(fd_.get(), path_, bytes.data(), bytes.size(), offset);
        size_ = std::max<std::uint64_t>(size_, offset + static_cast<std::uint64_t>(bytes.size()));
    }
    files::syncData(fd_.get(), path_);
    // 3. The mark cleared: the change is whole.
    const std::uint8_t clear[sizeof writeMark] = {};
    files::writeAt(fd_.get(), path_, clear, sizeof clear, foxWriteMarkAt);
    files::syncData(fd_.get(), path_);
    freeHeadOnDisk_ = freeHead();
    freeChanged_ = false;
    headers_.clear();
    dirty_.clear();
    fresh_.clear();
    trim();  // a file kept open through many flushes (a group of appends) holds a bounded part of itself
}

} // namespace orvane::engine::xbase::index
