// The fixture registry and the suite's helpers.
#include "suite_support.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "contract_table.h"
#include "engine/value_rules.h"
#include "engine/value_text.h"
#include <ostream>

namespace conformance {

namespace {
std::vector<FixtureFactory>& registry()
{
    static std::vector<FixtureFactory> all;
    return all;
}
} // namespace

bool registerFixture(FixtureFactory factory)
{
    registry().push_back(std::move(factory));
    return true;
}

const std::vector<FixtureParam>& fixtures()
{
    // Registration runs in the order the files were linked; sort by name so
    // that the tests keep one order.
    static const std::vector<FixtureParam> all = [] {
        std::vector<FixtureParam> out;
        for (const auto& make : registry()) out.push_back({make, make()->name()});
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return out;
    }();
    return all;
}

void PrintTo(const FixtureParam& p, std::ostream* os) { *os << p.name; }

std::vector<FixtureParam> fixturesWhere(const std::function<bool(const Capabilities&)>& pred)
{
    std::vector<FixtureParam> out;
    for (const auto& f : fixtures())
        if (pred(f.make()->capabilities())) out.push_back(f);
    return out;
}

std::string fixtureName(const ::testing::TestParamInfo<FixtureParam>& info) { return info.param.name; }

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "orvane-conformance-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void Contract::SetUp()
{
    fixture = GetParam().make();
    can = fixture->capabilities();
    table = fixture->sample();
    db = fixture->open(engine, dir.path());
    ASSERT_TRUE(db);
    if (!table.name.empty()) return;
    // A writable driver: the suite makes the standard table through the engine.
    ASSERT_TRUE(can.writable) << fixture->name() << " names no sample table and is read-only";
    table = contractSample();
    table.emptyTable = "Nothing";
    db->createTable(table.name, contractFields());
    db->createTable(table.emptyTable, {FieldDef{"N", type::Long, 0, 0}});
    auto r = rows();
    for (const auto& record : table.records) add(*r, record);
}

void Contract::TearDown()
{
    if (db) db->close();
}

std::unique_ptr<RowSet> Contract::rows(const std::string& name)
{
    return db->openRows(name.empty() ? table.name : name);
}

int Contract::field(RowSet& r, const std::string& name) const
{
    int i = r.fieldIndex(name);
    if (i < 0) throw std::runtime_error("no field " + name);
    return i;
}

void Contract::add(RowSet& r, const std::vector<Value>& values)
{
    r.addNew();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].isNull()) r.setValue(static_cast<int>(i), values[i]);
    r.update();
}

std::string shown(const Value& v)
{
    static const char* kinds[] = {"null", "bool", "int", "currency", "single", "double", "date", "text", "bytes"};
    if (v.isNull()) return "null";
    return std::string(kinds[static_cast<int>(v.kind())]) + ":" + toText(v);
}

std::string recordText(const std::vector<Value>& values)
{
    std::string out;
    for (const auto& v : values) out += shown(v) + "|";
    return out;
}

std::string recordText(const std::vector<Value>& values, const std::vector<FieldDef>& fields)
{
    std::vector<Value> read;
    for (std::size_t i = 0; i < values.size() && i < fields.size(); ++i) read.push_back(coerceToField(values[i], fields[i]));
    return recordText(read);
}

std::vector<std::string> Contract::expected()
{
    auto fields = rows()->fields();
    std::vector<std::string> out;
    for (const auto& r : table.records) out.push_back(recordText(r, fields));
    return out;
}

std::string currentRecord(RowSet& r)
{
    std::vector<Value> values;
    for (std::size_t i = 0; i < r.fields().size(); ++i) values.push_back(r.value(static_cast<int>(i)));
    return recordText(values);
}

std::vector<std::string> walk(RowSet& r, bool backwards)
{
    std::vector<std::string> out;
    if (backwards) {
        for (r.moveLast(); !r.atStart(); r.movePrevious()) out.push_back(currentRecord(r));
    } else {
        for (r.moveFirst(); !r.atEnd(); r.moveNext()) out.push_back(currentRecord(r));
    }
    return out;
}

ErrorCode codeOf(const std::function<void()>& f, std::string* text)
{
    try {
        f();
    } catch (const Error& e) {
        if (text) *text = e.text();
        return e.code();
    }
    return ErrorCode::None;
}

} // namespace conformance

void orvane::engine::PrintTo(ErrorCode code, std::ostream* os)
{
    *os << static_cast<int>(code) << " (" << describe(code) << ")";
}
