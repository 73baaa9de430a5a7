// .idx files, FoxPro's single-tag index, in both kinds: compact ones (a
// compact tag header, then compact nodes, as one tag of a .cdx) and the
// older plain ones (a 512-byte header with the key and FOR expressions as
// text, then nodes of whole keys, each followed by a record number in a
// leaf or a child's offset in an interior node).
#include <cstring>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "engine/files/new_file.h"
#include "engine/names.h"
#include "engine/xbase/dbf_format.h"
#include "engine/xbase/index/compact_header.h"
#include "engine/xbase/index/compact_key.h"
#include "engine/xbase/index/compact_pages.h"
#include "engine/xbase/index/compact_tree.h"
#include "engine/xbase/index/index_file.h"

namespace orvane::engine::xbase::index {
namespace {

constexpr int maxIdxKeyLength = 240;
constexpr std::size_t plainHeaderBytes = 512;
constexpr std::size_t plainExpressionAt = 16, plainConditionAt = 236, plainExpressionBytes = 220;

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + path + " is damaged: " + what);
}

std::string headerText(const std::uint8_t* at, std::size_t max)
{
    std::string s;
    for (std::size_t i = 0; i < max && at[i] != 0; ++i) s += static_cast<char>(at[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class IdxFile : public IndexFile {
public:
    IdxFile(const std::string& path, bool writable) : pages_(path, writable)
    {
        if (pages_.size() < plainHeaderBytes + foxNodeBytes) damaged(path, "it is shorter than its header");
        pages_.read(0, header_, plainHeaderBytes);
        compact_ = (header_[14] & foxCompact) != 0;
        std::string name = upperAscii(files::fileStem(path));
        TagInfo info;
        if (compact_) {
            if (pages_.size() < foxHeaderBytes + foxNodeBytes) damaged(path, "it is shorter than its header");
            pages_.read(0, header_, foxHeaderBytes);
            info = readCompactHeader(header_, name);
        } else {
            info.name = name;
            info.keyLength = le16(header_ + 12);
            info.unique = (header_[14] & foxUnique) != 0;
            info.expression = headerText(header_ + plainExpressionAt, plainExpressionBytes);
            info.condition = headerText(header_ + plainConditionAt, plainExpressionBytes);
        }
        if (info.keyLength < 1 || info.keyLength > maxIdxKeyLength) damaged(path, "its key length is out of range");
        pages_.setFreeHead(le32(header_ + 4) == foxNoNode ? 0 : le32(header_ + 4), compact_ ? 0 : foxNoNode);
        tree_ = std::make_unique<FoxTree>(pages_, info, le32(header_), compact_, [] {});
        tree_->setBeforeUse([this] { revalidate(); });
    }

    // Another program that changed the file since this one read it changed
    // its header's root, free list, change counter (compact) or size (plain):
    // then nothing read before is kept. (A plain .idx changed in place only
    // shows nothing here.)
    void revalidate()
    {
        if (pages_.pending()) return;
        std::uint8_t now[12];
        if (pages_.readNow(0, now, sizeof now) == sizeof now && std::memcmp(now, header_, sizeof now) == 0) return;
        pages_.reload();
        const std::size_t headerBytes = compact_ ? foxHeaderBytes : plainHeaderBytes;
        if (pages_.size() < headerBytes + foxNodeBytes) damaged(path(), "it is shorter than its header");
        pages_.read(0, header_, headerBytes);
        pages_.setFreeHead(le32(header_ + 4) == foxNoNode ? 0 : le32(header_ + 4), compact_ ? 0 : foxNoNode);
        tree_->setRoot(le32(header_));
    }

    IndexFormat format() const override { return IndexFormat::Idx; }
    const std::string& path() const override { return pages_.path(); }
    std::vector<IndexTag*> tags() override { return {tree_.get()}; }

    std::string check(std::uint32_t recordCount) override
    {
        try {
            revalidate();
        } catch (const Error& e) {
            return e.what();
        }
        if (compact_ && header_[15] != 1) return "its header's signature is not a compact index's";
        if (foxWriteMarked(header_)) return "a change to it was cut short (Orvane was writing it when it stopped)";
        if (pages_.size() % foxNodeBytes != 0) return "its size is not a whole number of nodes";
        if (!compact_ && le32(header_ + 8) != pages_.size()) return "its header's file size is not the file's";
        return tree_->check(recordCount, coversEveryRecord(tree_->info()));
    }

    void flush() override
    {
        if (!pages_.pending()) return;
        putLe32(header_, tree_->root());
        const std::uint32_t free = pages_.freeHead();
        if (compact_) {
            putLe32(header_ + 4, free);
            putLe32(header_ + 8, le32(header_ + 8) + 1);
        } else {
            putLe32(header_ + 4, free ? free : foxNoNode);
            putLe32(header_ + 8, static_cast<std::uint32_t>(pages_.end()));
        }
        pages_.setHeader(0, std::vector<std::uint8_t>(header_, header_ + plainHeaderBytes));
        pages_.flush();
    }

private:
    FoxPages pages_;
    bool compact_ = false;
    std::uint8_t header_[foxHeaderBytes] = {};
    std::unique_ptr<FoxTree> tree_;
};

std::vector<std::uint8_t> plainHeader(const TagInfo& info, std::uint32_t root, std::uint32_t fileSize)
{
    if (info.expression.size() >= plainExpressionBytes || info.condition.size() >= plainExpressionBytes)
        throw Error(ErrorCode::InvalidArgument, "The key or FOR expression of " + info.name + " is longer than 219 characters");
    std::vector<std::uint8_t> h(plainHeaderBytes, 0);
    putLe32(&h[0], root);
    putLe32(&h[4], foxNoNode);
    putLe32(&h[8], fileSize);
    putLe16(&h[12], static_cast<std::uint32_t>(info.keyLength));
    h[14] = static_cast<std::uint8_t>((info.unique ? foxUnique : 0) | (info.condition.empty() ? 0 : foxHasFor));
    std::memcpy(&h[plainExpressionAt], info.expression.data(), info.expression.size());
    std::memcpy(&h[plainConditionAt], info.condition.data(), info.condition.size());
    return h;
}

} // namespace

std::unique_ptr<IndexFile> openIdx(const std::string& path, bool writable)
{
    return std::make_unique<IdxFile>(path, writable);
}

void writeIdx(const std::string& path, const TagContent& tag, bool compact)
{
    checkNewTag(tag.info, maxIdxKeyLength, path);
    if (!compact && (tag.info.descending || tag.info.candidate || !tag.info.collation.empty()))
        throw Error(ErrorCode::InvalidArgument,
                    "A plain .idx file keeps no descending, candidate or collation setting: " + path);
    std::vector<FoxEntry> entries = storedEntries(tag);
    FoxNodeCodec codec(compact, tag.info.keyLength, foxPadByte(tag.info.type));
    const std::size_t headerBytes = compact ? foxHeaderBytes : plainHeaderBytes;
    BuiltTree tree = buildTree(codec, entries, static_cast<std::uint32_t>(headerBytes));
    const auto fileSize = static_cast<std::uint32_t>(headerBytes + tree.bytes.size());
    std::vector<std::uint8_t> file =
        compact ? compactHeader(tag.info, tree.root, foxCompact) : plainHeader(tag.info, tree.root, fileSize);
    file.insert(file.end(), tree.bytes.begin(), tree.bytes.end());
    files::replaceFile(path, file);
}

} // namespace orvane::engine::xbase::index
