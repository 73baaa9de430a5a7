// Reading the index catalogue of a Paradox table from its index files.
#include "engine/paradox/px_index_catalogue.h"

#include <fcntl.h>

#include "engine/error.h"
#include "engine/files/file_io.h"
#include "engine/names.h"
#include "engine/paradox/px_directory.h"

namespace orvane::engine::paradox {
namespace {

std::string fieldName(const PxHeader& table, const PxCodePage& page, std::size_t i)
{
    const auto& n = table.fields[i].name;
    return page.decode(reinterpret_cast<const std::uint8_t*>(n.data()), n.size());
}

} // namespace

std::vector<IndexDef> readIndexCatalogue(const std::string& tablePath, const PxHeader& table, const PxCodePage& page)
{
    std::vector<IndexDef> out;
    if (table.keyFields > 0) {
        IndexDef pk;
        pk.name = primaryIndexName;
        pk.unique = true;
        pk.primary = true;
        for (int i = 0; i < table.keyFields; ++i) pk.fields.push_back(IndexField{fieldName(table, page, i), false});
        out.push_back(pk);
    }
    for (auto& x : readSecondaryIndexes(tablePath, table, page)) out.push_back(std::move(x.def));
    return out;
}

std::vector<SecondaryIndex> readSecondaryIndexes(const std::string& tablePath, const PxHeader& table,
                                                 const PxCodePage& page)
{
    std::vector<SecondaryIndex> out;
    for (const auto& path : secondaryIndexFiles(tablePath)) {
        files::FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) continue;
        PxHeader x;
        try {
            x = readHeader(fd.get(), path);
        } catch (const Error&) {
            continue;  // an index file Orvane cannot read is not listed
        }
        IndexDef d;
        const std::string ext = upperAscii(path.substr(path.rfind('.') + 1));
        if (ext[1] != 'G' && x.indexFieldNumber >= 1 && x.indexFieldNumber <= table.fields.size()) {
            std::string field = fieldName(table, page, x.indexFieldNumber - 1);
            d.name = field;
            d.fields.push_back(IndexField{field, false});
        } else {
            // A composite index: its own fields before the primary key's and the hint field.
            d.name = ext;
            const std::size_t own = x.fields.size() > static_cast<std::size_t>(table.keyFields) + 1
                                        ? x.fields.size() - static_cast<std::size_t>(table.keyFields) - 1
                                        : x.fields.size();
            for (std::size_t i = 0; i < own; ++i)
                d.fields.push_back(IndexField{page.decode(reinterpret_cast<const std::uint8_t*>(x.fields[i].name.data()),
                                                          x.fields[i].name.size()),
                                              false});
        }
        out.push_back(SecondaryIndex{d, path});
    }
    return out;
}

} // namespace orvane::engine::paradox
