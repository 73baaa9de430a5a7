// Each value is a tag, the length of its text, ':' and the text: numbers in
// a form that reads back exactly, text as it is, bytes in hexadecimal.
#include "engine/odbc/record_key.h"

#include <charconv>
#include <cstdio>

namespace orvane::engine::odbc {
namespace {

void put(std::string& out, char tag, std::string_view text)
{
    out += tag;
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

std::string exact(double d)
{
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

template <typename T>
bool parse(std::string_view s, T& out)
{
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

std::string encodeKey(const std::vector<Value>& values)
{
    std::string out;
    for (const auto& v : values) {
        switch (v.kind()) {
        case Value::Kind::Null: put(out, 'n', ""); break;
        case Value::Kind::Boolean: put(out, 'b', v.asBoolean() ? "1" : "0"); break;
        case Value::Kind::Integer: put(out, 'i', std::to_string(v.asInteger())); break;
        case Value::Kind::Currency: put(out, 'c', std::to_string(v.asCurrency().scaled)); break;
        case Value::Kind::Single: put(out, 'f', exact(v.asSingle())); break;
        case Value::Kind::Double: put(out, 'd', exact(v.asDouble())); break;
        case Value::Kind::DateTime: put(out, 't', exact(v.asDateTime().serial)); break;
        case Value::Kind::Text: put(out, 's', v.asText()); break;
        case Value::Kind::Bytes: {
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (auto b : v.asBytes()) {
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            put(out, 'x', hex);
            break;
        }
        }
    }
    return out;
}

std::optional<std::vector<Value>> decodeKey(std::string_view key)
{
    std::vector<Value> out;
    if (key.empty()) return std::nullopt;
    while (!key.empty()) {
        char tag = key[0];
        auto colon = key.find(':');
        std::size_t len = 0;
        if (colon == std::string_view::npos || !parse(key.substr(1, colon - 1), len) || key.size() - colon - 1 < len)
            return std::nullopt;
        std::string_view text = key.substr(colon + 1, len);
        key.remove_prefix(colon + 1 + len);
        std::int64_t i = 0;
        double d = 0;
        switch (tag) {
        case 'n': out.emplace_back(); break;
        case 'b': out.push_back(Value::boolean(text == "1")); break;
        case 'i':
            if (!parse(text, i)) return std::nullopt;
            out.push_back(Value::integer(i));
            break;
        case 'c':
            if (!parse(text, i)) return std::nullopt;
            out.push_back(Value::currency(Currency{i}));
            break;
        case 'f':
        case 'd':
        case 't':
            if (!parse(text, d)) return std::nullopt;
            out.push_back(tag == 'f' ? Value::single(static_cast<float>(d))
                                     : tag == 'd' ? Value::real(d) : Value::dateTime(DateTime{d}));
            break;
        case 's': out.push_back(Value::text(std::string(text))); break;
        case 'x': {
            if (text.size() % 2) return std::nullopt;
            Bytes b;
            for (std::size_t k = 0; k < text.size(); k += 2) {
                unsigned v = 0;
                auto r = std::from_chars(text.data() + k, text.data() + k + 2, v, 16);
                if (r.ec != std::errc() || r.ptr != text.data() + k + 2) return std::nullopt;
                b.push_back(static_cast<std::uint8_t>(v));
            }
            out.push_back(Value::bytes(std::move(b)));
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace orvane::engine::odbc
