// New files appear whole under their name or not at all, and leave no
// temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/error.h"
#include "engine/files/new_file.h"
#include "scratch_dir.h"

using namespace orvane::engine;
using files_test::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator promises no order. Names that begin with a dot are included,
// so a leftover temporary file would show up under any name.
std::vector<std::string> entries(const ScratchDir& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(NewFile, AppearsWholeAndNeverReplacesAFile)
{
    ScratchDir dir;
    files::writeNewFile(dir.path("t.dbf"), {'a', 'b', 'c'}, ErrorCode::TableExists, "exists");
    EXPECT_EQ(dir.read("t.dbf"), "abc");
    try {
        // The caller supplies both the code and the text for an existing file, and they arrive in
        // the error unchanged.
        files::writeNewFile(dir.path("t.dbf"), {'x'}, ErrorCode::TableExists, "The table 't' already exists.");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::TableExists);
        EXPECT_EQ(e.text(), "The table 't' already exists.");
    }
    // The refused write must leave the old bytes alone, not only report an error.
    EXPECT_EQ(dir.read("t.dbf"), "abc");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"t.dbf"}) << "no temporary file is left";
}

TEST(NewFile, ATemporaryFileIsGoneUnlessNamedAndReplacesInOneStep)
{
    ScratchDir dir;
    dir.write("t.dbf", "old");
    {
        files::TempFile abandoned(dir.path("t.dbf"));
        // The temporary file lies beside its target, so both are on one file system, where a
        // rename can swap them in a single step.
        EXPECT_EQ(fs::path(abandoned.name()).parent_path(), fs::path(dir.path()));
        // The file exists as soon as the object is built; leaving the block without replace()
        // removes it.
        EXPECT_EQ(entries(dir).size(), 2u);
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"t.dbf"});

    files::TempFile tmp(dir.path("t.dbf"));
    // The order matters: the bytes are written and flushed before the name changes hands, so the
    // target name never leads to a half-written file.
    files::writeAt(tmp.fd(), tmp.name(), "new", 3, 0);
    tmp.flush();
    tmp.replace(dir.path("t.dbf"));
    EXPECT_EQ(dir.read("t.dbf"), "new");
    // Checked while tmp is still alive, so the temporary name must be gone through replace()
    // itself and not through the destructor.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"t.dbf"});
}

// The error names the directory, not the file, because that is what has to exist before anything
// can be created in it.
TEST(NewFile, AFileInAMissingDirectoryNamesTheDirectory)
{
    ScratchDir dir;
    try {
        files::writeNewFile(dir.path("gone/t.dbf"), {'a'}, ErrorCode::TableExists, "exists");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::IoError);
        EXPECT_NE(e.text().find("'" + dir.path("gone") + "'"), std::string::npos) << e.text();
    }
}
