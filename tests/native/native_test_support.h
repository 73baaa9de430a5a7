// Helpers of the native driver's tests: a temporary directory, the sqlite3
// shell as an independent reader, and a new database with short timeouts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/database.h"
#include "engine/error.h"
#include "engine/native/native_driver.h"
#include "engine/rowset.h"
#include "engine/settings.h"

namespace orvane::engine::native::test {

inline constexpr const char* ukLocale = ";LANGID=0x0809;CP=1252;COUNTRY=0";

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-native-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

inline bool haveShell() { return std::filesystem::exists("/usr/bin/sqlite3"); }

// Runs SQL through the sqlite3 shell on `db` and returns its output (list
// mode, '|' between columns). The paths come from TempDir, so quoting them
// in single quotes is safe.
inline std::string shell(const std::string& db, const std::string& sql)
{
    std::string script = db + ".test-sql";
    {
        std::ofstream out(script);
        out << sql << "\n";
    }
    std::string cmd = "/usr/bin/sqlite3 -batch '" + db + "' < '" + script + "' 2>&1";
    std::string result;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) result.append(buf, n);
        ::pclose(p);
    }
    std::filesystem::remove(script);
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

inline Settings quickSettings()
{
    Settings s;
    s.set("Native", "BusyTimeout", "100");
    return s;
}

inline std::unique_ptr<Database> newDatabase(const std::string& path)
{
    return createDatabase(path, ukLocale, 0, quickSettings());
}

inline OpenRequest request(const std::string& path, bool exclusive = false, bool readOnly = false)
{
    static Settings settings = quickSettings();
    OpenRequest r;
    r.name = path;
    r.exclusive = exclusive;
    r.readOnly = readOnly;
    r.settings = &settings;
    return r;
}

inline std::unique_ptr<Database> openNative(const std::string& path, bool exclusive = false, bool readOnly = false)
{
    return makeDriver()->open(request(path, exclusive, readOnly));
}

inline FieldDef field(const std::string& name, int type, int size = 0, int attributes = 0)
{
    return FieldDef{name, type, size, attributes};
}

// The error number of running `f`, or 0 when it succeeds.
template <class F>
int errorOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

#define EXPECT_ERROR(code, stmt) EXPECT_EQ(static_cast<int>(code), ::orvane::engine::native::test::errorOf([&] { stmt; }))

} // namespace orvane::engine::native::test
