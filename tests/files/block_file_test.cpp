// The block layer: where blocks lie, what a read at the end of the file
// gives, and errors that name the file.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>

#include "engine/error.h"
#include "engine/files/block_file.h"
#include "scratch_dir.h"

using namespace orvane::engine;
using files::BlockFile;
using files::FileHandle;
using files_test::ScratchDir;

namespace {

BlockFile openBlocks(const std::string& path, std::uint32_t blockSize, std::uint64_t header, int flags = O_RDWR | O_CREAT)
{
    FileHandle fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (!fd.valid()) throw std::runtime_error("cannot open " + path);
    return BlockFile(std::move(fd), path, blockSize, header);
}

// The text of the error `f` throws; fails the test when it throws none.
template <class F> Error errorOf(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return Error(ErrorCode::Internal, "");
}

} // namespace

TEST(BlockFile, BlocksLieAfterTheHeaderInTheOrderWritten)
{
    ScratchDir dir;
    BlockFile f = openBlocks(dir.path("t.dat"), 4, 3);
    f.writeHeader("HDR", 3);
    EXPECT_EQ(f.appendBlock("aaaa"), 0u);
    EXPECT_EQ(f.appendBlock("bbbb"), 1u);
    EXPECT_EQ(f.appendBlock("cccc"), 2u);
    f.writeBlock(1, "BBBB");
    f.writeFrom(2, "x", 1, 3);
    f.writeFrom(2, "CCC!!", 5);  // a block and the end mark after it
    f.sync();
    EXPECT_EQ(dir.read("t.dat"), "HDRaaaaBBBBCCC!!");
    EXPECT_EQ(f.blockCount(), 3u);

    char two[8];
    EXPECT_EQ(f.readBlocks(1, 2, two), 2u);
    EXPECT_EQ(std::string(two, 8), "BBBBCCC!");
    char header[3];
    EXPECT_EQ(f.readHeader(header, 3), 3u);
    EXPECT_EQ(std::string(header, 3), "HDR");
}

TEST(BlockFile, BlocksNumberedFromTheFileStartShareTheirFirstBlocksWithTheHeader)
{
    // As memo files do: block n at n * size, the header in blocks 0 and 1.
    ScratchDir dir;
    dir.write("m.dat", "headerXX" + std::string("memo"));
    FileHandle fd(::open(dir.path("m.dat").c_str(), O_RDWR | O_CLOEXEC));
    BlockFile f(std::move(fd), dir.path("m.dat"), 4, 8, 0);
    EXPECT_EQ(f.offsetOf(2), 8u);
    EXPECT_EQ(f.blockCount(), 3u);
    char b[4];
    EXPECT_EQ(f.readBlock(2, b), 4u);
    EXPECT_EQ(std::string(b, 4), "memo");
    EXPECT_EQ(f.appendBlock("next"), 3u);
}

TEST(BlockFile, AReadAtTheEndGivesWhatTheFileHoldsAndZeroesTheRest)
{
    ScratchDir dir;
    dir.write("t.dat", "HH" "abcd" "ef");  // two bytes of header, a whole block, a block cut short
    BlockFile f = openBlocks(dir.path("t.dat"), 4, 2);
    EXPECT_EQ(f.blockCount(), 1u);

    char b[4];
    std::memset(b, '?', sizeof b);
    EXPECT_EQ(f.readBlock(1, b), 2u);
    EXPECT_EQ(std::string(b, 4), std::string("ef\0\0", 4));
    std::memset(b, '?', sizeof b);
    EXPECT_EQ(f.readBlock(2, b), 0u);
    EXPECT_EQ(std::string(b, 4), std::string(4, '\0'));

    char many[16];
    EXPECT_EQ(f.readBlocks(0, 4, many), 1u) << "a block cut short is not counted";
    EXPECT_EQ(std::string(many, 6), "abcdef");
    EXPECT_EQ(f.readFrom(1, many, 16), 2u);
    EXPECT_EQ(f.readFrom(0, many, 16, 3), 3u);
    EXPECT_EQ(std::string(many, 3), "def");

    // An append replaces the piece a crash left at the end; nothing counted it.
    EXPECT_EQ(f.appendBlock("WXYZ"), 1u);
    EXPECT_EQ(dir.read("t.dat"), "HHabcdWXYZ");
}

TEST(BlockFile, AnEmptyOrHeaderOnlyFileHoldsNoBlocks)
{
    ScratchDir dir;
    BlockFile empty = openBlocks(dir.path("e.dat"), 8, 16);
    EXPECT_EQ(empty.blockCount(), 0u);
    char b[8];
    EXPECT_EQ(empty.readBlock(0, b), 0u);
    char h[16];
    EXPECT_EQ(empty.readHeader(h, 16), 0u);

    dir.write("h.dat", std::string(10, 'h'));  // cut short inside the header
    BlockFile header = openBlocks(dir.path("h.dat"), 8, 16);
    EXPECT_EQ(header.blockCount(), 0u);
    EXPECT_EQ(header.readHeader(h, 16), 10u);
}

TEST(BlockFile, ErrorsNameTheFile)
{
    ScratchDir dir;
    dir.write("r.dat", "HHHHabcd");
    const std::string readOnly = dir.path("r.dat");
    BlockFile r = openBlocks(readOnly, 4, 4, O_RDONLY);
    Error write = errorOf([&] { r.writeBlock(0, "zzzz"); });
    EXPECT_EQ(write.code(), ErrorCode::IoError);
    EXPECT_NE(write.text().find("Could not write '" + readOnly + "'"), std::string::npos) << write.text();

    const std::string writeOnly = dir.path("w.dat");
    BlockFile w = openBlocks(writeOnly, 4, 4, O_WRONLY | O_CREAT);
    char b[4];
    Error read = errorOf([&] { w.readBlock(0, b); });
    EXPECT_EQ(read.code(), ErrorCode::IoError);
    EXPECT_NE(read.text().find("Could not read '" + writeOnly + "'"), std::string::npos) << read.text();

    // A header write that would run into the blocks is refused and writes nothing.
    Error past = errorOf([&] { w.writeHeader("123456", 6); });
    EXPECT_NE(past.text().find(writeOnly), std::string::npos) << past.text();
    EXPECT_EQ(w.blockCount(), 0u);
    EXPECT_EQ(dir.read("w.dat"), "");

    Error zero = errorOf([&] { openBlocks(dir.path("z.dat"), 0, 4); });
    EXPECT_NE(zero.text().find(dir.path("z.dat")), std::string::npos) << zero.text();
}

TEST(BlockFile, AFullDiskIsReportedAsSuch)
{
    BlockFile full = openBlocks("/dev/full", 4, 0, O_WRONLY);
    Error e = errorOf([&] { full.writeBlock(0, "abcd"); });
    EXPECT_EQ(e.code(), ErrorCode::IoError);
    EXPECT_EQ(e.text(), "Could not write '/dev/full': the disk is full.");
}
