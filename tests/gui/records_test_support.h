// Common ground of the record window tests: real native databases made by
// the engine in a temporary directory, opened through File > Open Database
// as a user opens them, record windows opened with the database window's
// Open button, and the stored records read back through a row set of their
// own.
#pragma once

#include <QCheckBox>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <string>
#include <vector>

#include "database_window_fixture.h"
#include "engine/value_text.h"
#include "records/data_form.h"
#include "records/field_scroll_bar.h"
#include "records/picture_box.h"
#include "records/twips_geometry.h"

namespace orvane::testing {

using records::DataForm;
using Row = std::vector<std::string>;

constexpr int kOnePixel = 15;  // twips at 96 dpi: the rounding allowed

struct SampleTable {
    std::string name;
    std::vector<engine::FieldDef> fields;
    std::vector<Row> rows;  // values as text, "" for null
};

class RecordWindowTest : public DatabaseWindowTest {
protected:
    // Makes the database with its tables and records and opens it.
    void openDatabase(const std::vector<SampleTable>& tables)
    {
        file_ = path(QStringLiteral("records.mdb"));
        {
            auto db = database::programState().engine().create(file_.toStdString(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
            for (const SampleTable& t : tables) db->createTable(t.name, t.fields);
            db->close();
        }
        for (const SampleTable& t : tables)
            for (const Row& r : t.rows) insert(t.name, r);
        ui().answerFile(file_);
        main().openDatabase(QStringLiteral("Access"));
        ASSERT_NE(dbForm(), nullptr);
        ui().clear();
    }

    void insert(const std::string& table, const Row& values)
    {
        auto rows = database::programState().engine().openRows(file_.toStdString(), "", table);
        rows->addNew();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!values[i].empty()) rows->setValue(static_cast<int>(i), engine::Value::text(values[i]));
        rows->update();
    }

    // The stored records, every value as the engine's text.
    std::vector<Row> stored(const std::string& table)
    {
        std::vector<Row> out;
        auto rows = database::programState().engine().openRows(file_.toStdString(), "", table);
        for (rows->moveFirst(); rows->hasCurrent(); rows->moveNext()) {
            Row r;
            for (std::size_t i = 0; i < rows->fields().size(); ++i) r.push_back(engine::toText(rows->value(static_cast<int>(i))));
            out.push_back(r);
        }
        return out;
    }

    // Selects the table in the database window and clicks Open.
    DataForm* openTable(const QString& table)
    {
        QListWidget* list = dbForm()->list1();
        const auto found = list->findItems(table, Qt::MatchExactly);
        if (found.isEmpty()) return nullptr;
        list->setCurrentItem(found.front());
        const int before = static_cast<int>(recordWindows().size());
        dbForm()->command3()->click();
        const auto windows = recordWindows();
        return static_cast<int>(windows.size()) > before ? windows.back() : nullptr;
    }

    static std::vector<DataForm*> recordWindows()
    {
        std::vector<DataForm*> out;
        for (QWidget* w : platform::forms().windows())
            if (auto* f = qobject_cast<DataForm*>(w)) out.push_back(f);
        return out;
    }

    static QLineEdit* textBox(DataForm* f, int i) { return qobject_cast<QLineEdit*>(f->fieldControl(i)); }
    static QCheckBox* checkBox(DataForm* f, int i) { return qobject_cast<QCheckBox*>(f->fieldControl(i)); }
    static records::PictureBox* pictureBox(DataForm* f, int i)
    {
        return qobject_cast<records::PictureBox*>(f->fieldControl(i));
    }
    // Types into a text box as the user does (the box keeps what it shows).
    static void type(DataForm* f, int i, const QString& text) { textBox(f, i)->setText(text); }

    static void next(DataForm* f) { f->data1()->nextButton()->click(); }
    static void previous(DataForm* f) { f->data1()->previousButton()->click(); }
    static void first(DataForm* f) { f->data1()->firstButton()->click(); }
    static void last(DataForm* f) { f->data1()->lastButton()->click(); }

    // The values the window shows, text boxes only.
    static Row shown(DataForm* f)
    {
        Row r;
        for (int i = 0; i < f->fieldCount(); ++i)
            if (QLineEdit* box = textBox(f, i)) r.push_back(box->text().toStdString());
        return r;
    }

    static bool valuesShown(DataForm* f)
    {
        for (int i = 0; i < f->fieldCount(); ++i)
            if (f->fieldControl(i)->isHidden()) return false;
        return true;
    }

    // The message boxes shown since the last clear, as (text, type).
    std::vector<std::pair<QString, int>> messages() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const platform::ShownBox& b : const_cast<RecordWindowTest*>(this)->ui().shownOf(platform::ShownBox::Kind::Message)) {
            EXPECT_EQ(b.title, "Orvane");
            out.emplace_back(b.text, b.type);
        }
        return out;
    }

    static engine::FieldDef text(const std::string& name, int size = 50) { return {name, engine::type::Text, size, 0}; }
    // Text fields F1 .. Fcount.
    static std::vector<engine::FieldDef> textFields(int count)
    {
        std::vector<engine::FieldDef> out;
        for (int i = 0; i < count; ++i) out.push_back(text("F" + std::to_string(i + 1), 20));
        return out;
    }
    static engine::FieldDef of(const std::string& name, int type) { return {name, type, 0, 0}; }

    QString file_;
};

constexpr int kYesNo = platform::MsgType::YesNo | platform::MsgType::Exclamation;  // 52

} // namespace orvane::testing
