// The fixtures of the contract tests.
#include "contract_fixture.h"

#include <stdexcept>
#include <unistd.h>

#include "engine/rowset.h"

namespace contract_test {

std::string kindName(Kind k) { return k == Kind::Native ? "native" : "xbase"; }

Fixture::Fixture(Kind kind) : kind_(kind)
{
    std::string tmpl = (fs::temp_directory_path() / "orvane-contract-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::unique_ptr<Database> db;
    if (kind_ == Kind::Native) {
        name_ = (dir_ / "people.odb").string();
        db = engine_.create(name_, ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
    } else {
        name_ = dir_.string() + "/";
        connect_ = "dBase III;";
        db = engine_.open(name_, false, false, connect_);
    }
    db->createTable("People", {FieldDef{"Name", type::Text, 20, 0}, FieldDef{"Age", type::Long, 4, 0}});
    auto rows = db->openRows("People");
    for (auto [name, age] : {std::pair{"Ann", 31}, std::pair{"Bob", 42}}) {
        rows->addNew();
        rows->setValue(0, Value::text(name));
        rows->setValue(1, Value::integer(age));
        rows->update();
    }
}

Fixture::~Fixture()
{
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::unique_ptr<Database> Fixture::open(bool readOnly) { return engine_.open(name_, false, readOnly, connect_); }

ErrorCode errorOf(const std::function<void()>& f, std::string* text)
{
    try {
        f();
    } catch (const Error& e) {
        if (text) *text = e.text();
        return e.code();
    }
    return ErrorCode::None;
}

} // namespace contract_test
