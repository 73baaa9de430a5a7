// Permissions of the files Orvane makes: new tables and memo files as any
// new file of the user's (0666 less the umask), and a table rewritten to add
// a field keeps the permissions and group of the file it replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Sets the umask for one scope.
class Umask {
public:
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

TEST(XbaseFiles, NewTablesAndMemoFilesFollowTheUmask)
{
    struct Case {
        mode_t umask, expected;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {0, 0666}};
    for (const auto& c : cases) {
        TempDir dir;
        Umask scope(c.umask);
        auto o = openDir(dir.name(), "FoxPro 2.5");
        o.db->createTable("t", {{"NOTE", type::Memo, 0, 0}, {"NAME", type::Text, 5, 0}});
        EXPECT_EQ(modeOf(dir.path() / "t.dbf"), c.expected) << "umask " << std::oct << c.umask;
        EXPECT_EQ(modeOf(dir.path() / "t.fpt"), c.expected) << "umask " << std::oct << c.umask;
    }
}

TEST(XbaseFiles, AddFieldKeepsTheModeAndGroupOfTheTable)
{
    TempDir dir;
    auto o = openDir(dir.name(), "dBase IV");
    o.db->createTable("t", {{"NAME", type::Text, 5, 0}});
    const fs::path file = dir.path() / "t.dbf";
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Another of the user's groups where there is one (any group for root).
    gid_t groups[64];
    int n = ::getgroups(64, groups);
    gid_t otherGroup = ::getgid();
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getgid()) otherGroup = groups[i];
    if (::geteuid() == 0) otherGroup = ::getgid() == 1 ? 2 : 1;
    bool groupChanged = ::chown(file.c_str(), static_cast<uid_t>(-1), otherGroup) == 0;

    {
        Umask scope(022);  // the rewrite must not fall back to the umask's 0644
        o.db->addField("t", {"QTY", type::Integer, 0, 0});
    }
    EXPECT_EQ(modeOf(file), 0640u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (groupChanged) {
        EXPECT_EQ(st.st_gid, otherGroup);
    }
    EXPECT_EQ(st.st_uid, ::geteuid());
    auto rows = o.db->openRows("t");
    EXPECT_EQ(rows->fields().size(), 2u);
}
