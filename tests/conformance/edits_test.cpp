// Edit modes, Add New, Update and Delete over every writable driver, the
// conflicts between two row sets, counters, primary keys, a value of every
// stored type; and over every driver's database that is read-only (by its
// driver, or opened so), that each change fails with the read-only error
// and changes nothing.
#include "contract_table.h"
#include "engine/value_text.h"
#include "suite_support.h"

namespace conformance {
namespace {

using Edits = Contract;

TEST_P(Edits, EditModesAndTheEditBuffer)
{
    auto r = rows();
    int name = field(*r, "Name");
    std::string first = currentRecord(*r);
    EXPECT_EQ(r->editMode(), EditMode::None);
    EXPECT_EQ(codeOf([&] { r->setValue(name, Value::text("x")); }), ErrorCode::UpdateWithoutEdit);
    EXPECT_EQ(codeOf([&] { r->update(); }), ErrorCode::UpdateWithoutEdit);

    // Edit, then cancel: the record is as it was.
    r->edit();
    EXPECT_EQ(r->editMode(), EditMode::Editing);
    r->setValue(name, Value::text("Changed"));
    EXPECT_EQ(r->value(name).asText(), "Changed");  // values read from the buffer
    r->cancelUpdate();
    EXPECT_EQ(r->editMode(), EditMode::None);
    EXPECT_EQ(currentRecord(*r), first);

    // A move drops an unwritten buffer.
    r->edit();
    r->setValue(name, Value::text("Dropped"));
    r->moveNext();
    EXPECT_EQ(r->editMode(), EditMode::None);
    r->moveFirst();
    EXPECT_EQ(currentRecord(*r), first);

    // A refused update keeps the mode and what was entered; nothing is stored.
    r->edit();
    r->setValue(field(*r, "City"), Value::text("Kept"));
    EXPECT_EQ(codeOf([&] {
                  r->setValue(name, Value::text(std::string(21, 'x')));
                  r->update();
              }),
              ErrorCode::TextTooLong);
    EXPECT_EQ(r->editMode(), EditMode::Editing);
    EXPECT_EQ(r->value(field(*r, "City")).asText(), "Kept");
    r->cancelUpdate();

    // An update that changes nothing is no error; a value set to null is
    // stored as null.
    r->edit();
    r->update();
    r->edit();
    r->setValue(name, r->value(name));
    r->update();
    int amount = field(*r, "Amount");
    r->edit();
    r->setValue(amount, Value());
    r->update();
    EXPECT_TRUE(rows()->value(amount).isNull());

    // Update writes the record as another row set then reads it, and the
    // record keeps its bookmark.
    std::string mark = r->bookmark();
    r->edit();
    r->setValue(name, Value::text("Smyth"));
    r->update();
    EXPECT_EQ(r->editMode(), EditMode::None);
    EXPECT_EQ(r->value(name).asText(), "Smyth");
    auto again = rows();
    again->setBookmark(mark);
    EXPECT_EQ(currentRecord(*again), currentRecord(*r));
    EXPECT_EQ(walk(*again).size(), table.records.size());

    // A text as long as the field, in letters outside ASCII, fits: sizes
    // count characters, not bytes.
    std::string full;
    for (int i = 0; i < 20; ++i) full += "\xC3\xAB";
    r->edit();
    r->setValue(name, Value::text(full));
    r->update();
    again->requery();
    EXPECT_EQ(again->value(name).asText(), full);
}

TEST_P(Edits, AddNewStartsEmptyAndTheNewRecordBecomesCurrent)
{
    auto r = rows();
    r->moveFirst();
    r->moveNext();
    std::string second = currentRecord(*r);
    r->addNew();
    EXPECT_EQ(r->editMode(), EditMode::Adding);
    for (std::size_t i = 0; i < r->fields().size(); ++i) EXPECT_TRUE(r->value(static_cast<int>(i)).isNull()) << i;
    EXPECT_EQ(codeOf([&] { r->deleteCurrent(); }), ErrorCode::CannotDeleteInState);
    r->cancelUpdate();
    EXPECT_EQ(currentRecord(*r), second) << "cancelling Add New goes back to the record before";

    std::vector<Value> added = {Value::integer(6), Value::text("New"), Value::text("Oslo"), Value::real(1.5),
                                Value::dateTime(day(1999, 12, 31)), Value::boolean(false), Value::text("added")};
    add(*r, added);
    EXPECT_EQ(currentRecord(*r), recordText(added, r->fields()));
    std::string mark = r->bookmark();
    r->moveFirst();
    r->setBookmark(mark);
    EXPECT_EQ(currentRecord(*r), recordText(added, r->fields()));
    auto fresh = rows();
    fresh->moveLast();
    EXPECT_EQ(currentRecord(*fresh), recordText(added, r->fields())) << "a new record comes last in insertion order";
    r->findFirst("ID = 6");
    EXPECT_FALSE(r->noMatch());
}

TEST_P(Edits, DeleteStaysOnTheDeletedRecordUntilTheNextMove)
{
    auto r = rows();
    std::vector<std::string> marks;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) marks.push_back(r->bookmark());
    auto all = walk(*r);
    r->setBookmark(marks[1]);
    r->deleteCurrent();
    EXPECT_EQ(codeOf([&] { r->value(0); }), ErrorCode::RecordDeleted);
    EXPECT_EQ(codeOf([&] { r->edit(); }), ErrorCode::RecordDeleted);
    EXPECT_EQ(codeOf([&] { r->deleteCurrent(); }), ErrorCode::RecordDeleted);
    r->moveNext();  // continues from the deleted record's place
    EXPECT_EQ(currentRecord(*r), all[2]);
    r->movePrevious();
    EXPECT_EQ(currentRecord(*r), all[0]);
    EXPECT_EQ(codeOf([&] { r->setBookmark(marks[1]); }), ErrorCode::RecordDeleted);
    EXPECT_EQ(currentRecord(*r), all[0]);

