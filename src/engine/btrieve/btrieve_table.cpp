// Tables over Btrieve data files: schemas and decoded records.
#include "engine/btrieve/btrieve_table.h"

#include <charconv>
#include <set>

#include "engine/btrieve/code_page.h"
#include "engine/names.h"

namespace orvane::engine::btrieve {

std::vector<FieldDef> TableSchema::fields() const
{
    std::vector<FieldDef> f;
    f.reserve(columns.size());
    for (const auto& c : columns) f.push_back(c.def);
    return f;
}

TableSchema keySchema(const FileInfo& info)
{
    TableSchema s;
    for (std::size_t k = 0; k < info.keys.size(); ++k) {
        const KeySegment& seg = info.keys[k].segments.front();
        std::string name = "Key" + std::to_string(k + 1);
        s.columns.push_back(makeColumn(name, seg.type, seg.offset, seg.length, 0, true));
        IndexDef index;
        index.name = name;
        index.fields.push_back({name, (seg.flags & keyflag::Descending) != 0});
        // The field holds the key's first segment only: a key of several
        // segments is unique as a whole, not in its first part.
        index.unique = !info.keys[k].duplicates() && info.keys[k].segments.size() == 1;
        s.indexes.push_back(std::move(index));
    }
    s.columns.push_back(recordColumn("Record"));
    return s;
}

void settleNames(std::vector<Column>& columns)
{
    std::set<std::string> seen;
    int n = 0;
    for (auto& c : columns) {
        ++n;
        std::string name;
        for (char ch : c.def.name) {
            const auto u = static_cast<unsigned char>(ch);
            name += (ch == '.' || ch == '!' || ch == '`' || ch == '[' || ch == ']' || u < 0x20) ? '_' : ch;
        }
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        if (name.size() > static_cast<std::size_t>(maxNameLength)) name.resize(maxNameLength);
        if (name.empty()) name = "Field" + std::to_string(n);
        std::string candidate = name;
        for (int i = 2; seen.count(upperAscii(candidate)); ++i) candidate = name + "_" + std::to_string(i);
        seen.insert(upperAscii(candidate));
        c.def.name = candidate;
    }
}

BtrieveTable::BtrieveTable(std::unique_ptr<BtrieveFile> file, TableSchema schema, const CodePage& cp)
    : file_(std::move(file)), schema_(std::move(schema)), cp_(cp)
{
}

void BtrieveTable::read(RecordPos pos, Record& out)
{
    file_->readRecord(pos, bytes_);
    out.key = keyText(pos);
    out.values.resize(schema_.columns.size());
    for (std::size_t i = 0; i < schema_.columns.size(); ++i)
        decodeColumn(schema_.columns[i], bytes_.data(), bytes_.size(), cp_, out.values[i]);
}

std::string keyText(RecordPos pos) { return std::to_string(pos.page) + "." + std::to_string(pos.slot); }

std::optional<RecordPos> parseKey(std::string_view key)
{
    const auto dot = key.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == key.size()) return std::nullopt;
    RecordPos pos;
    auto a = std::from_chars(key.data(), key.data() + dot, pos.page);
    auto b = std::from_chars(key.data() + dot + 1, key.data() + key.size(), pos.slot);
    if (a.ec != std::errc() || a.ptr != key.data() + dot || b.ec != std::errc() || b.ptr != key.data() + key.size())
        return std::nullopt;
    return pos;
}

} // namespace orvane::engine::btrieve
