// Running px_judge (pxlib in a process of its own) and reading its answer.
#include "pxlib_judge.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace paradox_test {
namespace {

std::string unhex(const std::string& h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::string quoteArg(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) out.push_back(part);
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

bool runJudge(const std::string& db, const std::string& mb, int codePage, const std::string& px, JudgedTable& t)
{
    std::string cmd = std::string(PX_JUDGE) + " " + quoteArg(db) + " " + quoteArg(mb.empty() ? "-" : mb) + " " +
                      std::to_string(codePage) + (px.empty() ? std::string() : " " + quoteArg(px)) + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    t = JudgedTable{};
    std::stringstream ss(out);
    std::string line;
    while (std::getline(ss, line)) {
        auto parts = splitTabs(line);
        if (parts.empty()) continue;
        if (parts[0] == "codepage") t.codePage = std::stoi(parts.at(1));
        if (parts[0] == "field") t.fields.push_back(JudgedField{unhex(parts.at(1)), std::stoi(parts.at(2)), std::stoi(parts.at(3))});
        if (parts[0] == "error") t.error = unhex(parts.at(1));
        if (parts[0] == "pxerror") t.indexError = unhex(parts.at(1));
        if (parts[0] == "pxentry")
            t.indexEntries.push_back({std::stoi(parts.at(1)), std::stoi(parts.at(2)), std::stoi(parts.at(3))});
        if (parts[0] == "record") {
            std::vector<std::string> rec;
            for (std::size_t i = 1; i < parts.size(); ++i) rec.push_back(unhex(parts[i]));
            rec.resize(t.fields.size());
            t.records.push_back(std::move(rec));
        }
    }
    return true;
}

} // namespace

JudgedTable judgeTable(const std::string& dbPath, const std::string& mbPath, int codePage, const std::string& pxPath)
{
    JudgedTable t;
    if (runJudge(dbPath, mbPath, codePage, pxPath, t)) return t;
    if (!mbPath.empty() && runJudge(dbPath, {}, codePage, pxPath, t)) {
        t.blobsUnjudged = true;
        t.error.clear();
        return t;
    }
    t.error = "px_judge failed on " + dbPath;
    return t;
}

} // namespace paradox_test
