// Tables, fields and indexes of native databases, checked through the
// catalogue and through the sqlite3 shell.
#include "engine/index_spec.h"
#include "engine/value.h"
#include "native_test_support.h"

namespace orvane::engine::native::test {
namespace {

class NativeSchema : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.path("s.mdb");
    std::unique_ptr<Database> db = newDatabase(path);

    IndexDef index(const std::string& name, const std::string& fields, bool unique = false, bool primary = false)
    {
        return IndexDef{name, parseIndexFields(fields), unique, primary};
    }
    void addRow(const std::string& table, std::vector<Value> values)
    {
        auto rows = db->openRows(table);
        rows->addNew();
        for (std::size_t i = 0; i < values.size(); ++i) rows->setValue(static_cast<int>(i), values[i]);
        rows->update();
    }
};

TEST_F(NativeSchema, CatalogueIsSortedWithoutCaseAndFlagsSystemTables)
{
    db->createTable("zebra", {field("A", type::Long)});
    db->createTable("Apple", {field("A", type::Long)});
    db->createTable("mango", {field("A", type::Long)});
    if (haveShell()) shell(path, "CREATE TABLE Seq (id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Seq DEFAULT VALUES;");
    std::vector<std::string> names;
    for (const auto& t : db->tables()) {
        EXPECT_EQ(t.system, t.name.rfind("MSys", 0) == 0) << t.name;
        EXPECT_NE(t.name.rfind("sqlite_", 0), 0u) << "SQLite's own table listed: " << t.name;
        names.push_back(t.name);
    }
    std::vector<std::string> user;
    for (const auto& n : names)
        if (n.rfind("MSys", 0) != 0) user.push_back(n);
    std::vector<std::string> expected{"Apple", "mango"};
    if (haveShell()) expected.push_back("Seq");
    expected.push_back("zebra");
    EXPECT_EQ(user, expected);
}

TEST_F(NativeSchema, TypesKeepCodesSizesAndStandardDeclaredTypes)
{
    db->createTable("All", {field("Flag", type::Boolean, 12), field("B", type::Byte), field("I", type::Integer, 99),
                            field("L", type::Long, 0, attr::Counter), field("C", type::Currency),
                            field("S", type::Single), field("D", type::Double), field("When", type::DateTime),
                            field("Name", type::Text, 40), field("Pic", type::Binary), field("Notes", type::Memo)});
    struct Want {
        int type, size, attributes;
    };
    std::vector<Want> want{{1, 1, 0}, {2, 1, 0}, {3, 2, 0}, {4, 4, 16}, {5, 8, 0},  {6, 4, 0},
                           {7, 8, 0}, {8, 8, 0}, {10, 40, 0}, {11, 0, 0}, {12, 0, 0}};
    auto fields = db->fields("all");
    ASSERT_EQ(fields.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fields[i].type, want[i].type) << fields[i].name;
        EXPECT_EQ(fields[i].size, want[i].size) << fields[i].name;
        EXPECT_EQ(fields[i].attributes, want[i].attributes) << fields[i].name;
    }
    if (!haveShell()) return;
    EXPECT_EQ(shell(path, "SELECT group_concat(type, ',') FROM pragma_table_info('All');"),
              "BOOLEAN,TINYINT,SMALLINT,INTEGER,DECIMAL(19,4),FLOAT(24),DOUBLE,DATETIME,VARCHAR(40),BLOB,TEXT");
    EXPECT_NE(shell(path, "SELECT sql FROM sqlite_schema WHERE name='All';").find("\"Name\" VARCHAR(40) COLLATE NOCASE"),
              std::string::npos);
}

