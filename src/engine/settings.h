// The engine's initialization file, korrib.ini: [Section] and key=value
// lines. Bad lines are ignored; a missing or unreadable file means defaults.
// Every setting is documented in docs/korrib.ini.md.
#pragma once

#include <map>
#include <vector>
#include <string>
#include <string_view>

namespace orvane::engine {

class Settings {
public:
    // Parses the text of an initialization file.
    static Settings parse(std::string_view text);
    // Finds `fileName` as the engine looks it up: an absolute path as it is;
    // otherwise $XDG_CONFIG_HOME/orvane/ (or ~/.config/orvane/), then the
    // program's own directory. Returns defaults when none is readable.
    static Settings load(std::string_view fileName);

    // Section and key are matched without regard to case.
    std::string get(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    long getInt(std::string_view section, std::string_view key, long fallback) const;
    bool getBool(std::string_view section, std::string_view key, bool fallback) const;
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The file the settings came from; empty for defaults.
    const std::string& source() const { return source_; }

private:
    std::map<std::string, std::string> values_;  // "SECTION\nKEY" in upper case
    std::string source_;
};

} // namespace orvane::engine
