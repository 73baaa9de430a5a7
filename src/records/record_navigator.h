// Data1, the record window's navigator: a strip with the four move buttons
// around its caption (the window's status text). It opens the window's row
// set by database name, connect string and table name, keeps the bound value
// controls filled with the current record, tells when one was changed, and
// runs every action on the row set through the window's validate, reposition
// and error steps.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/engine_call.h"
#include "engine/rowset.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::engine {
class Engine;
}

namespace orvane::records {

class PictureBox;

using database::EngineFailure;

// The action codes the validate step is given.
namespace Action {
constexpr int Cancel = 0;
constexpr int MoveFirst = 1;
constexpr int MovePrevious = 2;
constexpr int MoveNext = 3;
constexpr int MoveLast = 4;
constexpr int AddNew = 5;
constexpr int Update = 6;
constexpr int Delete = 7;
constexpr int Find = 8;
constexpr int Bookmark = 9;
constexpr int Close = 10;
} // namespace Action

// The steps the window supplies.
class NavigatorSteps {
public:
    virtual ~NavigatorSteps() = default;
    // Before an action: may set `action` to Action::Cancel and may clear
    // `changed` (the changes are then dropped, not written).
    virtual void validate(int& action, bool& changed) = 0;
    // After the current record changed.
    virtual void reposition() = 0;
    // A failure of a move button's action or of filling the controls;
    // returns whether the navigator should show a message of its own.
    virtual bool dataError(int number, const QString& text) = 0;
};

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    explicit RecordNavigator(QWidget* parent = nullptr);
    ~RecordNavigator() override;

    void setDatabaseName(const QString& name) { databaseName_ = name; }
    void setConnect(const QString& connect) { connect_ = connect; }
    void setRecordSource(const QString& table) { recordSource_ = table; }
    QString databaseName() const { return databaseName_; }
    QString connectString() const { return connect_; }
    QString recordSource() const { return recordSource_; }

    // The caption between the buttons: the window's status text.
    QString caption() const;
    void setCaption(const QString& caption);

    void setSteps(NavigatorSteps* steps) { steps_ = steps; }

    // Opens the row set (on its first record, if any). Throws engine::Error.
    void open(engine::Engine& engine);
    engine::RowSet* rows() const { return rows_.get(); }

    // Binds a value control to a field by its position; the control shows
    // that field of the current record from the next fill on.
    void bindTextBox(QLineEdit* box, int field);
    void bindCheckBox(QCheckBox* box, int field);
    void bindPictureBox(PictureBox* box, int field);
    // Shows the current record (or the new record) in the bound controls.
    void fill();

    // Whether a bound control's value differs from the record it shows.
    bool changed() const;

    // Actions the window starts; each returns its failure, if any.
    std::optional<EngineFailure> addNew();
    std::optional<EngineFailure> updateRecord();
    std::optional<EngineFailure> deleteRecord();
    std::optional<EngineFailure> findFirst(const QString& condition);
    std::optional<EngineFailure> setBookmark(const std::string& bookmark);
    std::optional<EngineFailure> move(engine::Move m);
    // Re-opens the row set on its first record; pending changes are dropped.
    std::optional<EngineFailure> requery();
    // The window is closing: validate with Action::Close, write what is
    // kept, release the row set.
    std::optional<EngineFailure> closeRows();
    // NavigatorWriteRecord: the bound controls' values into the current
    // record, written, without the validate step.
    std::optional<EngineFailure> writeRecord();

    QPushButton* firstButton() const { return first_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* lastButton() const { return last_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Kind { Text, Check, Picture };
    struct Binding {
        Kind kind;
        QWidget* control;
        int field;
        QString originalText;
        bool originalChecked = false;
    };

    // The protocol: validate, write or drop, carry out, fill and reposition.
    std::optional<EngineFailure> act(int action, const std::function<void()>& carryOut);
    void moveButton(engine::Move m);
    bool bindingChanged(const Binding& b) const;
    engine::Value controlValue(const Binding& b) const;
    void clearControl(Binding& b);
    void reportFillError(int number, const QString& text);
    void layoutButtons();
    static EngineFailure closedFailure();  // for an action after the row set was released

    QString databaseName_;
    QString connect_;
    QString recordSource_;
    std::unique_ptr<engine::RowSet> rows_;
    std::vector<Binding> bindings_;
    NavigatorSteps* steps_ = nullptr;

    QPushButton* first_ = nullptr;
    QPushButton* previous_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* last_ = nullptr;
};

} // namespace orvane::records
