// Reading korrib.ini.
#include "engine/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/names.h"

namespace orvane::engine {
namespace {

// Turns INI text into a map of strings and answers typed lookups from it. Loading tries candidate
// paths in order, and the first file that can be read goes through the parser, which trims each
// line and stores its value under a combined section and key. Lookups and direct sets build that
// same combined key, so case never matters, and numbers and flags are converted from text at each
// call.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Parsed names cannot contain a line break, so it keeps the pairs apart: "AB" with "C" and "A"
// with "BC" get different keys.
std::string keyOf(std::string_view section, std::string_view key)
{
    return upperAscii(section) + "\n" + upperAscii(key);
}

std::string programDirectory()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from its result.
    std::string path(buf, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

} // namespace

Settings Settings::parse(std::string_view text)
{
    Settings s;
    std::string section;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string_view::npos) continue;  // a bad line is ignored
            section = std::string(trim(line.substr(1, close - 1)));
            continue;
        }
        auto eq = line.find('=');
        // Keys ahead of the first section header are dropped.
        if (eq == std::string_view::npos || section.empty()) continue;
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        // Only the first '=' splits, so "a=b=c" stores "b=c" under "a"; a repeated key keeps its
        // last value.
        s.values_[keyOf(section, key)] = std::string(trim(line.substr(eq + 1)));
    }
    return s;
}

Settings Settings::load(std::string_view fileName)
{
    std::string name(fileName);
    std::vector<std::string> candidates;
    if (!name.empty() && name.front() == '/') {
        candidates.push_back(name);
    } else if (!name.empty()) {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
            candidates.push_back(std::string(xdg) + "/orvane/" + name);
        else if (const char* home = std::getenv("HOME"); home && *home)
            candidates.push_back(std::string(home) + "/.config/orvane/" + name);
        if (auto dir = programDirectory(); !dir.empty()) candidates.push_back(dir + "/" + name);
    }
    for (const auto& path : candidates) {
        std::string text;
        // The first readable file wins even when it is empty; files are never merged.
        if (readFile(path, text)) {
            Settings s = parse(text);
            s.source_ = path;
            return s;
        }
    }
    return Settings{};
}

std::string Settings::get(std::string_view section, std::string_view key, std::string_view fallback) const
{
    auto it = values_.find(keyOf(section, key));
    // A key stored with an empty value yields empty text, not the fallback.
    return it == values_.end() ? std::string(fallback) : it->second;
}

long Settings::getInt(std::string_view section, std::string_view key, long fallback) const
{
    std::string v = get(section, key);
    if (v.empty()) return fallback;
    char* end = nullptr;
    // Base 0 follows the C prefixes: "0x10" gives 16 and "010" gives 8.
    long n = std::strtol(v.c_str(), &end, 0);
    // Trailing characters reject the whole value, so "12k" gives the fallback.
    return (end && *end == '\0') ? n : fallback;
}

bool Settings::getBool(std::string_view section, std::string_view key, bool fallback) const
{
    std::string v = upperAscii(get(section, key));
    if (v == "1" || v == "YES" || v == "TRUE" || v == "ON") return true;
    if (v == "0" || v == "NO" || v == "FALSE" || v == "OFF") return false;
    return fallback;
}

void Settings::set(std::string_view section, std::string_view key, std::string_view value)
{
    values_[keyOf(section, key)] = std::string(value);
}

} // namespace orvane::engine
