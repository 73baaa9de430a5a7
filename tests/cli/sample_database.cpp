// The People database of the CLI tests.
#include "sample_database.h"

#include <gtest/gtest.h>

namespace cli_test {

const char* const peopleCsv =
    "Name,Active,Age,Qty,Price,Ratio,Score,Born,Photo,Notes\r\n"
    "Smith,1,42,-3,12.5,0.25,3.141592653589793,1980-05-17,0x00ff,\"line one\nline two\"\r\n"
    "\"Comma, Inc.\",0,0,32767,-0.0001,1.5,1e100,1899-12-30 06:30:00,0x,\"say \"\"hi\"\"\"\r\n"
    " padded ,,,,,,,,,\n"
    "\"\",,,,,,,,,\"\"\r\n"
    "\"crlf\r\ninside\",yes,255,-32768,-922337203685477,-2.5,5e-324,9999-12-31 23:59:59,0xABCDEF,Ünïcödé ✓";

const char* const peopleExport =
    "ID,Name,Active,Age,Qty,Price,Ratio,Score,Born,Photo,Notes\r\n"
    "1,Smith,1,42,-3,12.5,0.25,3.141592653589793,1980-05-17,0x00ff,\"line one\nline two\"\r\n"
    "2,\"Comma, Inc.\",0,0,32767,-0.0001,1.5,1e+100,1899-12-30 06:30:00,0x,\"say \"\"hi\"\"\"\r\n"
    "3, padded ,,,,,,,,,\r\n"
    "4,\"\",,,,,,,,,\"\"\r\n"
    "5,\"crlf\r\ninside\",1,255,-32768,-922337203685477,-2.5,5e-324,9999-12-31 23:59:59,0xabcdef,Ünïcödé ✓\r\n";

std::string makePeopleDatabase(const TempDir& dir, const std::string& name)
{
    std::string db = dir.file(name);
    RunResult r = cli({"create", db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = cli({"create-table", db, "People", "ID:long:counter", "Name:Text:40", "Active:bool", "Age:Byte", "Qty:int",
             "Price:Currency", "Ratio:Single", "Score:Double", "Born:datetime", "Photo:Binary", "Notes:Memo"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return db;
}

std::string makeFilledPeopleDatabase(const TempDir& dir, const std::string& name)
{
    std::string db = makePeopleDatabase(dir, name);
    RunResult r = cli({"import", db, "People", dir.write(name + ".csv", peopleCsv)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return db;
}

} // namespace cli_test
