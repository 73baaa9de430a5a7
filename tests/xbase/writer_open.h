// How the test writers (programs of their own) open an xBase directory: as
// the program does, through the driver, with default settings.
#pragma once

#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/settings.h"
#include "engine/xbase/xbase_driver.h"

namespace xbase_test {

struct WriterDatabase {
    std::unique_ptr<orvane::engine::Driver> driver;
    orvane::engine::Settings settings;  // the database may keep a pointer to it
    std::unique_ptr<orvane::engine::Database> db;
};

inline void openForWriting(WriterDatabase& w, const std::string& dir, const std::string& kind)
{
    w.driver = orvane::engine::xbase::makeDriver();
    orvane::engine::OpenRequest r;
    r.name = dir;
    r.kind = kind;
    r.connect = kind + ";";
    r.settings = &w.settings;
    w.db = w.driver->open(r);
}

} // namespace xbase_test