TEST_F(NativeSchema, FieldDefinitionErrors)
{
    EXPECT_ERROR(ErrorCode::InvalidFieldType, db->createTable("T", {field("X", 9)}));
    EXPECT_ERROR(ErrorCode::InvalidFieldType, db->createTable("T", {field("X", 13)}));
    EXPECT_ERROR(ErrorCode::InvalidSize, db->createTable("T", {field("X", type::Text, 0)}));
    EXPECT_ERROR(ErrorCode::InvalidSize, db->createTable("T", {field("X", type::Text, 256)}));
    EXPECT_ERROR(ErrorCode::CounterNotAllowed, db->createTable("T", {field("X", type::Integer, 2, attr::Counter)}));
    EXPECT_ERROR(ErrorCode::FieldDefinedTwice, db->createTable("T", {field("Name", type::Long), field("NAME", type::Long)}));
    EXPECT_ERROR(ErrorCode::InvalidName, db->createTable("T", {field("a.b", type::Long)}));
    EXPECT_ERROR(ErrorCode::InvalidName, db->createTable("Bad]Name", {field("A", type::Long)}));
    EXPECT_ERROR(ErrorCode::InvalidName, db->createTable("sqlite_mine", {field("A", type::Long)}));
    EXPECT_ERROR(ErrorCode::NoFields, db->createTable("T", {}));
    std::vector<FieldDef> many;
    for (int i = 0; i < 256; ++i) many.push_back(field("F" + std::to_string(i), type::Long));
    EXPECT_ERROR(ErrorCode::TooManyFields, db->createTable("T", many));
    many.pop_back();
    db->createTable("Wide", many);
    EXPECT_ERROR(ErrorCode::TooManyFields, db->addField("Wide", field("Extra", type::Long)));
    EXPECT_ERROR(ErrorCode::TableNotFound, db->fields("T"));  // nothing half-made was left

    db->createTable("People", {field("Name", type::Text, 20)});
    EXPECT_ERROR(ErrorCode::TableExists, db->createTable("PEOPLE", {field("A", type::Long)}));
    EXPECT_ERROR(ErrorCode::FieldDefinedTwice, db->addField("People", field("name", type::Long)));
    EXPECT_ERROR(ErrorCode::TableNotFound, db->addField("Nobody", field("A", type::Long)));
    EXPECT_ERROR(ErrorCode::TableNotFound, db->deleteTable("Nobody"));
    db->deleteTable("people");
    EXPECT_ERROR(ErrorCode::TableNotFound, db->fields("People"));
}

TEST_F(NativeSchema, AddedCounterNumbersExistingRowsInRowSetOrder)
{
    db->createTable("T", {field("Name", type::Text, 10)});
    for (const char* n : {"c", "a", "b"}) addRow("T", {Value::text(n)});
    db->addIndex("T", index("PrimaryKey", "-Name", true, true));  // row-set order: c, b, a
    db->addField("T", field("No", type::Long, 0, attr::Counter));
    auto rows = db->openRows("T");
    std::vector<std::string> seen;
    for (; !rows->atEnd(); rows->moveNext())
        seen.push_back(rows->value(0).asText() + std::to_string(rows->value(1).asInteger()));
    EXPECT_EQ(seen, (std::vector<std::string>{"c1", "b2", "a3"}));
    rows->addNew();
    rows->setValue(0, Value::text("d"));
    rows->update();
    EXPECT_EQ(rows->value(1).asInteger(), 4);
    EXPECT_EQ(db->fields("T")[1].attributes, attr::Counter);
}

