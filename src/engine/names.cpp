// Name rules shared by the drivers.
#include "engine/names.h"

#include "engine/error.h"

namespace orvane::engine {
namespace {

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Counts UTF-8 code points; bytes of an invalid sequence count one each.
std::size_t codePoints(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

void checkName(std::string_view name, std::string_view what)
{
    std::string subject = std::string(what) + " name " + quote(name);
    if (name.empty())
        fail(ErrorCode::InvalidName, "The " + std::string(what) + " name is empty.");
    if (codePoints(name) > static_cast<std::size_t>(maxNameLength))
        fail(ErrorCode::InvalidName, "The " + subject + " is longer than 64 characters.");
    if (name.front() == ' ')
        fail(ErrorCode::InvalidName, "The " + subject + " begins with a space.");
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F)
            fail(ErrorCode::InvalidName, "The " + subject + " contains a control character.");
        if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            fail(ErrorCode::InvalidName,
                 "The " + subject + " contains the character '" + std::string(1, static_cast<char>(c)) +
                     "', which names cannot hold (. ! ` [ ]).");
    }
}

namespace {

bool asciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void checkIdentifier(std::string_view name, const std::string& what, const NameRule& rule)
{
    std::string subject = "The " + what + " name " + quote(name);
    if (name.empty()) fail(ErrorCode::InvalidName, "The " + what + " name is empty.");
    if (name.size() > static_cast<std::size_t>(rule.maxLength))
        fail(ErrorCode::InvalidName, subject + " is too long: " + std::string(rule.lengthNote) + ".");
    if (!asciiLetter(static_cast<unsigned char>(name[0])))
        fail(ErrorCode::InvalidName, subject + " must begin with a letter (A to Z).");
    for (unsigned char c : name)
        if (!asciiLetter(c) && !(c >= '0' && c <= '9') && c != '_')
            fail(ErrorCode::InvalidName, subject + " may hold only letters A to Z, digits and underscores.");
}

} // namespace

void checkName(std::string_view name, std::string_view what, const NameRule& rule)
{
    std::string kind(what);
    if (rule.asciiIdentifier) return checkIdentifier(name, kind, rule);
    checkName(name, what);
    std::string subject = "The " + kind + " name " + quote(name);
    if (codePoints(name) > static_cast<std::size_t>(rule.maxLength))
        fail(ErrorCode::InvalidName, subject + " is too long: " + std::string(rule.lengthNote) + ".");
    for (char c : rule.forbidden)
        if (name.find(c) != std::string_view::npos)
            fail(ErrorCode::InvalidName, subject + " contains '" + std::string(1, c) + "', which " +
                                             std::string(rule.forbiddenNote) + " cannot hold.");
    const std::string_view prefix = rule.reservedPrefix;
    if (!prefix.empty() && name.size() >= prefix.size() && sameName(name.substr(0, prefix.size()), prefix))
        fail(ErrorCode::InvalidName, subject + " begins with '" + std::string(prefix) + "', which is kept for " +
                                         std::string(rule.reservedNote) + ".");
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

bool nameLess(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(foldAscii(a[i]));
        auto y = static_cast<unsigned char>(foldAscii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // a stable order for names that differ only in case
}

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r) c = foldAscii(c);
    return r;
}

} // namespace orvane::engine
