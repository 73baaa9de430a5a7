// Common ground of the table design tests: a real main window and database
// window over a real native database in a temporary directory, and ways to
// find the design windows and read their grids.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "database/open_database.h"
#include "database_window_fixture.h"
#include "design/field_form.h"
#include "design/table_design.h"
#include "design/table_form.h"
#include "platform/grid.h"

namespace orvane::testing {

// The add-field dialog filled in and confirmed by the scripted user.
inline std::function<void(QWidget*)> enterField(const QString& name, int typePosition, const QString& size = {},
                                                bool counter = false)
{
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<design::FieldForm*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->text1()->setText(name);
        dialog->combo1()->setCurrentIndex(typePosition);
        if (!size.isEmpty()) dialog->text2()->setText(size);
        dialog->cCounter()->setChecked(counter);
        dialog->command1()->click();
    };
}

class DesignTest : public DatabaseWindowTest {
protected:
    void SetUp() override
    {
        DatabaseWindowTest::SetUp();
        file_ = path(QStringLiteral("design.mdb"));
        auto& state = database::programState();
        state.currentDb = state.engine().create(file_.toStdString(), ";LANGID=0x0809;CP=1252;COUNTRY=0", 0);
        state.currentDbName = file_;
        state.currentDbFormat = QStringLiteral("Access");
        database::ShowDatabaseWindow(file_);
        ASSERT_NE(dbForm(), nullptr);
    }

    engine::Database& db() { return *database::programState().currentDb; }

    // The loaded design windows, in load order.
    std::vector<design::TableForm*> designWindows() const
    {
        std::vector<design::TableForm*> out;
        for (QWidget* w : platform::forms().windows())
            if (auto* f = qobject_cast<design::TableForm*>(w)) out.push_back(f);
        return out;
    }
    design::TableForm* onlyDesignWindow() const
    {
        const auto windows = designWindows();
        return windows.size() == 1 ? windows.front() : nullptr;
    }

    // Column `col` of a grid's data rows (row 1 to the last).
    static QStringList column(const platform::Grid* grid, int col)
    {
        QStringList out;
        for (int r = 1; r < grid->rows(); ++r) out << grid->textAt(r, col);
        return out;
    }

    // The names of a table's fields, as the engine gives them.
    QStringList fieldNames(const std::string& table)
    {
        QStringList out;
        for (const engine::FieldDef& f : db().fields(table)) out << QString::fromStdString(f.name);
        return out;
    }

    QString file_;
};

} // namespace orvane::testing
