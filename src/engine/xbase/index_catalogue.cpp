// Reading the tags of .ndx, .mdx, .idx and .cdx files: their names, key
// expressions and unique flags. Only headers and the tag directory are read;
// a damaged index file shows what could be read and never fails the table.
#include "engine/xbase/index_catalogue.h"

#include <fstream>
#include <functional>
#include <set>

#include "engine/names.h"
#include "engine/files/directory.h"
#include "engine/files/file_io.h"

namespace orvane::engine::xbase {
namespace {

using files::findFileNoCase;
using files::parentDir;

std::vector<std::uint8_t> readWhole(const std::string& path, std::size_t limit = 4u << 20)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> data;
    if (!in) return data;
    data.resize(limit);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(limit));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

std::string cString(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t max)
{
    std::string s;
    for (std::size_t i = at; i < d.size() && i < at + max && d[i] != 0; ++i) s += static_cast<char>(d[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    // Expressions are ASCII in practice; anything else is shown as '?' so the text stays UTF-8.
    for (auto& c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) c = '?';
    return s;
}

// The key expression shown as the index's field text.
IndexDef tag(std::string name, const std::string& expression, bool unique)
{
    IndexDef d;
    d.name = std::move(name);
    d.unique = unique;
    d.fields.push_back(IndexField{expression.empty() ? "?" : expression, false});
    return d;
}

void readNdx(const std::string& path, IndexCatalogue& out)
{
    auto d = readWhole(path, 512);
    if (d.size() < 512) return;
    out.tags.push_back(tag(upperAscii(files::fileStem(path)), cString(d, 24, 488), d[23] != 0));
}

// A FoxPro compact index header (1024 bytes at `at`): key expression in its
// expression pool, unique in the option bits.
IndexDef compactTag(const std::vector<std::uint8_t>& d, std::size_t at, std::string name)
{
    bool unique = at + 15 <= d.size() && (d[at + 14] & 0x01) != 0;
    bool descending = at + 504 <= d.size() && le16(&d[at + 502]) != 0;
    std::string expr = at + 1024 <= d.size() ? cString(d, at + 512, 512) : std::string{};
    IndexDef t = tag(std::move(name), expr, unique);
    t.fields.front().descending = descending;
    return t;
}

void readIdx(const std::string& path, IndexCatalogue& out)
{
    auto d = readWhole(path, 1024);
    if (d.size() < 512) return;
    std::string name = upperAscii(files::fileStem(path));
    if (d[14] & 0x20) {
        out.tags.push_back(compactTag(d, 0, name));
    } else {
        out.tags.push_back(tag(name, cString(d, 16, 220), (d[14] & 0x01) != 0));
    }
}

// The keys of a compact leaf node: tag names with the offsets of their headers.
void compactLeafKeys(const std::vector<std::uint8_t>& d, std::size_t node, int keyLength,
                     std::vector<std::pair<std::string, std::uint32_t>>& keys)
{
    if (node + 512 > d.size()) return;
    const std::uint8_t* n = &d[node];
    int count = le16(n + 2);
    std::uint32_t recMask = le32(n + 14);
    int dupMask = n[18], trailMask = n[19];
    int recBits = n[20], dupBits = n[21];
    int infoBytes = n[23];
    if (infoBytes <= 0 || infoBytes > 8 || keyLength <= 0 || keyLength > 240) return;
    std::string previous(static_cast<std::size_t>(keyLength), ' ');
    int keyEnd = 512;
    for (int i = 0; i < count; ++i) {
        std::size_t infoAt = 24 + static_cast<std::size_t>(i * infoBytes);
        if (infoAt + static_cast<std::size_t>(infoBytes) > 512) return;
        std::uint64_t v = 0;
        for (int b = infoBytes - 1; b >= 0; --b) v = (v << 8) | n[infoAt + static_cast<std::size_t>(b)];
        auto rec = static_cast<std::uint32_t>(v & recMask);
        int dup = static_cast<int>((v >> recBits) & static_cast<std::uint64_t>(dupMask));
        int trail = static_cast<int>((v >> (recBits + dupBits)) & static_cast<std::uint64_t>(trailMask));
        int fresh = keyLength - dup - trail;
        if (fresh < 0 || dup > keyLength) return;
        keyEnd -= fresh;
        if (keyEnd < static_cast<int>(infoAt)) return;
        std::string key = previous.substr(0, static_cast<std::size_t>(dup));
        key.append(reinterpret_cast<const char*>(n + keyEnd), static_cast<std::size_t>(fresh));
        key.append(static_cast<std::size_t>(trail), ' ');
        previous = key;
        while (!key.empty() && (key.back() == ' ' || key.back() == 0)) key.pop_back();
        keys.emplace_back(key, rec);
    }
}

void readCdx(const std::string& path, IndexCatalogue& out)
{
    auto d = readWhole(path);
    if (d.size() < 1024) return;
    int keyLength = le16(&d[12]);
    std::uint32_t node = le32(&d[0]);
    // Down the leftmost branch to the first leaf, then along the leaves.
    std::set<std::uint32_t> seen;
    while (node + 512 <= d.size() && seen.insert(node).second) {
        int attributes = le16(&d[node]);
        if (attributes & 0x02) break;  // a leaf
        // An interior node: keys, each followed by a record number and a child pointer (big-endian).
        node = be32(&d[node + 12 + static_cast<std::size_t>(keyLength) + 4]);
    }
    std::vector<std::pair<std::string, std::uint32_t>> keys;
    while (node != 0xFFFFFFFF && node + 512 <= d.size() && seen.insert(node + 1).second) {
        compactLeafKeys(d, node, keyLength, keys);
        node = le32(&d[node + 8]);
    }
    for (const auto& [name, offset] : keys)
        if (offset + 1024 <= d.size()) out.tags.push_back(compactTag(d, offset, name));
}

void readMdx(const std::string& path, IndexCatalogue& out)
{
    auto d = readWhole(path);
    if (d.size() < 544) return;
    int inUse = le16(&d[28]);
    int entryLength = d[26] ? d[26] : 32;
    std::uint32_t blockBytes = le16(&d[22]) ? le16(&d[22]) : 512;
    for (int i = 0; i < inUse && i < 48; ++i) {
        std::size_t e = 544 + static_cast<std::size_t>(i * entryLength);
        if (e + 32 > d.size()) break;
        std::uint32_t page = le32(&d[e]);
        std::string name = cString(d, e + 4, 11);
        std::size_t h = static_cast<std::size_t>(page) * (blockBytes >= 512 ? 512 : blockBytes);
        std::string expr;
        bool unique = false, descending = false;
        if (h + 512 <= d.size()) {
            expr = cString(d, h + 24, 220);
            descending = (d[h + 8] & 0x08) != 0;
            unique = (d[h + 8] & 0x40) != 0;
        }
        IndexDef t = tag(name, expr, unique);
        t.fields.front().descending = descending;
        out.tags.push_back(std::move(t));
    }
}

// dBase III compilers' .ntx: the key expression at 22, the unique flag after it.
void readNtx(const std::string& path, IndexCatalogue& out)
{
    auto d = readWhole(path, 1024);
    if (d.size() < 1024) return;
    out.tags.push_back(tag(upperAscii(files::fileStem(path)), cString(d, 22, 256), d[278] != 0));
}

void addFile(const std::string& path, IndexCatalogue& out, const std::function<void(const std::string&, IndexCatalogue&)>& reader)
{
    for (const auto& f : out.files)
        if (f == path) return;
    out.files.push_back(path);
    reader(path, out);
}

std::string extensionOf(const std::string& name)
{
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string{} : upperAscii(name.substr(dot + 1));
}

std::function<void(const std::string&, IndexCatalogue&)> readerFor(const std::string& ext)
{
    if (ext == "NDX") return readNdx;
    if (ext == "IDX") return readIdx;
    if (ext == "CDX") return readCdx;
    if (ext == "MDX") return readMdx;
    if (ext == "NTX") return readNtx;
    return nullptr;
}

} // namespace

void readIndexFileTags(const std::string& path, IndexCatalogue& out)
{
    if (auto reader = readerFor(extensionOf(path))) reader(path, out);
}

std::vector<std::pair<std::string, std::string>> readInfLines(const std::string& infPath)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(infPath);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq == std::string::npos || eq < 3) continue;
        std::string key = upperAscii(line.substr(0, eq));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string file = line.substr(eq + 1);
        while (!file.empty() && file.back() == ' ') file.pop_back();
        while (!file.empty() && file.front() == ' ') file.erase(0, 1);
        std::string kind = key.substr(0, 3);
        if ((kind != "NDX" && kind != "NTX" && kind != "MDX" && kind != "CDX" && kind != "IDX") || file.empty()) continue;
        out.emplace_back(key, file);
    }
    return out;
}

