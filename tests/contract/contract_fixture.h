// A database of each kind in a temporary directory, made through the
// engine: a native file or an xBase directory, with one table "People"
// (Name Text 20, Age Long) holding two records.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/engine.h"
#include "engine/error.h"

namespace contract_test {

using namespace orvane::engine;
namespace fs = std::filesystem;

enum class Kind { Native, Xbase };
std::string kindName(Kind k);

class Fixture {
public:
    explicit Fixture(Kind kind);
    ~Fixture();
    // Opens the database again (read-only when asked).
    std::unique_ptr<Database> open(bool readOnly = false);
    Engine& engine() { return engine_; }
    const fs::path& dir() const { return dir_; }

private:
    Kind kind_;
    Engine engine_;
    fs::path dir_;
    std::string name_, connect_;
};

// The error code that `f` throws (ErrorCode::None when it throws nothing);
// `text` receives the message.
ErrorCode errorOf(const std::function<void()>& f, std::string* text = nullptr);

} // namespace contract_test
