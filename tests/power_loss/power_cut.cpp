// The power-cut disk of the power-loss tests (xBase through the file layer,
// the native driver through a SQLite VFS).
#include "power_cut.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace power_loss {
namespace {

std::vector<std::uint8_t> contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void place(std::vector<std::uint8_t>& file, std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    if (file.size() < offset + size) file.resize(offset + size, 0);
    std::copy(data, data + size, file.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

PowerCut::PowerCut(long cutAt, Mode mode, unsigned seed) : cutAt_(cutAt), mode_(mode), random_(seed)
{
    orvane::engine::files::setWriteSeam(this);
}

PowerCut::~PowerCut() { orvane::engine::files::setWriteSeam(nullptr); }

long PowerCut::syncs(const std::string& path) const
{
    auto it = syncs_.find(path);
    return it == syncs_.end() ? 0 : it->second;
}

void PowerCut::remember(const std::string& path)
{
    if (!durable_.count(path)) durable_[path] = contentOf(path);  // as it was when the test began
}

bool PowerCut::beforeWrite(const std::string& path)
{
    if (cut_) return false;
    if (writes_++ == cutAt_) {
        cut_ = true;
        return false;
    }
    remember(path);
    gone_.erase(path);
    return true;
}

void PowerCut::wrote(const std::string& path, const void* buf, std::size_t size, std::uint64_t offset)
{
    const auto* p = static_cast<const std::uint8_t*>(buf);
    pending_.push_back({path, offset, std::vector<std::uint8_t>(p, p + size)});
}

void PowerCut::synced(const std::string& path)
{
    if (cut_) return;
    // What the file holds now is on the disk (the real flush is not needed for that).
    remember(path);
    durable_[path] = contentOf(path);
    std::erase_if(pending_, [&](const Pending& w) { return w.path == path; });
    ++syncs_[path];
}

void PowerCut::removed(const std::string& path)
{
    if (cut_) return;
    durable_.erase(path);
    std::erase_if(pending_, [&](const Pending& w) { return w.path == path; });
    gone_[path] = true;
}

void PowerCut::write(int fd, const std::string& path, const void* buf, std::size_t size, std::uint64_t offset)
{
    if (cut_) return;
    if (!beforeWrite(path)) throw PowerCutHappened();
    WriteSeam::write(fd, path, buf, size, offset);
    wrote(path, buf, size, offset);
}

void PowerCut::sync(int, const std::string& path) { synced(path); }

void PowerCut::settle()
{
    std::map<std::string, std::vector<std::uint8_t>> disk = durable_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending& w = pending_[i];
        auto& file = disk[w.path];
        switch (mode_) {
        case Mode::Drop: break;
        case Mode::Tear: {
            // Every write reached the disk but the last, which stops at a sector boundary.
            std::size_t keep = w.data.size();
            if (i + 1 == pending_.size()) {
                std::vector<std::size_t> cuts{0};
                for (std::uint64_t b = (w.offset / sector + 1) * sector; b < w.offset + w.data.size(); b += sector)
                    cuts.push_back(static_cast<std::size_t>(b - w.offset));
                keep = cuts[std::uniform_int_distribution<std::size_t>(0, cuts.size() - 1)(random_)];
            }
            place(file, w.offset, w.data.data(), keep);
            break;
        }
        case Mode::Reorder: {
            // Each sector of each write reached the disk or did not, whatever the order they were written in.
            std::uint64_t at = w.offset, end = w.offset + w.data.size();
            while (at < end) {
                std::uint64_t next = std::min(end, (at / sector + 1) * sector);
                if (random_() & 1) place(file, at, w.data.data() + (at - w.offset), static_cast<std::size_t>(next - at));
                at = next;
            }
            break;
        }
        }
    }
    for (const auto& [path, removed] : gone_)
        if (removed) std::remove(path.c_str());
    for (const auto& [path, bytes] : disk) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

} // namespace power_loss
