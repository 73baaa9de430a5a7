// The directory layer: path parts, case-blind lookups, the scan for a
// driver's table files and the check before a directory is opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/error.h"
#include "engine/files/directory.h"
#include "scratch_dir.h"

using namespace orvane::engine;
using files_test::ScratchDir;
namespace fs = std::filesystem;

// Only the last dot splits off an extension, so a.b.c has the stem a.b, and a dot in a directory
// name does not count: /data/v1.2/notes keeps notes as its stem. A bare file name has "." as its
// parent, and letter case is kept throughout.
TEST(Directory, PathParts)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* stem;
        const char* name;
    };
    for (const Case& c : {Case{"/data/Sales.DBF", "/data", "Sales", "Sales.DBF"},
                          Case{"Sales.dbf", ".", "Sales", "Sales.dbf"},
                          Case{"/data/v1.2/notes", "/data/v1.2", "notes", "notes"},
                          Case{"/data/a.b.c", "/data", "a.b", "a.b.c"}}) {
        EXPECT_EQ(files::parentDir(c.path), c.parent) << c.path;
        EXPECT_EQ(files::fileStem(c.path), c.stem) << c.path;
        EXPECT_EQ(files::fileName(c.path), c.name) << c.path;
    }
}

// Needs a file system that tells letter cases apart, since Parts.dbt and parts.dbt must exist side
// by side.
TEST(Directory, FindsAFileInAnyLetterCaseAndPrefersTheExactName)
{
    ScratchDir dir;
    dir.write("PARTS.FPT", "");
    dir.write("Parts.dbt", "");
    dir.write("parts.dbt", "");
    // The result carries the name as it is on disk, not as it was asked for, so it can be opened
    // directly.
    EXPECT_EQ(files::findFileNoCase(dir.path(), "parts.fpt"), dir.path("PARTS.FPT"));
    // Asking for each of the two spellings in turn shows that the exact name wins whichever file
    // the directory lists first.
    EXPECT_EQ(files::findFileNoCase(dir.path(), "parts.dbt"), dir.path("parts.dbt"));
    EXPECT_EQ(files::findFileNoCase(dir.path(), "Parts.dbt"), dir.path("Parts.dbt"));
    // No match and a missing directory both give an empty path rather than an error.
    EXPECT_EQ(files::findFileNoCase(dir.path(), "parts.mdx"), "");
    EXPECT_EQ(files::findFileNoCase(dir.path("missing"), "parts.dbt"), "");
}

// The extension matches in any letter case but must be the whole ending, so notes.dbfx is left
// out, as are names that begin with a dot.
TEST(Directory, TheScanListsRegularFilesOfTheExtensionInNameOrder)
{
    ScratchDir dir;
    for (const char* name : {"orders.DBF", "Customers.dbf", "items.Dbf", ".hidden.dbf", ".dbf", "notes.dbfx", "readme.txt"})
        dir.write(name, "x");
    // A directory is skipped even when its name has the right extension.
    fs::create_directory(dir.path("archive.dbf"));
    // A link counts as what it points to: linked.dbf leads to a regular file and is listed, while
    // broken.dbf leads nowhere and is not.
    fs::create_symlink(dir.path("orders.DBF"), dir.path("linked.dbf"));
    fs::create_symlink(dir.path("nowhere.dbf"), dir.path("broken.dbf"));

    auto found = files::filesWithExtension(dir.withSlash(), ".dbf");
    std::vector<std::string> stems, paths;
    for (const auto& f : found) {
        stems.push_back(f.stem);
        paths.push_back(f.path);
    }
    EXPECT_EQ(stems, (std::vector<std::string>{"Customers", "items", "linked", "orders"}));
    // The path is the directory as passed in followed by the name on disk, with its own letter
    // case. The scan is given the directory with its closing slash.
    EXPECT_EQ(paths.back(), dir.withSlash() + "orders.DBF");
}

// Unlike findFileNoCase, the scan throws here, so a missing directory cannot be taken for one
// without tables. It reports the same code and text as for a directory that cannot be read.
TEST(Directory, TheScanOfAMissingDirectoryNamesIt)
{
    ScratchDir dir;
    try {
        files::filesWithExtension(dir.withSlash() + "gone/", ".db");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::PermissionDenied);
        EXPECT_EQ(e.text(), "The directory '" + dir.withSlash() + "gone/' cannot be read.");
    }
}

// With or without a closing slash, the result ends in one, so a file name can be appended to it as
// it stands.
TEST(Directory, OpeningChecksSayWhatIsWrong)
{
    ScratchDir dir;
    dir.write("plain.txt", "x");
    EXPECT_EQ(files::requireReadableDirectory(dir.path(), "Paradox tables"), dir.withSlash());
    EXPECT_EQ(files::requireReadableDirectory(dir.withSlash(), "Paradox tables"), dir.withSlash());
    struct Case {
        std::string name, text;
    };
    // A plain file and a missing path share one error code, and only the text tells them apart.
    // The second argument is worked into the text for a plain file.
    for (const Case& c : {Case{dir.path("plain.txt"), "'" + dir.path("plain.txt") +
                                                          "' is a file, not a directory: Paradox tables are opened by "
                                                          "their directory."},
                          Case{dir.path("gone"), "The directory '" + dir.path("gone") + "' does not exist."}}) {
        try {
            files::requireReadableDirectory(c.name, "Paradox tables");
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DirectoryNotFound);
            EXPECT_EQ(e.text(), c.text);
        }
    }
    EXPECT_TRUE(files::directoryWritable(dir.path()));
}