TEST_F(NativeSchema, IndexesReportCanonicalTextAndEnforceTheirLimits)
{
    std::vector<FieldDef> fs;
    for (int i = 0; i < 11; ++i) fs.push_back(field("F" + std::to_string(i), type::Long));
    fs.push_back(field("Name", type::Text, 30));
    fs.push_back(field("Date", type::DateTime));
    fs.push_back(field("Notes", type::Memo));
    fs.push_back(field("Pic", type::Binary));
    db->createTable("T", fs);

    db->addIndex("T", index("ByName", "+[name];-[date]"));
    db->addIndex("T", index("ByDate", "-Date;+Name", true));
    db->addIndex("T", index("Plain", "Name;Date"));
    db->addIndex("T", index("PK", "F0", false, true));
    auto ix = db->indexes("T");
    ASSERT_EQ(ix.size(), 4u);
    EXPECT_EQ(ix[0].name, "ByName");
    EXPECT_EQ(ix[0].fieldText(), "+Name;-Date");
    EXPECT_EQ(ix[1].fieldText(), "-Date;+Name");
    EXPECT_TRUE(ix[1].unique);
    EXPECT_EQ(ix[2].fieldText(), "+Name;+Date");
    EXPECT_FALSE(ix[2].unique || ix[2].primary);
    EXPECT_TRUE(ix[3].primary && ix[3].unique);

    EXPECT_ERROR(ErrorCode::PrimaryKeyExists, db->addIndex("T", index("PK2", "F1", true, true)));
    std::string eleven = "F0;F1;F2;F3;F4;F5;F6;F7;F8;F9;F10";
    EXPECT_ERROR(ErrorCode::TooManyIndexFields, db->addIndex("T", index("Wide", eleven)));
    EXPECT_ERROR(ErrorCode::FieldNotIndexable, db->addIndex("T", index("M", "Notes")));
    EXPECT_ERROR(ErrorCode::FieldNotIndexable, db->addIndex("T", index("B", "Pic")));
    EXPECT_ERROR(ErrorCode::FieldNotFound, db->addIndex("T", index("X", "Nope")));
    EXPECT_ERROR(ErrorCode::IndexExists, db->addIndex("T", index("byname", "F1")));
    EXPECT_ERROR(ErrorCode::InvalidName, db->addIndex("T", index("a.b", "F1")));
    EXPECT_ERROR(ErrorCode::NoSuchIndex, db->deleteIndex("T", "Nope"));
    EXPECT_ERROR(ErrorCode::TableNotFound, db->addIndex("Nobody", index("X", "F1")));
    for (int i = 4; i < 32; ++i) db->addIndex("T", index("I" + std::to_string(i), "F1"));
    EXPECT_ERROR(ErrorCode::TooManyIndexes, db->addIndex("T", index("I32", "F2")));

    db->deleteIndex("T", "byname");
    EXPECT_EQ(db->indexes("T")[0].name, "ByDate");
    // The same index name on another table does not collide.
    db->createTable("U", {field("F0", type::Long)});
    db->addIndex("U", index("PK", "F0", true, true));
    EXPECT_EQ(db->indexes("U").size(), 1u);
    if (haveShell()) {
        EXPECT_EQ(shell(path, "PRAGMA integrity_check;"), "ok");
    }
}

TEST_F(NativeSchema, IndexOverDuplicatesOrNullsFailsAndLeavesNoIndex)
{
    db->createTable("T", {field("Name", type::Text, 10), field("N", type::Long)});
    addRow("T", {Value::text("Smith"), Value::integer(1)});
    addRow("T", {Value::text("SMITH"), Value()});  // equal without regard to case
    EXPECT_ERROR(ErrorCode::DuplicateValue, db->addIndex("T", index("U", "Name", true)));
    EXPECT_ERROR(ErrorCode::NullInPrimaryKey, db->addIndex("T", index("P", "N", false, true)));
    EXPECT_TRUE(db->indexes("T").empty());
    if (haveShell()) {
        EXPECT_EQ(shell(path, "SELECT count(*) FROM sqlite_schema WHERE type='index' AND tbl_name='T';"), "0");
    }
    db->addIndex("T", index("ByName", "Name"));  // duplicates are fine without unique
    EXPECT_EQ(db->indexes("T").size(), 1u);
}

TEST_F(NativeSchema, LargeNumbersAndDecimalsKeepEveryDigitAcrossReopening)
{
    FieldDef amount = field("Amount", type::Decimal, 28);
    amount.scale = 4;
    db->createTable("Ledger", {field("Id", type::BigInt), amount});
    addRow("Ledger", {Value::integer(INT64_MAX), Value::text("123456789012345678901234.5678")});
    addRow("Ledger", {Value::integer(-42), Value::text("-0.5")});
    EXPECT_ERROR(ErrorCode::InvalidSize, db->createTable("Bad", {field("D", type::Decimal, 29)}));
    db->close();

    auto again = openNative(path);
    auto fields = again->fields("Ledger");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].type, type::BigInt);
    EXPECT_EQ(fields[0].size, 8);
    EXPECT_EQ(fields[1].type, type::Decimal);
    EXPECT_EQ(fields[1].size, 28);
    EXPECT_EQ(fields[1].scale, 4);
    auto rows = again->openRows("Ledger");
    EXPECT_EQ(rows->value(0).asInteger(), INT64_MAX);
    EXPECT_EQ(rows->value(1).asText(), "123456789012345678901234.5678");
    // The value is rounded to the field's scale when it is stored.
    rows->edit();
    rows->setValue(1, Value::text("2.00005"));
    rows->update();
    EXPECT_EQ(rows->value(1).asText(), "2.0001");
    ASSERT_TRUE(haveShell()) << "the sqlite3 shell is not installed";
    EXPECT_EQ(shell(path, "SELECT typeof(Id), Id, typeof(Amount), Amount FROM Ledger ORDER BY rowid;"),
              "integer|9223372036854775807|text|2.0001\ninteger|-42|text|-0.5");
    EXPECT_NE(shell(path, "SELECT sql FROM sqlite_schema WHERE name = 'Ledger';").find("DECIMAL TEXT(28,4)"),
              std::string::npos);
}

