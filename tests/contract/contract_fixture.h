// A database of each kind in a temporary directory, made through the
// engine: a native file or an xBase directory, with one table "People"
// (Name Text 20, Age Long) holding two records.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/driver.h"
#include "engine/engine.h"
#include "engine/error.h"

namespace contract_test {

using namespace orvane::engine;
namespace fs = std::filesystem;

// A driver for Paradox directories that opens nothing, as a driver added
// later: its table files begin with "PX".
class LaterDriver : public Driver {
public:
    const DriverDescription& description() const override
    {
        static constexpr FormatDescription formats[] = {
            {"Paradox 3.X", "Paradox 3.X", "Paradox 3.X tables", Location::Directory, "DB is the directory."}};
        static const DriverDescription d{.name = "later", .formats = formats, .can = {}, .names = {}};
        return d;
    }
    std::string_view tableFileFormat(std::span<const std::uint8_t> h) const override
    {
        return h.size() >= 2 && h[0] == 'P' && h[1] == 'X' ? "Paradox 3.X" : "";
    }
    std::unique_ptr<Database> open(const OpenRequest&) override
    {
        fail(ErrorCode::NotYetSupported, "opened by the later driver");
    }
};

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
