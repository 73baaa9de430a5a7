// Reading the three dictionary files. They are Btrieve files themselves,
// with fixed records whose layout the dictionary format defines.
#include "engine/btrieve/dictionary.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/btrieve/byte_source.h"
#include "engine/btrieve/code_page.h"
#include "engine/error.h"
#include "engine/names.h"

namespace fs = std::filesystem;

namespace orvane::engine::btrieve {
namespace {

std::string text(const std::vector<std::uint8_t>& r, std::size_t at, std::size_t size, const CodePage& cp)
{
    if (at >= r.size()) return {};
    std::string_view s(reinterpret_cast<const char*>(r.data()) + at, std::min(size, r.size() - at));
    s = s.substr(0, std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out;
    cp.decode(s, out);
    return out;
}

std::uint16_t word(const std::vector<std::uint8_t>& r, std::size_t at) { return at + 2 <= r.size() ? u16(r.data() + at) : 0; }
std::uint8_t byte(const std::vector<std::uint8_t>& r, std::size_t at) { return at < r.size() ? r[at] : 0; }

// Calls `visit` with every record of a dictionary file.
template <class Visit>
void eachRecord(std::unique_ptr<ByteSource> source, Visit visit)
{
    BtrieveFile file(std::move(source));
    std::vector<std::uint8_t> r;
    for (auto pos = file.first(); pos; pos = file.next(*pos)) {
        file.readRecord(*pos, r);
        visit(r);
    }
}

std::string besideOrFail(const std::string& dir, const std::string& name)
{
    std::string p = findBeside(dir, name);
    if (p.empty())
        fail(ErrorCode::FileNotFound, "The Btrieve dictionary file " + quote(name) + " is missing beside " +
                                          quote((fs::path(dir) / "FILE.DDF").string()) + ".");
    return p;
}

struct FieldRow {
    std::uint16_t id, file;
    std::string name;
    int type;
    std::uint16_t offset, size;
    int decimals;
};

} // namespace

bool isDictionaryPath(const std::string& path) { return sameName(fs::path(path).filename().string(), "FILE.DDF"); }

std::string findBeside(const std::string& dir, const std::string& location)
{
    std::string loc = location;
    std::replace(loc.begin(), loc.end(), '\\', '/');
    if (loc.size() >= 2 && loc[1] == ':') loc.erase(0, 2);
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= loc.size();) {
        std::size_t slash = loc.find('/', at);
        if (slash == std::string::npos) slash = loc.size();
        std::string part = loc.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = slash + 1;
    }
    if (parts.empty()) return {};
    auto child = [](const fs::path& in, const std::string& name) -> fs::path {
        std::error_code ec;
        if (name == "..") return {};
        for (const auto& e : fs::directory_iterator(in, ec))
            if (sameName(e.path().filename().string(), name)) return e.path();
        return {};
    };
    // The folders as given below the dictionary, dropping leading ones that
    // are not here; at last the file's name alone.
    for (std::size_t skip = 0; skip < parts.size(); ++skip) {
        fs::path at = dir.empty() ? fs::path(".") : fs::path(dir);
        bool ok = true;
        for (std::size_t i = skip; i < parts.size() && ok; ++i) {
            at = child(at, parts[i]);
            ok = !at.empty();
        }
        std::error_code ec;
        if (ok && fs::is_regular_file(at, ec)) return at.string();
    }
    return {};
}

std::vector<DictionaryTable> readDictionary(const std::string& filePath, const CodePage& cp)
{
    const std::string dir = fs::path(filePath).parent_path().string();
    BtrieveFile{std::make_unique<FileSource>(filePath)};  // FILE.DDF itself first: a Btrieve file?
    auto field = std::make_unique<FileSource>(besideOrFail(dir, "FIELD.DDF"));
    auto index = std::make_unique<FileSource>(besideOrFail(dir, "INDEX.DDF"));
    return readDictionary(std::make_unique<FileSource>(filePath), std::move(field), std::move(index), dir, cp);
}

std::vector<DictionaryTable> readDictionary(std::unique_ptr<ByteSource> fileDdf, std::unique_ptr<ByteSource> fieldDdf,
                                            std::unique_ptr<ByteSource> indexDdf, const std::string& dir,
                                            const CodePage& cp)
{
    struct FileRow {
        std::uint16_t id;
        std::string name, location;
        std::uint8_t flags;
    };
    std::vector<FileRow> files;
    eachRecord(std::move(fileDdf), [&](const std::vector<std::uint8_t>& r) {
        files.push_back({word(r, 0), text(r, 2, 20, cp), text(r, 22, 64, cp), byte(r, 86)});
    });
    std::map<std::uint16_t, std::vector<FieldRow>> fields;
    eachRecord(std::move(fieldDdf), [&](const std::vector<std::uint8_t>& r) {
        FieldRow f{word(r, 0), word(r, 2), text(r, 4, 20, cp), byte(r, 24), word(r, 25), word(r, 27), byte(r, 29)};
        if (f.type == 255) return;  // names of indexes, not fields
        fields[f.file].push_back(std::move(f));
    });
    for (auto& [file, list] : fields)
        std::stable_sort(list.begin(), list.end(), [](const FieldRow& a, const FieldRow& b) { return a.offset < b.offset; });
    struct IndexRow {
        std::uint16_t file, field, number, part, flags;
    };
    std::map<std::uint16_t, std::vector<IndexRow>> indexRows;
    eachRecord(std::move(indexDdf), [&](const std::vector<std::uint8_t>& r) {
        IndexRow i{word(r, 0), word(r, 2), word(r, 4), word(r, 6), word(r, 8)};
        indexRows[i.file].push_back(i);
    });

    std::vector<DictionaryTable> tables;
    for (const auto& f : files) {
        DictionaryTable t;
        t.name = f.name.empty() ? "File" + std::to_string(f.id) : f.name;
        t.location = f.location;
        t.system = (f.flags & 0x10) != 0 || t.name.rfind("X$", 0) == 0;
        t.dataPath = findBeside(dir, f.location);
        std::map<std::uint16_t, std::string> names;  // field id to its settled name
        std::vector<std::uint16_t> ids;
        for (const auto& row : fields[f.id]) {
            t.schema.columns.push_back(makeColumn(row.name, row.type, row.offset, row.size, row.decimals, false));
            ids.push_back(row.id);
        }
        settleNames(t.schema.columns);
        for (std::size_t i = 0; i < ids.size(); ++i) names[ids[i]] = t.schema.columns[i].def.name;
        auto rows = indexRows[f.id];
        std::stable_sort(rows.begin(), rows.end(), [](const IndexRow& a, const IndexRow& b) {
            return a.number != b.number ? a.number < b.number : a.part < b.part;
        });
        for (std::size_t i = 0; i < rows.size();) {
            IndexDef index;
            // Named in key order; dictionaries count keys from 0 or from 1.
            index.name = "Key" + std::to_string(t.schema.indexes.size() + 1);
            index.unique = !(rows[i].flags & 0x0001);
            const std::uint16_t number = rows[i].number;
            for (; i < rows.size() && rows[i].number == number; ++i) {
                auto name = names.find(rows[i].field);
                if (name == names.end()) continue;  // a segment on a field the dictionary lacks
                index.fields.push_back({name->second, (rows[i].flags & 0x0040) != 0});
            }
            if (!index.fields.empty()) t.schema.indexes.push_back(std::move(index));
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

} // namespace orvane::engine::btrieve