    r->moveLast();
    r->deleteCurrent();
    r->moveNext();
    EXPECT_TRUE(r->atEnd());
    r->movePrevious();
    EXPECT_EQ(currentRecord(*r), all[all.size() - 2]);

    r->moveFirst();
    r->deleteCurrent();
    r->movePrevious();
    EXPECT_TRUE(r->atStart());
    r->moveNext();
    EXPECT_EQ(currentRecord(*r), all[2]);

    std::vector<std::string> left(all.begin() + 2, all.end() - 1);
    EXPECT_EQ(walk(*rows()), left);
    std::size_t scanned = 0;
    rows()->forEachRecord([&](const Record&) { return ++scanned, true; });
    EXPECT_EQ(scanned, left.size()) << "the scan skips deleted records";
    r->findFirst("ID = 2");
    EXPECT_TRUE(r->noMatch()) << "a deleted record is not found";

    while (true) {
        r->moveFirst();
        if (!r->hasCurrent()) break;
        r->deleteCurrent();
    }
    EXPECT_TRUE(r->atStart() && r->atEnd());
    std::vector<Value> one(r->fields().size());
    one[0] = Value::integer(7);
    add(*r, one);
    EXPECT_TRUE(r->hasCurrent()) << "a record added to an empty row set is current";
    EXPECT_EQ(walk(*r).size(), 1u);
}

// Two row sets on one table: an update over a record the other changed is
// refused, not written over it, even when only the letter case changed; a
// record the other deleted is reported; the other's appends are seen.
TEST_P(Edits, TwoRowSetsConflictWithoutOverwriting)
{
    auto mine = rows();
    auto theirs = rows();
    int name = field(*mine, "Name"), city = field(*mine, "City");
    theirs->edit();
    theirs->setValue(name, Value::text("SMITH"));
    theirs->update();
    mine->edit();
    mine->setValue(city, Value::text("Leeds"));
    EXPECT_EQ(codeOf([&] { mine->update(); }), ErrorCode::RecordChanged);
    mine->cancelUpdate();
    mine->requery();
    EXPECT_EQ(mine->value(name).asText(), "SMITH");
    EXPECT_EQ(mine->value(city).asText(), "London");

    mine->moveLast();
    theirs->moveLast();
    theirs->deleteCurrent();
    mine->edit();
    mine->setValue(city, Value::text("Leeds"));
    EXPECT_EQ(codeOf([&] { mine->update(); }), ErrorCode::RecordDeleted);
    mine->cancelUpdate();
    EXPECT_EQ(codeOf([&] { mine->deleteCurrent(); }), ErrorCode::RecordDeleted);

    mine->moveFirst();
    mine->moveLast();
    std::vector<Value> added = {Value::integer(9), Value::text("Late")};
    added.resize(mine->fields().size());
    add(*theirs, added);
    mine->moveNext();
    ASSERT_TRUE(mine->hasCurrent()) << "the other row set's append is seen past the end";
    EXPECT_EQ(mine->value(name).asText(), "Late");
}

// A group of appends: every append is checked when it is made, the group's
// own row set reads them at once, and all are stored once it ends or the
// row set closes.
TEST_P(Edits, AppendGroupsStoreEveryAppend)
{
    auto r = rows();
    r->beginAppends();
    std::vector<Value> v = {Value::integer(10), Value::text("Grouped")};
    v.resize(r->fields().size());
    add(*r, v);
    r->addNew();
    EXPECT_EQ(codeOf([&] {
                  r->setValue(field(*r, "Name"), Value::text(std::string(21, 'x')));
                  r->update();
              }),
              ErrorCode::TextTooLong);
    r->cancelUpdate();
    v[0] = Value::integer(11);
    add(*r, v);
    EXPECT_EQ(walk(*r).size(), table.records.size() + 2);
    r->endAppends();
    EXPECT_EQ(walk(*rows()).size(), table.records.size() + 2);

    r->beginAppends();
    v[0] = Value::integer(12);
    add(*r, v);
    r->close();
    EXPECT_EQ(walk(*rows()).size(), table.records.size() + 3);
}

// A value of every type the driver stores, read back by a new row set.
TEST_P(Edits, EveryStoredTypeReadsBack)
{
    ASSERT_FALSE(can.types.empty());
    for (std::size_t i = 0; i < can.types.size(); ++i) {
        const auto& c = can.types[i];
        SCOPED_TRACE("type " + std::to_string(c.type));
        std::string name = "T" + std::to_string(i);
        db->createTable(name, {FieldDef{"V", c.type, c.size, 0}});
        auto r = rows(name);
        add(*r, {c.value});
        add(*r, {Value()});
        auto back = rows(name);
        EXPECT_EQ(toText(back->value(0)), c.readsAs);
        back->moveNext();
        EXPECT_TRUE(back->value(0).isNull() || back->value(0) == Value::text("")) << "an unset value reads as empty";
    }
}

TEST_P(Edits, CountersAreTheDriversOrRefused)
{
    std::vector<FieldDef> fields = {FieldDef{"Id", type::Long, 0, attr::Counter}, FieldDef{"Name", type::Text, 10, 0}};
    if (!can.counters) {
        EXPECT_EQ(codeOf([&] { db->createTable("Counted", fields); }), ErrorCode::CounterNotAllowed);
        return;
    }
    db->createTable("Counted", fields);
    auto r = rows("Counted");
    add(*r, {Value(), Value::text("a")});
    EXPECT_EQ(r->value(0).asInteger(), 1);
    add(*r, {Value(), Value::text("b")});
    EXPECT_EQ(r->value(0).asInteger(), 2);
    r->edit();
    EXPECT_EQ(codeOf([&] { r->setValue(0, Value::integer(9)); }), ErrorCode::CounterNotUpdatable);
    r->setValue(0, Value::integer(2));  // writing its own value back is no change
    r->cancelUpdate();
    r->addNew();
    EXPECT_EQ(codeOf([&] { r->setValue(0, Value::integer(9)); }), ErrorCode::CounterNotUpdatable);
    r->cancelUpdate();
    r->moveFirst();
    r->deleteCurrent();
    r->moveLast();
    add(*r, {Value(), Value::text("c")});
    EXPECT_EQ(r->value(0).asInteger(), 3) << "a counter is not given again";
}

// A move by many records from a record deleted through the row set counts
// from its place, and deleted records are passed over (by runs too).
TEST_P(Edits, MovesByManyRecordsPassOverDeletedOnes)
{
    auto r = rows();
    std::vector<std::string> marks;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) marks.push_back(r->bookmark());
    const auto all = walk(*r);
    ASSERT_GE(all.size(), 5u);
    r->setBookmark(marks[2]);
    r->deleteCurrent();
    EXPECT_TRUE(r->moveBy(2));
    EXPECT_EQ(currentRecord(*r), all[4]);
    r->setBookmark(marks[3]);
    r->deleteCurrent();
    EXPECT_TRUE(r->moveBy(-2));
    EXPECT_EQ(currentRecord(*r), all[0]);
    EXPECT_TRUE(r->moveToPosition(2));
    EXPECT_EQ(currentRecord(*r), all[4]);
    r->moveFirst();
    std::vector<std::string> run;
    for (const Record& rec : r->readRows(10)) run.push_back(recordText(rec.values, r->fields()));
    EXPECT_EQ(run, (std::vector<std::string>{all[0], all[1], all[4]}));
    run.clear();
    for (const Record& rec : r->readLastRows(2)) run.push_back(recordText(rec.values, r->fields()));
    EXPECT_EQ(run, (std::vector<std::string>{all[1], all[4]}));
    EXPECT_EQ(currentRecord(*r), all[1]);
}

