// TableForm, the table design window: an MDI child showing one table's
// fields and indexes in two grids, with commands to add a field, add an
// index and delete the selected index. It knows its table only by its
// hidden TableName, which reads "New Table" while the table does not exist
// yet (see NewTableDesign).
#pragma once

#include "database/change_rights.h"
#include "platform/form.h"

class QLabel;
class QPushButton;

namespace orvane::platform {
class Grid;
}

namespace orvane::design {

// The marker TableName holds while a new table's design has no field yet.
inline const QString kNewTableMarker = QStringLiteral("New Table");
inline const QString kTableTag = QStringLiteral("Table");
inline const QString kCaptionPrefix = QStringLiteral("Table: ");

class TableForm : public platform::Form {
    Q_OBJECT
public:
    explicit TableForm(QWidget* parent = nullptr);

    // Puts the window into the main window's MDI area and shows it, its top
    // edge 330 twips below the top of the client area.
    void showAsChild();

    // Add field, Add index and Delete index follow what the open database
    // allows (showAsChild applies its rights); the reason for what it forbids
    // shows beside Add (readOnlyNote()).
    void showChangeRights(const database::ChangeRights& rights);
    QLabel* readOnlyNote() const { return readOnlyNote_; }

    platform::Grid* grid1() const { return grid1_; }  // fields
    platform::Grid* grid2() const { return grid2_; }  // indexes
    QLabel* tableName() const { return tableName_; }
    QPushButton* command1() const { return command1_; }  // add a field
    QPushButton* command4() const { return command4_; }  // add an index
    QPushButton* command5() const { return command5_; }  // delete the selected index

    // Whether the window's table exists in the database. False from
    // NewTableDesign until the first field has created it; the state is kept
    // here rather than read from TableName, so that a table really named
    // "New Table" is designed like any other.
    bool tableCreated() const { return tableCreated_; }
    // The window's table: named by TableName once created; the chosen name
    // (the caption less "Table: ") before.
    QString designedTable() const;

    // For the two ways a window is opened.
    void setExistingTable(const QString& table);
    void setNewTable(const QString& table);

public slots:
    void addField();     // Command1
    void addIndex();     // Command4
    void deleteIndex();  // Command5

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepMinimumSize();
    void fitGrids();

    QLabel* label3_ = nullptr;
    QLabel* label1_ = nullptr;
    platform::Grid* grid1_ = nullptr;
    platform::Grid* grid2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* command5_ = nullptr;
    QLabel* readOnlyNote_ = nullptr;
    QLabel* tableName_ = nullptr;
    bool tableCreated_ = true;
};

} // namespace orvane::design
