// Writes a small Btrieve dictionary with two tables and their data files
// into a directory, for the end-to-end walk-through:
//   btrieve_make_dictionary DIR
// Customers: Name STRING 20, Id INTEGER 4, City ZSTRING 16, Balance
// DECIMAL 6.2, Since DATE; Orders: Number INTEGER 4, Customer INTEGER 4,
// Item STRING 24.
#include <cstdio>
#include <cstring>
#include <string>

#include "btrieve_writer.h"

namespace gen = orvane::test::btrieve;

// Builds the rows of each data file as fixed-length byte records at offsets written by hand, after
// giving the same layout to the dictionary writer. Offsets, lengths and key positions thus stand
// twice, in the dictionary's field lists and in the code that fills the records, and the two must
// agree. One shape object and one row list serve both files, customers first.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    gen::writeDictionary(dir, {
        {"Customers", "C:\\SHOP\\DATA\\CUSTOMER.DAT", 0,
         {{"Name", 0, 0, 20}, {"Id", 1, 20, 4}, {"City", 11, 24, 16}, {"Balance", 5, 40, 6, 2}, {"Since", 3, 46, 4}},
         {{0, 0, 0x0000, "Id"}, {1, 0, 0x0001, "Name"}}},
        {"Orders", "orders.dat", 0,
         {{"Number", 1, 0, 4}, {"Customer", 1, 4, 4}, {"Item", 0, 8, 24}},
         {{0, 0, 0x0000, "Number"}}},
    });
    struct Customer {
        const char* name;
        int id;
        const char* city;
        std::uint8_t balance[6];
        int day, month, year;
    } customers[] = {{"Ann", 1, "London", {0, 0, 0, 0x12, 0x34, 0x5C}, 3, 4, 1991},
                     {"Bob", 2, "Paris", {0, 0, 0, 0x00, 0x99, 0x9D}, 17, 11, 1993},
                     {"Cy", 3, "Rome", {0, 0, 0, 0x10, 0x00, 0x0C}, 1, 1, 1995}};
    std::vector<gen::Bytes> rows;
    for (const auto& c : customers) {
        // The zero fill also ends City: London takes 6 of its 16 bytes and the other 10 stay zero.
        gen::Bytes r(50, 0);
        auto name = gen::text(c.name, 20);
        std::memcpy(r.data(), name.data(), 20);
        gen::put32(r.data() + 20, static_cast<std::uint32_t>(c.id));
        std::memcpy(r.data() + 24, c.city, std::strlen(c.city));
        std::memcpy(r.data() + 40, c.balance, 6);
        r[46] = static_cast<std::uint8_t>(c.day), r[47] = static_cast<std::uint8_t>(c.month);
        gen::put16(r.data() + 48, static_cast<std::uint16_t>(c.year));
        rows.push_back(r);
    }
    gen::FileShape shape;
    shape.recordLength = 50;
    // The keys start at offsets 20 and 0, where Id and Name lie, in the order of the dictionary's
    // index list.
    shape.keys = {{20, 4, 0x0100, 1}, {0, 20, 0x0101, 0}};
    gen::writeFile(dir + "/customer.dat", gen::buildFile(shape, rows));

    // Without this the 50-byte customer rows would go into the orders file too.
    rows.clear();
    const char* items[] = {"Tea", "Coffee", "Sugar", "Milk"};
    for (int i = 0; i < 4; ++i) {
        gen::Bytes r(32, 0);
        gen::put32(r.data(), static_cast<std::uint32_t>(100 + i));
        // Four orders share three customers: i = 0 to 3 gives 1, 2, 3, 1, so Ann has orders 100
        // and 103.
        gen::put32(r.data() + 4, static_cast<std::uint32_t>(1 + i % 3));
        auto item = gen::text(items[i], 24);
        std::memcpy(r.data() + 8, item.data(), 24);
        rows.push_back(r);
    }
    shape.recordLength = 32;
    shape.version = 6;
    shape.keys = {{0, 4, 0x0100, 1}};
    // The dictionary says orders.dat, so where file names are case-sensitive a reader must ignore
    // case to find this file.
    gen::writeFile(dir + "/ORDERS.DAT", gen::buildFile(shape, rows));
    return 0;
}
