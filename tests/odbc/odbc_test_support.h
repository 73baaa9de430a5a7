// What the ODBC tests share: a server database of the test's own (dropped
// afterwards), opening it through the engine, and reading a row set whole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/value_text.h"
#include "support/pg_server.h"

namespace odbctest {

using namespace orvane::engine;

// A database of its own on the tests' server, for one test.
class ServerDatabase {
public:
    explicit ServerDatabase(const std::string& prefix = "t") : name_(server().createDatabase(prefix)) {}
    ~ServerDatabase()
    {
        try {
            server().dropDatabase(name_);
        } catch (...) {
        }
    }
    const std::string& name() const { return name_; }
    std::string connect() const { return "ODBC;" + server().connectString(name_); }
    std::string psql(const std::string& sql) const { return server().psql(name_, sql); }
    std::unique_ptr<Database> open(Engine& e, bool readOnly = false) const { return e.open("", false, readOnly, connect()); }

private:
    std::string name_;
};

// Every record's values as text ("a|b|c"), in row-set order, from the first.
inline std::vector<std::string> rowsOf(RowSet& rs)
{
    std::vector<std::string> out;
    if (!rs.atEnd()) rs.moveFirst();
    while (rs.hasCurrent()) {
        std::string line;
        for (std::size_t i = 0; i < rs.fields().size(); ++i)
            line += (i ? "|" : "") + (rs.value(static_cast<int>(i)).isNull() ? std::string("<null>")
                                                                               : toText(rs.value(static_cast<int>(i))));
        out.push_back(line);
        rs.moveNext();
        if (rs.atEnd()) break;
    }
    return out;
}

// The error an operation throws (code None when it throws nothing).
template <typename F>
Error errorOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    return Error(ErrorCode::None, "");
}

} // namespace odbctest