IndexCatalogue readIndexCatalogue(const std::string& dbfPath, const DbfHeader& header)
{
    IndexCatalogue out;
    std::string dir = parentDir(dbfPath), stem = files::fileStem(dbfPath);
    VersionInfo info = versionInfo(header.version);
    // The .inf file lists further index files as NDX1=NAME.NDX, MDX1=..., CDX1=...
    if (std::string inf = findFileNoCase(dir, stem + ".inf"); !inf.empty()) {
        for (const auto& [key, file] : readInfLines(inf)) {
            std::string kind = key.substr(0, 3);
            auto reader = readerFor(extensionOf(file).empty() ? kind : extensionOf(file));
            std::string path = findFileNoCase(dir, file.find('.') == std::string::npos ? file + "." + kind : file);
            if (path.empty()) {
                out.missing.push_back(file);
            } else if (reader) {
                addFile(path, out, reader);
            }
        }
    }
    if (header.tableFlags & 0x01) {
        // The production or structural index: .cdx for FoxPro, .mdx for dBase.
        std::string cdx = findFileNoCase(dir, stem + ".cdx"), mdx = findFileNoCase(dir, stem + ".mdx");
        if (info.foxPro || (!cdx.empty() && mdx.empty())) {
            if (cdx.empty()) out.missing.push_back(stem + ".cdx");
            else addFile(cdx, out, readCdx);
        } else if (!info.dBase7 || !mdx.empty()) {
            if (mdx.empty()) out.missing.push_back(stem + ".mdx");
            else addFile(mdx, out, readMdx);
        }
    }
    if (std::string idx = findFileNoCase(dir, stem + ".idx"); !idx.empty()) addFile(idx, out, readIdx);
    return out;
}

} // namespace orvane::engine::xbase
