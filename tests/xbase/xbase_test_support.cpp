// Helpers of the xBase tests.
#include "xbase_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/error.h"
#include "engine/value_text.h"
#include "engine/xbase/xbase_driver.h"

namespace xbase_test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "orvane-xbase-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

OpenRequest request(const std::string& dir, const std::string& kind, const Settings* settings)
{
    OpenRequest r;
    r.name = dir;
    r.connect = kind + ";";
    r.kind = kind;
    r.settings = settings;
    return r;
}

Opened openDir(const std::string& dir, const std::string& kind, const std::string& ini, bool readOnly)
{
    Opened o;
    o.driver = xbase::makeDriver();
    o.settings = Settings::parse(ini);
    OpenRequest r = request(dir, kind, &o.settings);
    r.readOnly = readOnly;
    o.db = o.driver->open(r);
    return o;
}

std::vector<std::string> dumpRows(RowSet& rows)
{
    std::vector<std::string> out;
    if (rows.atEnd() && rows.atStart()) return out;
    rows.moveFirst();
    while (!rows.atEnd()) {
        std::string line;
        for (std::size_t i = 0; i < rows.fields().size(); ++i) {
            if (i) line += "|";
            line += toText(rows.value(static_cast<int>(i)));
        }
        out.push_back(line);
        rows.moveNext();
    }
    return out;
}

std::string run(const std::string& command, int* status)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

ErrorCode errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        EXPECT_FALSE(e.text().empty());
        return e.code();
    }
    return ErrorCode::None;
}

std::string judge(const std::string& script) { return std::string(XBASE_JUDGES_DIR) + "/" + script; }

std::string shellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool havePython()
{
    int rc = -1;
    run("/usr/bin/python3 -c 'import dbfread' 2>/dev/null", &rc);
    return rc == 0;
}

bool havePerlXBase()
{
    int rc = -1;
    run("perl -MXBase -e 1 2>/dev/null", &rc);
    return rc == 0;
}

std::string fixtures()
{
    fs::path p = fs::path(ORVANE_TEST_DATA) / "dbase";
    std::error_code ec;
    return fs::is_directory(p, ec) ? p.string() : std::string{};
}

std::vector<std::uint8_t> readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace xbase_test

#include <cmath>

#include "engine/datetime.h"

namespace xbase_test {
namespace {

std::string unhex(const std::string& h)
{
    if (h == "-") return {};
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

JudgeTable parseJudge(const std::string& output)
{
    JudgeTable t;
    std::size_t at = 0;
    while (at < output.size()) {
        auto nl = output.find('\n', at);
        std::string line = output.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? output.size() : nl + 1;
        if (line.empty()) continue;
        if (line[0] == 'E') {
            t.error = line.substr(2);
        } else if (line[0] == 'F') {
            JudgeField f;
            char name[1024] = {}, type = 0;
            std::sscanf(line.c_str(), "F %1023s %c %d %d", name, &type, &f.length, &f.decimals);
            f.name = unhex(name);
            f.type = type;
            t.fields.push_back(f);
        } else if (line[0] == 'R') {
            t.records.emplace_back();
        } else if (line[0] == 'V' && !t.records.empty() && line.size() >= 5) {
            JudgeValue v;
            v.kind = line[2];
            v.payload = line.substr(4);
            if (v.kind == 'S') v.payload = unhex(v.payload);
            if (v.kind == 'X' && v.payload == "-") v.payload.clear();
            t.records.back().push_back(v);
        }
    }
    if (t.error.empty() && output.empty()) t.error = "no output";
    return t;
}

JudgeTable dbfread(const std::string& file, const std::string& encoding)
{
    std::string cmd = "/usr/bin/python3 " + shellQuote(judge("dbf_dump.py")) + " " + shellQuote(file);
    if (!encoding.empty()) cmd += " " + shellQuote(encoding);
    return parseJudge(run(cmd + " 2>&1"));
}

JudgeTable perlXBase(const std::string& file, const std::string& encoding)
{
    return parseJudge(run("perl " + shellQuote(judge("dbf_dump.pl")) + " " + shellQuote(file) + " " +
                          shellQuote(encoding) + " 2>&1"));
}

std::string differs(const Value& ours, const JudgeValue& theirs)
{
    std::string mine = toText(ours);
    auto say = [&](const std::string& why) { return "ours " + mine + " judge " + theirs.kind + ":" + theirs.payload + " (" + why + ")"; };
    switch (theirs.kind) {
    case 'N': return ours.isNull() ? "" : say("judge has null");
    case 'S':
        if (ours.kind() != Value::Kind::Text) return ours.isNull() && theirs.payload.empty() ? "" : say("kind");
        return ours.asText() == theirs.payload ? "" : say("text");
    case 'B':
        return ours.kind() == Value::Kind::Boolean && ours.asBoolean() == (theirs.payload == "1") ? "" : say("boolean");
    case 'I':
    case 'F':
    case 'Y': {
        double want = std::strtod(theirs.payload.c_str(), nullptr);
        double got;
        switch (ours.kind()) {
        case Value::Kind::Integer: got = static_cast<double>(ours.asInteger()); break;
        case Value::Kind::Double: got = ours.asDouble(); break;
        case Value::Kind::Single: got = ours.asSingle(); break;
        case Value::Kind::Currency: got = static_cast<double>(ours.asCurrency().scaled) / Currency::scale; break;
        default: return say("kind");
        }
        return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)) ? "" : say("number");
    }
    case 'D':
    case 'T': {
        if (ours.kind() != Value::Kind::DateTime) return say("kind");
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0;
        std::sscanf(theirs.payload.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
        double want = static_cast<double>(daysFromCivil(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
        return std::fabs(ours.asDateTime().serial - want) < 1.5 / 86400 ? "" : say("date");
    }
    case 'X':
        if (ours.isNull()) return theirs.payload.empty() ? "" : say("judge has bytes");
        if (ours.kind() != Value::Kind::Bytes) return say("kind");
        return hexText(ours.asBytes()) == "0x" + theirs.payload ? "" : say("bytes");
    default: return say("unknown judge kind");
    }
}

std::string compareRows(RowSet& rows, const JudgeTable& judge)
{
    std::size_t n = 0;
    if (!(rows.atStart() && rows.atEnd())) {
        rows.moveFirst();
        for (; !rows.atEnd(); rows.moveNext(), ++n) {
            if (n >= judge.records.size()) return "Orvane reads more records than the judge (" + std::to_string(judge.records.size()) + ")";
            const auto& want = judge.records[n];
            if (want.size() != rows.fields().size())
                return "record " + std::to_string(n + 1) + ": " + std::to_string(want.size()) + " values from the judge, " +
                       std::to_string(rows.fields().size()) + " fields here";
            for (std::size_t i = 0; i < want.size(); ++i) {
                std::string d = differs(rows.value(static_cast<int>(i)), want[i]);
                if (!d.empty()) return "record " + std::to_string(n + 1) + " field " + rows.fields()[i].name + ": " + d;
            }
        }
    }
    if (n != judge.records.size())
        return "Orvane reads " + std::to_string(n) + " records, the judge " + std::to_string(judge.records.size());
    return {};
}

} // namespace xbase_test
