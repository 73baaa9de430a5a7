// Connect strings: attributes "KEY=value" separated by ';', a value in
// braces may hold ';'.
#include "engine/odbc/connect_text.h"

#include <vector>

#include "engine/names.h"

namespace orvane::engine::odbc {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The attributes as written, each with its separator-free text.
std::vector<std::string_view> attributes(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool braced = false;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size()) {
            char c = s[i];
            if (c == '{') braced = true;
            else if (c == '}') braced = false;
            if (c != ';' || braced) continue;
        }
        if (i > start) out.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

std::string_view keyOf(std::string_view a)
{
    auto eq = a.find('=');
    return trim(eq == std::string_view::npos ? a : a.substr(0, eq));
}

bool isPassword(std::string_view key) { return sameName(key, "PWD") || sameName(key, "PASSWORD"); }

} // namespace

std::string driverConnectString(std::string_view connect)
{
    std::string_view s = trim(connect);
    if (s.size() >= 5 && sameName(s.substr(0, 5), "ODBC;")) s.remove_prefix(5);
    else if (sameName(s, "ODBC")) s = {};
    return std::string(trim(s));
}

std::string withoutPassword(std::string_view connect)
{
    std::string out;
    for (auto a : attributes(connect)) {
        if (isPassword(keyOf(a))) continue;
        if (!out.empty()) out += ';';
        out += a;
    }
    if (!connect.empty() && connect.back() == ';' && !out.empty()) out += ';';
    return out;
}

std::string maskSecret(std::string text, std::string_view secret)
{
    if (secret.empty()) return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

std::string attribute(std::string_view connect, std::string_view key)
{
    for (auto a : attributes(connect)) {
        if (!sameName(keyOf(a), key)) continue;
        auto v = trim(a.substr(a.find('=') + 1));
        if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return {};
}

} // namespace orvane::engine::odbc
