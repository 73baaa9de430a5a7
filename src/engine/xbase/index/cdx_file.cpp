// .cdx files, FoxPro's compound index: a header whose tree is the tag
// directory (a compact index of the tag names, each entry's record number
// the offset of that tag's header), then for each tag its header and its
// compact nodes. The structural .cdx of a table is flagged in its header.
#include <algorithm>
#include <cstring>
#include <set>

#include "engine/error.h"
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

constexpr int maxCdxKeyLength = 240;
constexpr int tagNameLength = 10;

[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw Error(ErrorCode::DatabaseDamaged, "The index file " + path + " is damaged: " + what);
}

std::string tagName(const std::string& stored)
{
    std::string s = stored;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return upperAscii(s);
}

class CdxFile : public IndexFile {
public:
    CdxFile(const std::string& path, bool writable) : pages_(path, writable)
    {
        if (pages_.size() < foxHeaderBytes + foxNodeBytes) damaged(path, "it is shorter than its header");
        pages_.read(0, header_, sizeof header_);
        const int keyLength = le16(header_ + 12);
        if (keyLength < 1 || keyLength > maxCdxKeyLength) damaged(path, "its header's key length is out of range");
        if (!(header_[14] & foxCompact)) damaged(path, "its header is not that of a compact index");
        pages_.setFreeHead(le32(header_ + 4));
        TagInfo dir;
        dir.name = "";
        dir.keyLength = keyLength;
        directory_ = std::make_unique<FoxTree>(pages_, dir, le32(header_), true, [] {});
        std::set<std::string> names;
        directory_->scanStored([&](const FoxEntry& e) {
            if (tags_.size() > 4096) damaged(path, "its tag directory does not end");
            Tag t;
            t.header = e.record;
            if (t.header % foxNodeBytes != 0 || t.header < foxHeaderBytes ||
                t.header + static_cast<std::uint64_t>(foxHeaderBytes) > pages_.size())
                damaged(path, "a tag's header lies outside the file");
            pages_.read(t.header, t.bytes, sizeof t.bytes);
            TagInfo info = readCompactHeader(t.bytes, tagName(e.key));
            if (info.keyLength < 1 || info.keyLength > maxCdxKeyLength)
                damaged(path, "the tag " + info.name + " has a key length out of range");
            if (!names.insert(info.name).second) damaged(path, "the tag " + info.name + " is listed twice");
            tags_.push_back(std::move(t));
            tags_.back().info = std::move(info);
            return true;
        });
        for (auto& t : tags_) {
            Tag* tag = &t;
            t.tree = std::make_unique<FoxTree>(pages_, t.info, le32(t.bytes), true, [this, tag] {
                putLe32(tag->bytes, tag->tree->root());
                pages_.setHeader(tag->header, std::vector<std::uint8_t>(tag->bytes, tag->bytes + foxNodeBytes));
            });
            t.tree->setBeforeUse([this] { revalidate(); });
        }
    }

    // Another program (or another Orvane) that changed the file since this
    // one read it changed the header's root, free list or change counter:
    // then nothing read before is kept, and the tags' roots are read again.
    void revalidate()
    {
        if (pages_.pending()) return;
        std::uint8_t now[12];
        if (pages_.readNow(0, now, sizeof now) == sizeof now && std::memcmp(now, header_, sizeof now) == 0) return;
        pages_.reload();
        if (pages_.size() < foxHeaderBytes + foxNodeBytes) damaged(path(), "it is shorter than its header");
        pages_.read(0, header_, sizeof header_);
        pages_.setFreeHead(le32(header_ + 4));
        directory_->setRoot(le32(header_));
        std::size_t i = 0;
        directory_->scanStored([&](const FoxEntry& e) {
            if (i >= tags_.size() || tags_[i].info.name != tagName(e.key) || tags_[i].header != e.record)
                throw Error(ErrorCode::RecordChanged, "Another program changed the tags of " + path() +
                                                          " since Orvane opened it; open the table again");
            ++i;
            return true;
        });
        if (i != tags_.size())
            throw Error(ErrorCode::RecordChanged,
                        "Another program changed the tags of " + path() + " since Orvane opened it; open the table again");
        for (auto& t : tags_) {
            pages_.read(t.header, t.bytes, sizeof t.bytes);
            t.tree->setRoot(le32(t.bytes));
        }
    }

    IndexFormat format() const override { return IndexFormat::Cdx; }
    const std::string& path() const override { return pages_.path(); }
    std::vector<IndexTag*> tags() override
    {
        std::vector<IndexTag*> out;
        for (auto& t : tags_) out.push_back(t.tree.get());
        return out;
    }

