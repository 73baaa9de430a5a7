// The keys of one index node or page side by side in one buffer, a fixed
// number of bytes each, as the .ndx and .mdx formats store them: one
// allocation per node however many keys it holds, and a search that reads
// contiguous memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::engine::xbase::index {

class KeyList {
public:
    explicit KeyList(std::size_t width = 0) : width_(width) {}
    std::size_t width() const { return width_; }
    std::size_t size() const { return width_ ? bytes_.size() / width_ : 0; }
    bool empty() const { return bytes_.empty(); }
    std::string_view operator[](std::size_t i) const { return {bytes_.data() + i * width_, width_}; }
    std::string_view back() const { return (*this)[size() - 1]; }

    // A key of another length is cut or padded with blanks to the width.
    void insertAt(std::size_t i, std::string_view k)
    {
        if (k.size() == width_) bytes_.insert(i * width_, k.data(), width_);
        else bytes_.insert(i * width_, fitted(k));
    }
    void push_back(std::string_view k) { insertAt(size(), k); }
    void set(std::size_t i, std::string_view k)
    {
        if (k.size() == width_) bytes_.replace(i * width_, width_, k.data(), width_);
        else bytes_.replace(i * width_, width_, fitted(k));
    }
    void eraseAt(std::size_t i) { bytes_.erase(i * width_, width_); }
    void pop_back() { bytes_.resize(bytes_.size() - width_); }
    void resize(std::size_t n) { bytes_.resize(n * width_); }
    void clear() { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n * width_); }

    // The keys from `from` on, taken out of this list.
    KeyList split(std::size_t from)
    {
        KeyList tail(width_);
        tail.bytes_ = bytes_.substr(from * width_);
        resize(from);
        return tail;
    }
    // The first `n` keys, taken out of this list.
    KeyList takeFront(std::size_t n)
    {
        KeyList head(width_);
        head.bytes_ = bytes_.substr(0, n * width_);
        bytes_.erase(0, n * width_);
        return head;
    }

private:
    std::string fitted(std::string_view k) const
    {
        std::string s(k.substr(0, std::min(k.size(), width_)));
        s.resize(width_, ' ');
        return s;
    }

    std::size_t width_;
    std::string bytes_;
};

} // namespace orvane::engine::xbase::index