TEST_F(NativeSchema, BinaryFieldsOfASizeHoldAnIndexAndNoLongerValues)
{
    db->createTable("Keys", {field("Code", type::Binary, 4), field("Picture", type::Binary), field("Note", type::Memo)});
    db->addIndex("Keys", index("ByCode", "Code", true));
    EXPECT_EQ(db->fields("Keys")[0].size, 4);
    EXPECT_EQ(db->fields("Keys")[1].size, 0);
    EXPECT_ERROR(ErrorCode::FieldNotIndexable, db->addIndex("Keys", index("ByPicture", "Picture")));
    EXPECT_ERROR(ErrorCode::FieldNotIndexable, db->addIndex("Keys", index("ByNote", "Note")));
    addRow("Keys", {Value::bytes({1, 2, 3, 4})});
    auto rows = db->openRows("Keys");
    rows->addNew();
    EXPECT_ERROR(ErrorCode::ValueDoesNotFit, rows->setValue(0, Value::bytes({1, 2, 3, 4, 5})));
    rows->setValue(0, Value::bytes({1, 2, 3, 4}));
    EXPECT_ANY_THROW(rows->update());  // the unique index holds
}

TEST_F(NativeSchema, ForeignTableWithOddDeclaredTypesMapsToNearestCodes)
{
    if (!haveShell()) GTEST_SKIP() << "sqlite3 shell not installed";
    std::string foreign = dir.path("foreign.db");
    shell(foreign, "CREATE TABLE Things (id INTEGER PRIMARY KEY, label NVARCHAR(30), body, price MONEY, "
                   "ratio FLOAT, made TIMESTAMP, big BIGINT, flag BOOL, raw BYTEA, amount NUMERIC(10,2), "
                   "note CHARACTER VARYING(500), weird SOMETHING);"
                   "CREATE UNIQUE INDEX things_label ON Things(label DESC);"
                   "INSERT INTO Things VALUES (1, 'one', 'x', 2.5, 0.25, '2024-03-01 10:20:30', 5000000000, 1, "
                   "x'0102', 3, 'n', 4);");
    auto fdb = openNative(foreign);
    auto fields = fdb->fields("things");
    std::vector<int> types;
    for (const auto& f : fields) types.push_back(f.type);
    // BIGINT holds 5000000000, which no Long Integer can: it is a Large Number.
    EXPECT_EQ(types, (std::vector<int>{4, 10, 12, 5, 7, 8, 16, 1, 11, 5, 12, 7}));
    EXPECT_EQ(fields[1].size, 30);
    auto ix = fdb->indexes("Things");
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix[0].name, "PrimaryKey");
    EXPECT_TRUE(ix[0].primary);
    EXPECT_EQ(ix[0].fieldText(), "+id");
    EXPECT_EQ(ix[1].name, "things_label");
    EXPECT_EQ(ix[1].fieldText(), "-label");
    EXPECT_ERROR(ErrorCode::NotSupported, fdb->deleteIndex("Things", "PrimaryKey"));
    auto rows = fdb->openRows("Things");
    EXPECT_EQ(rows->value(3).asCurrency().scaled, 25000);
    EXPECT_EQ(rows->value(6).asInteger(), 5000000000);
    EXPECT_TRUE(rows->value(7).asBoolean());
    EXPECT_EQ(rows->value(8).asBytes(), (Bytes{1, 2}));
    EXPECT_EQ(rows->value(5).kind(), Value::Kind::DateTime);
}

} // namespace
} // namespace orvane::engine::native::test