CONFORMANCE_SUITE(Edits, [](const Capabilities& c) { return c.writable; });

using Keyed = Contract;

TEST_P(Keyed, RowsReadInKeyOrderAndADuplicateKeyIsRefused)
{
    db->createTable("Keyed", {FieldDef{"K", type::Long, 0, 0}, FieldDef{"Name", type::Text, 10, 0}});
    db->addIndex("Keyed", IndexDef{"PrimaryKey", {{"K", false}}, true, true});
    auto r = rows("Keyed");
    for (int k : {3, 1, 2}) add(*r, {Value::integer(k), Value::text("k" + std::to_string(k))});
    std::vector<std::string> keys;
    for (r->moveFirst(); !r->atEnd(); r->moveNext()) keys.push_back(toText(r->value(0)));
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"}));
    r->addNew();
    r->setValue(0, Value::integer(2));
    EXPECT_EQ(codeOf([&] { r->update(); }), ErrorCode::DuplicateValue);
    EXPECT_EQ(r->editMode(), EditMode::Adding);
    r->cancelUpdate();
    // Changing the key moves the record to its new place; its row set stays on it.
    r->moveFirst();
    r->edit();
    r->setValue(0, Value::integer(5));
    r->update();
    EXPECT_EQ(r->value(1).asText(), "k1");
    r->movePrevious();
    EXPECT_EQ(r->value(1).asText(), "k3");
}

