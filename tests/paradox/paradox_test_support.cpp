// Helpers of the Paradox tests.
#include "paradox_test_support.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "engine/error.h"
#include "engine/paradox/px_driver.h"

namespace paradox_test {

TempDir::TempDir()
{
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("orvane-px-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Opened openDir(const std::string& dir, const std::string& ini, bool readOnly, const std::string& connect)
{
    Opened o;
    o.driver = paradox::makeDriver();
    o.settings = Settings::parse(ini);
    OpenRequest r;
    r.name = dir;
    r.kind = "Paradox 3.X";
    r.connect = connect;
    r.readOnly = readOnly;
    r.settings = &o.settings;
    o.db = o.driver->open(r);
    return o;
}

fs::path sampleDir() { return fs::path(ORVANE_TEST_DATA) / "paradox"; }

void copySamples(const std::string& sub, const fs::path& to)
{
    const fs::path from = sampleDir() / sub;
    if (!fs::is_directory(from)) throw std::runtime_error("missing sample folder " + from.string());
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

std::string canonical(const Value& v, int paradoxType)
{
    if (v.isNull()) return "NULL";
    char buf[64];
    switch (v.kind()) {
    case Value::Kind::Text: return v.asText();
    case Value::Kind::Bytes: {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (auto b : v.asBytes()) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out;
    }
    case Value::Kind::Integer: return std::to_string(v.asInteger());
    case Value::Kind::Boolean: return v.asBoolean() ? "1" : "0";
    case Value::Kind::Currency: return std::to_string(v.asCurrency().scaled);
    case Value::Kind::Double: std::snprintf(buf, sizeof buf, "%.17g", v.asDouble()); return buf;
    case Value::Kind::DateTime: {
        const double serial = v.asDateTime().serial;
        if (paradoxType == 0x02) return std::to_string(std::llround(serial) + 693594);  // days from 0001-01-01
        if (paradoxType == 0x14) return std::to_string(std::llround(serial * 86400000.0));  // ms of the day
        return std::to_string(std::llround((serial + 693594) * 86400000.0));               // timestamp: ms
    }
    default: return "?";
    }
}

std::vector<std::vector<std::string>> canonicalRows(RowSet& rows, const std::vector<int>& types)
{
    std::vector<std::vector<std::string>> out;
    rows.forEachRecord([&](const Record& r) {
        std::vector<std::string> line;
        for (std::size_t i = 0; i < r.values.size(); ++i) line.push_back(canonical(r.values[i], types.at(i)));
        out.push_back(std::move(line));
        return true;
    });
    return out;
}

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

std::vector<std::uint8_t> readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace paradox_test