    std::string check(std::uint32_t recordCount) override
    {
        try {
            revalidate();
        } catch (const Error& e) {
            return e.what();
        }
        if (header_[15] != 1) return "its header's signature is not a compact index's";
        if (foxWriteMarked(header_)) return "a change to it was cut short (Orvane was writing it when it stopped)";
        if (pages_.size() % foxNodeBytes != 0) return "its size is not a whole number of nodes";
        if (auto why = directory_->check(static_cast<std::uint32_t>(pages_.size()), false); !why.empty()) return why;
        for (auto& t : tags_)
            if (auto why = t.tree->check(recordCount, coversEveryRecord(t.info)); !why.empty()) return why;
        return {};
    }

    void flush() override
    {
        if (!pages_.pending()) return;
        // The change counter FoxPro keeps, and the free list's first page.
        putLe32(header_ + 8, le32(header_ + 8) + 1);
        putLe32(header_ + 4, pages_.freeHead());
        pages_.setHeader(0, std::vector<std::uint8_t>(header_, header_ + foxNodeBytes));
        pages_.flush();
    }

private:
    struct Tag {
        std::uint32_t header = 0;
        std::uint8_t bytes[foxHeaderBytes];
        TagInfo info;
        std::unique_ptr<FoxTree> tree;
    };
    FoxPages pages_;
    std::uint8_t header_[foxHeaderBytes];
    std::unique_ptr<FoxTree> directory_;
    std::vector<Tag> tags_;
};

} // namespace

std::unique_ptr<IndexFile> openCdx(const std::string& path, bool writable)
{
    return std::make_unique<CdxFile>(path, writable);
}

// Laid out as FoxPro lays out a new file: the header, the tag directory,
// then each tag's header followed by its leaves and interior nodes (the
// root last), every node packed full.
void writeCdx(const std::string& path, const std::vector<TagContent>& tags)
{
    struct Built {
        std::vector<std::uint8_t> header;
        BuiltTree tree;
    };
    std::set<std::string> names;
    std::vector<std::vector<FoxEntry>> stored;
    for (const auto& t : tags) {
        std::string name = upperAscii(t.info.name);
        if (name.empty() || name.size() > tagNameLength || name.find(' ') != std::string::npos)
            throw Error(ErrorCode::InvalidArgument, "The tag name \"" + t.info.name + "\" is not 1 to 10 characters");
        if (!names.insert(name).second) throw Error(ErrorCode::InvalidArgument, "The tag " + name + " is given twice");
        checkNewTag(t.info, maxCdxKeyLength, path);
        stored.push_back(storedEntries(t));
    }
    FoxNodeCodec dirCodec(true, tagNameLength, ' ');
    std::uint32_t dirPages = 1;
    std::vector<Built> built;
    BuiltTree directory;
    for (int attempt = 0; attempt < 8; ++attempt) {
        built.clear();
        std::uint32_t at = static_cast<std::uint32_t>(foxHeaderBytes) + dirPages * foxNodeBytes;
        std::vector<FoxEntry> dir;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            FoxNodeCodec codec(true, tags[i].info.keyLength, foxPadByte(tags[i].info.type));
            Built b;
            b.tree = buildTree(codec, stored[i], at + static_cast<std::uint32_t>(foxHeaderBytes));
            b.header = compactHeader(tags[i].info, b.tree.root, foxCompact | foxCompound);
            FoxEntry e;
            e.key = upperAscii(tags[i].info.name);
            e.key.resize(tagNameLength, ' ');
            e.record = at;
            dir.push_back(std::move(e));
            at += static_cast<std::uint32_t>(foxHeaderBytes + b.tree.bytes.size());
            built.push_back(std::move(b));
        }
        std::sort(dir.begin(), dir.end(), [](const FoxEntry& a, const FoxEntry& b) { return a.key < b.key; });
        directory = buildTree(dirCodec, dir, static_cast<std::uint32_t>(foxHeaderBytes));
        if (directory.bytes.size() == dirPages * foxNodeBytes) break;
        dirPages = static_cast<std::uint32_t>(directory.bytes.size() / foxNodeBytes);
    }
    std::vector<std::uint8_t> file = compoundFileHeader(directory.root);
    file.insert(file.end(), directory.bytes.begin(), directory.bytes.end());
    for (const auto& b : built) {
        file.insert(file.end(), b.header.begin(), b.header.end());
        file.insert(file.end(), b.tree.bytes.begin(), b.tree.bytes.end());
    }
    files::replaceFile(path, file);
}

} // namespace orvane::engine::xbase::index