CONFORMANCE_SUITE(Keyed, [](const Capabilities& c) { return c.writable && c.primaryKeys; });

// A read-only driver's databases, and a writable driver's opened read-only.
class ReadOnly : public Contract {
protected:
    void SetUp() override
    {
        Contract::SetUp();
        if (HasFatalFailure() || !can.writable) return;
        db->close();
        db = fixture->open(engine, dir.path(), true);
    }
};

TEST_P(ReadOnly, EveryChangeFailsWithTheReadOnlyErrorAndChangesNothing)
{
    ASSERT_TRUE(db->readOnly());
    EXPECT_FALSE(db->readOnlyReason().empty());
    EXPECT_NE(db->readOnlyReason().find(can.readOnlyHint), std::string::npos) << db->readOnlyReason();
    auto before = walk(*rows());
    auto r = rows();
    ASSERT_TRUE(r->readOnly());
    r->moveLast();
    std::string mark = r->bookmark();
    FieldDef f{"New", type::Long, 0, 0};
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"edit", [&] { r->edit(); }},
        {"addNew", [&] { r->addNew(); }},
        {"deleteCurrent", [&] { r->deleteCurrent(); }},
        {"createTable", [&] { db->createTable("NewTable", {f}); }},
        {"deleteTable", [&] { db->deleteTable(table.name); }},
        {"addField", [&] { db->addField(table.name, f); }},
        {"addIndex", [&] { db->addIndex(table.name, IndexDef{"ix", {{r->fields().front().name, false}}, false, false}); }},
        {"deleteIndex", [&] { db->deleteIndex(table.name, "ix"); }},
    };
    for (const auto& [what, change] : changes) {
        std::string text;
        EXPECT_EQ(codeOf(change, &text), ErrorCode::ReadOnly) << what;
        EXPECT_FALSE(text.empty()) << what;
        EXPECT_NE(text.find(can.readOnlyHint), std::string::npos) << what << ": " << text;
    }
    EXPECT_EQ(r->editMode(), EditMode::None);
    EXPECT_EQ(r->bookmark(), mark);
    EXPECT_EQ(codeOf([&] { r->setValue(0, Value()); }), ErrorCode::UpdateWithoutEdit);
    EXPECT_EQ(walk(*rows()), before);
}

CONFORMANCE_SUITE(ReadOnly, [](const Capabilities&) { return true; });

} // namespace
} // namespace conformance
