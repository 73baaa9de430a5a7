// One tag of a FoxPro index file as a B-tree of 512-byte nodes: the tags of
// a .cdx, the tag directory of a .cdx (tag names pointing at tag headers)
// and the one tag of an .idx. Interior entries carry the highest key (and
// record number) of their child, as FoxPro keeps them; entries with equal
// keys are in record-number order; a descending tag is stored ascending and
// read from its end, as FoxPro reads it. Changes stay in the file's pages
// until the file's flush().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/xbase/index/compact_node.h"
#include "engine/xbase/index/compact_pages.h"
#include "engine/xbase/index/index_file.h"

namespace orvane::engine::xbase::index {

// Whether a tag holds a key for every record of its table (deleted ones
// too): one without FOR condition whose keys need not be unique.
inline bool coversEveryRecord(const TagInfo& info) { return !info.unique && info.condition.empty(); }

class FoxTree : public IndexTag {
public:
    // `rootMoved` is told when a split or a shrink gives the tree a new root.
    FoxTree(FoxPages& pages, TagInfo info, std::uint32_t root, bool compact, std::function<void()> rootMoved);

    const TagInfo& info() const override { return info_; }
    void setKeyType(KeyType type) override;
    void scan(const std::function<bool(const KeyEntry&)>& visit) override;
    void range(const Key* low, const Key* high, const std::function<bool(const KeyEntry&)>& visit) override;
    bool contains(const Key& key) override;
    void insert(const Key& key, std::uint32_t record) override;
    bool erase(const Key& key, std::uint32_t record) override;

    std::uint32_t root() const { return root_; }
    // The root after another program changed the file (nothing cached is kept).
    void setRoot(std::uint32_t root) { root_ = root; }
    // Called before each use of the tag, so that the file can see whether
    // another program changed it since.
    void setBeforeUse(std::function<void()> hook) { beforeUse_ = std::move(hook); }
    const FoxNodeCodec& codec() const { return codec_; }
    // The same on stored keys, in stored (ascending) order.
    void scanStored(const std::function<bool(const FoxEntry&)>& visit);
    bool insertStored(const std::string& key, std::uint32_t record);
    bool eraseStored(const std::string& key, std::uint32_t record);
    // Walks every node: each read once, keys in order, interior keys equal
    // to their child's highest, neighbours linked both ways, record numbers
    // from 1 to `maxRecord`, none twice; with `everyRecord` (a table's tag
    // without FOR condition or unique keys) each of them once. Empty when
    // sound, else what is wrong.
    std::string check(std::uint32_t maxRecord, bool everyRecord);

private:
    struct Step {
        std::uint32_t offset;
        std::size_t index;
    };
    using Path = std::vector<Step>;
    FoxNode& at(std::uint32_t offset) { return pages_.node(offset, codec_); }
    std::uint32_t recordOf(FoxNode& node, std::size_t i, int depth = 0);
    int compare(FoxNode& node, std::size_t i, const std::string& key, std::uint32_t record);
    Path seek(const std::string& key, std::uint32_t record);
    Path edge(bool last);
    bool settle(Path& path, bool forward);
    bool step(Path& path, bool forward);
    FoxEntry highest(FoxNode& node);
    void refresh(const Path& path, std::size_t level);
    void split(Path& path, std::size_t level);
    void shrinkRoot();
    void walk(bool forward, const std::string* from, std::uint32_t fromRecord,
              const std::function<bool(const FoxEntry&)>& visit);
    std::string checkWith(std::uint32_t maxRecord, bool everyRecord);
    struct CheckState {
        std::uint32_t maxRecord = 0;
        std::vector<std::uint32_t> leaves;
        std::vector<bool> records;  // seen, when each record is counted
        std::uint64_t entries = 0;
        const FoxEntry* previous = nullptr;
    };
    std::string checkNode(std::uint32_t offset, int depth, CheckState& state, FoxEntry& high);

    FoxPages& pages_;
    TagInfo info_;
    FoxNodeCodec codec_;
    std::uint32_t root_;
    std::function<void()> rootMoved_, beforeUse_;
    void beforeUse()
    {
        if (beforeUse_) beforeUse_();
    }
    bool typeSet_ = false;  // the table has told the key type
    std::uint64_t leavesLeft_ = 0;  // leaves a walk may still reach
};

} // namespace orvane::engine::xbase::index
