// The datasheet's rows: a table model over one row set that reads a page of
// records at a time around the rows the view shows, so that a table of any
// size opens and scrolls at the cost of a screen of rows. Rows are positions
// in row-set order among the records that satisfy the filter (all records
// without one); a position is reached by moving from the nearest known one
// (the first record, the last, a page already read, or the row set's
// current record, or a record the count marked on its way): without a
// filter by one move of the row set over as many
// records (which a driver may make in one read) and a page as one run of
// records; with a filter a record at a time. The number of records is counted in the background
// (datasheet_count.h); until it is known the model grows as the view asks
// for more. A writable table has one more row at the end: the new record.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/engine_call.h"
#include "engine/rowset.h"

namespace orvane::engine::expr {
class Condition;
}

namespace orvane::records {

class BackgroundCount;

class DatasheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 20;     // records read at once: about a screen
    static constexpr int kCachedPages = 200; // pages kept, the least recently used dropped first

    // Opens two row sets on the table (one for the rows, one for the count).
    // Throws engine::Error.
    DatasheetModel(const QString& databaseName, const QString& connect, const QString& table,
                   QObject* parent = nullptr);
    ~DatasheetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit of a stored record or of the new record; a refused value is
    // reported through failed() and the cell keeps its stored value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const std::vector<engine::FieldDef>& fields() const { return rows_->fields(); }
    bool readOnly() const { return rows_->readOnly(); }
    QString readOnlyReason() const;

    // Starts the background count of the records (nothing when they are
    // known or a count runs). The window calls it once its first screen is
    // painted: until then the count's reads would only slow the window's own.
    void startCounting();
    // The number of records (that satisfy the filter) once it is known.
    std::optional<int> recordCount() const { return count_; }
    // Whether `row` is the new record's row.
    bool isNewRecordRow(int row) const;

    // Sets the filter (a condition of the engine's language; empty for none)
    // and reads from the first record again. Returns the parse failure and
    // keeps the filter in force when the condition is wrong.
    std::optional<database::EngineFailure> setFilter(const QString& condition);
    QString filter() const { return filterText_; }

    // Orders the rows by a column (-1: the table's own order), through a
    // row set opened in that order; the filter stays. A large table is
    // sorted only by a field that leads an index, which SQLite walks.
    std::optional<database::EngineFailure> sortBy(int column, bool descending);
    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }
    // The most records sorted without an index: each move then sorts.
    static constexpr int kSortWithoutIndex = 10000;

    // Deletes the records of these rows (the new record's row is left out).
    std::optional<database::EngineFailure> deleteRows(std::vector<int> rows);
    // The cells of `rows` x `columns` as tab-separated lines.
    QString copyText(const std::vector<int>& rows, const std::vector<int>& columns) const;
    // Drops every page read, so rows are read again as stored.
    void refresh();

signals:
    // An edit, add or read that failed, for the window to show.
    void failed(const database::EngineFailure& failure) const;
    // The number of records became known (or changed by an add or delete).
    void countChanged();

private:
    struct Row {
        std::string bookmark;
        std::vector<engine::Value> values;
    };
    struct Page {
        std::vector<Row> rows;
    };

    // The row at `row`, reading its page when needed; null past the end or
    // when the read failed.
    const Row* rowAt(int row) const;
    const Page* page(int number) const;
    Page readPage(int number) const;
    // Where a move to `position` starts, and how many steps it takes.
    struct Route {
        enum class From { First, Last, Current, Bookmark } from;
        int anchor;    // the position it starts at
        int distance;  // steps (a read by bookmark counts as one)
        std::string bookmark;
    };
    Route route(int position) const;
    // Makes the record at `position` current; false past the end.
    bool moveTo(int position) const;
    // One step in `forward` direction to the next record that satisfies the
    // filter; false at the end.
    bool step(bool forward) const;
    bool landFirst() const;
    bool landLast() const;
    bool currentMatches() const;
    Row currentRow() const;
    void endReached(int count) const;
    void startCount();
    void countDone(int generation, int count, std::vector<std::string> marks);
    void dropPages();
    int knownRows() const;

    std::optional<database::EngineFailure> writeCell(int row, int column, const QVariant& value);
    std::optional<database::EngineFailure> addRecord(int column, const QVariant& value);
    static engine::Value cellValue(const QVariant& value);
    // A stored value as its cell shows it (Currency with its decimals), as
    // the record window's boxes do.
    QString cellText(const engine::Value& v, int column) const;

    QString databaseName_;
    QString connect_;
    QString table_;
    std::unique_ptr<engine::RowSet> rows_;
    QString filterText_;
    int sortColumn_ = -1;
    bool descending_ = false;
    std::shared_ptr<const engine::expr::Condition> filter_;

    // Mutable: the view's reads (data(), rowCount()) move the row set and
    // fill the cache.
    mutable std::map<int, Page> pages_;
    mutable std::list<int> pageUse_;  // least recently used first
    mutable int position_ = -1;       // the current record's position, -1 when unknown
    mutable std::optional<int> count_;
    mutable int fetched_ = 0;         // rows offered to the view while the count is unknown
    mutable bool failedRead_ = false;  // one message per failing read, not one per cell

    // The count's bookmarks of every BackgroundCount::kMarkEvery-th row, in
    // the table's own order: routes to far rows while that order is shown
    // and no record was added or deleted here since (dropped then).
    std::vector<std::string> marks_;
    std::unique_ptr<BackgroundCount> counter_;
    int generation_ = 0;
};

} // namespace orvane::records
