// The datasheet's rows: pages of records read by position (without a filter
// one move and one read of a run each; with one, record by record), the
// moves that reach a position, and the edits, adds and deletes through the
// row set.
#include "records/datasheet_model.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdlib>

#include "database/program_state.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/names.h"
#include "engine/expr/condition.h"
#include "records/datasheet_count.h"
#include "records/user_values.h"

namespace orvane::records {

using database::EngineFailure;
using database::tryEngine;
using engine::Value;

namespace {
// A text as one cell of tab-separated text: quoted, with its quotes doubled,
// when it holds a tab, a line break or a quote, as spreadsheets read it.
QString tsvCell(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isNumeric(Value::Kind k)
{
    return k == Value::Kind::Integer || k == Value::Kind::Currency || k == Value::Kind::Single ||
           k == Value::Kind::Double;
}
} // namespace

DatasheetModel::DatasheetModel(const QString& databaseName, const QString& connect, const QString& table,
                               QObject* parent)
    : QAbstractTableModel(parent), databaseName_(databaseName), connect_(connect), table_(table)
{
    rows_ = database::programState().engine().openRows(databaseName.toStdString(), connect.toStdString(),
                                                       table.toStdString());
    fetchMore({});
}

void DatasheetModel::startCounting()
{
    if (!counter_) startCount();
}

DatasheetModel::~DatasheetModel()
{
    counter_.reset();  // waits for the count's thread before the row set goes
}

QString DatasheetModel::readOnlyReason() const
{
    if (!rows_->readOnly()) return {};
    const std::string reason = rows_->readOnlyReason();
    return reason.empty() ? QStringLiteral("The database is read-only.") : QString::fromStdString(reason);
}

int DatasheetModel::knownRows() const
{
    return count_ ? *count_ : fetched_;
}

bool DatasheetModel::isNewRecordRow(int row) const
{
    return count_ && !readOnly() && row == *count_;
}

int DatasheetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return knownRows() + (count_ && !readOnly() ? 1 : 0);
}

int DatasheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_->fields().size());
}

QVariant DatasheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || isNewRecordRow(index.row())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    const Row* row = rowAt(index.row());
    if (!row || index.column() >= static_cast<int>(row->values.size())) return {};
    const Value& v = row->values[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return isNumeric(v.kind()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // A picture or other binary value would be a long run of hex digits in a cell.
    if (role == Qt::DisplayRole && v.kind() == Value::Kind::Bytes)
        return QStringLiteral("(%1 bytes)").arg(v.asBytes().size());
    return cellText(v, index.column());
}

QString DatasheetModel::cellText(const Value& v, int column) const
{
    return displayText(v, rows_->fields()[static_cast<std::size_t>(column)].type);
}

QVariant DatasheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        return QString::fromStdString(rows_->fields()[static_cast<std::size_t>(section)].name);
    }
    return isNewRecordRow(section) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags DatasheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A counter is numbered by the engine; it is never typed over.
    if (!readOnly() && !rows_->fields()[static_cast<std::size_t>(index.column())].isCounter())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasheetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !count_;
}

void DatasheetModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || count_) return;
    // The rows of the next page that exist; a short page is the end.
    const int pageNumber = fetched_ / kPageRows;
    const Page* p = page(pageNumber);
    if (!p) {
        count_ = fetched_;  // a failed read: what was read is what is offered
        return;
    }
    const int end = pageNumber * kPageRows + static_cast<int>(p->rows.size());
    if (end > fetched_) {
        beginInsertRows({}, fetched_, end - 1);
        fetched_ = end;
        endInsertRows();
    }
    if (static_cast<int>(p->rows.size()) < kPageRows) {
        // The end is known: the new record's row appears.
        const bool newRow = !readOnly();
        if (newRow) beginInsertRows({}, fetched_, fetched_);
        count_ = fetched_;
        if (newRow) endInsertRows();
        generation_++;
        counter_.reset();
        emit countChanged();
    }
}

void DatasheetModel::startCount()
{
    ++generation_;
    counter_.reset();
    if (count_) return;
    // The engine keeps no state of its own between row sets but the open
    // files' list, which is locked: a row set may be opened in the worker.
    // Without a count the rows are offered as the view asks for them.
    auto open = [&engine = database::programState().engine(), db = databaseName_.toStdString(),
                 connect = connect_.toStdString(), table = table_.toStdString()] {
        return engine.openRows(db, connect, table);
    };
    const int generation = generation_;
    counter_ = std::make_unique<BackgroundCount>(open, filterText_.toStdString(), this,
                                                 [this, generation](int n, BackgroundCount::Marks marks) {
                                                     countDone(generation, n, std::move(marks));
                                                 });
}

void DatasheetModel::countDone(int generation, int count, std::vector<std::string> marks)
{
    if (generation != generation_ || count_ || count < 0) return;
    if (sortColumn_ < 0) marks_ = std::move(marks);
    const int before = rowCount();
    const int after = count + (readOnly() ? 0 : 1);
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        count_ = count;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        count_ = count;
        endRemoveRows();
    } else {
        count_ = count;
    }
    if (!readOnly()) emit headerDataChanged(Qt::Vertical, count, count);
    emit countChanged();
}

// --- Reading ---------------------------------------------------------------

const DatasheetModel::Row* DatasheetModel::rowAt(int row) const
{
    if (row < 0) return nullptr;
    const Page* p = page(row / kPageRows);
    const auto at = static_cast<std::size_t>(row % kPageRows);
    return p && at < p->rows.size() ? &p->rows[at] : nullptr;
}

const DatasheetModel::Page* DatasheetModel::page(int number) const
{
    if (auto it = pages_.find(number); it != pages_.end()) {
        pageUse_.remove(number);
        pageUse_.push_back(number);
        return &it->second;
    }
    Page read;
    const auto failure = tryEngine([&] { read = readPage(number); });
    if (failure) {
        position_ = -1;
        if (!failedRead_) {
            failedRead_ = true;
            // Reads happen while the view paints: the message waits for the event loop.
            auto* self = const_cast<DatasheetModel*>(this);
            QMetaObject::invokeMethod(self, [self, f = *failure] { emit self->failed(f); }, Qt::QueuedConnection);
        }
        return nullptr;
    }
    failedRead_ = false;
    while (static_cast<int>(pages_.size()) >= kCachedPages) {
        pages_.erase(pageUse_.front());
        pageUse_.pop_front();
    }
    pageUse_.push_back(number);
    return &pages_.emplace(number, std::move(read)).first->second;
}

DatasheetModel::Page DatasheetModel::readPage(int number) const
{
    Page p;
    const int start = number * kPageRows;
    if (!filter_) {
        // Without a filter a row is a position of the row set: the page is
        // one move and one read of a run, however far it lies; the last
        // page, reached from the end, is one read of the last run.
        if (count_ && start < *count_ && *count_ - start <= kPageRows && route(start).from == Route::From::Last) {
            for (engine::Record& r : rows_->readLastRows(static_cast<std::size_t>(*count_ - start)))
                p.rows.push_back(Row{std::move(r.key), std::move(r.values)});
            if (static_cast<int>(p.rows.size()) == *count_ - start) {
                position_ = start;
                return p;
            }
            // Fewer records than counted (deleted elsewhere): read it by position.
            p.rows.clear();
            position_ = -1;
        }
        if (!moveTo(start)) return p;
        for (engine::Record& r : rows_->readRows(kPageRows)) p.rows.push_back(Row{std::move(r.key), std::move(r.values)});
        position_ = start + static_cast<int>(p.rows.size()) - 1;
        return p;
    }
    // A page nearer its end than its start (the last page, from the last
    // record) is read backwards, so that each of its records is read once.
    const int end = count_ ? std::min(start + kPageRows, *count_) - 1 : -1;
    if (end > start && route(end).distance < route(start).distance) {
        if (!moveTo(end)) return p;
        p.rows.push_back(currentRow());
        for (int at = end; at > start; --at) {
            if (!step(false)) break;
            position_ = at - 1;
            p.rows.push_back(currentRow());
        }
        std::reverse(p.rows.begin(), p.rows.end());
        if (static_cast<int>(p.rows.size()) != end - start + 1) {
            // Fewer records than counted (deleted elsewhere): read it forwards.
            p.rows.clear();
        } else {
            return p;
        }
    }
    if (!moveTo(start)) return p;
    p.rows.push_back(currentRow());
    while (static_cast<int>(p.rows.size()) < kPageRows) {
        if (!step(true)) {
            position_ = -1;
            break;
        }
        ++position_;
        p.rows.push_back(currentRow());
    }
    return p;
}

DatasheetModel::Row DatasheetModel::currentRow() const
{
    Row r;
    r.bookmark = rows_->bookmark();
    r.values.reserve(rows_->fields().size());
    for (std::size_t i = 0; i < rows_->fields().size(); ++i) r.values.push_back(rows_->value(static_cast<int>(i)));
    return r;
}

bool DatasheetModel::currentMatches() const
{
    if (!filter_) return true;
    std::vector<Value> values;
    values.reserve(rows_->fields().size());
    for (std::size_t i = 0; i < rows_->fields().size(); ++i) values.push_back(rows_->value(static_cast<int>(i)));
    return engine::expr::matches(*filter_, values);
}

bool DatasheetModel::step(bool forward) const
{
    for (;;) {
        if (forward ? rows_->atEnd() : rows_->atStart()) return false;
        rows_->move(forward ? engine::Move::Next : engine::Move::Previous);
        if (!rows_->hasCurrent()) return false;
        if (currentMatches()) return true;
    }
}

bool DatasheetModel::landFirst() const
{
    rows_->moveFirst();
    if (!rows_->hasCurrent()) return false;
    return currentMatches() || step(true);
}

bool DatasheetModel::landLast() const
{
    rows_->moveLast();
    if (!rows_->hasCurrent()) return false;
    return currentMatches() || step(false);
}

DatasheetModel::Route DatasheetModel::route(int position) const
{
    // The nearest known place: the first record, the last, the current one
    // or a row of a page already read.
    Route r{Route::From::First, 0, position, {}};
    if (count_ && *count_ - 1 - position < r.distance) r = {Route::From::Last, *count_ - 1, *count_ - 1 - position, {}};
    if (position_ >= 0 && rows_->hasCurrent() && std::abs(position - position_) < r.distance)
        r = {Route::From::Current, position_, std::abs(position - position_), {}};
    if (!marks_.empty()) {
        const int every = BackgroundCount::kMarkEvery;
        const auto nearest = std::min<std::size_t>(static_cast<std::size_t>((position + every / 2) / every), marks_.size() - 1);
        const int at = static_cast<int>(nearest) * every;
        if (std::abs(position - at) + 1 < r.distance)
            r = {Route::From::Bookmark, at, std::abs(position - at) + 1, marks_[nearest]};
    }
    for (const auto& [number, p] : pages_) {
        if (p.rows.empty()) continue;
        const int first = number * kPageRows;
        const int last = first + static_cast<int>(p.rows.size()) - 1;
        const int nearest = std::clamp(position, first, last);
        if (std::abs(position - nearest) + 1 < r.distance)
            r = {Route::From::Bookmark, nearest, std::abs(position - nearest) + 1,
                 p.rows[static_cast<std::size_t>(nearest - first)].bookmark};
    }
    return r;
}

bool DatasheetModel::moveTo(int position) const
{
    if (position < 0 || (count_ && position >= *count_)) return false;
    Route r = route(position);
    position_ = -1;
    bool landed = false;
    switch (r.from) {
    case Route::From::First:
        // Without a filter the row set goes there itself, in one move.
        if (!filter_) {
            if (!rows_->moveToPosition(position)) return false;
            position_ = position;
            return true;
        }
        landed = landFirst();
        break;
    case Route::From::Last: landed = landLast(); break;
    case Route::From::Current: landed = true; break;
    case Route::From::Bookmark:
        // A record deleted elsewhere since its page was read: start from the first.
        if (tryEngine([&] { rows_->setBookmark(r.bookmark); })) {
            landed = landFirst();
            r.anchor = 0;
        } else {
            landed = true;
        }
        break;
    }
    if (!landed) return false;
    if (!filter_) {
        if (position != r.anchor && !rows_->moveBy(position - r.anchor)) return false;
    } else {
        for (int at = r.anchor; at != position; at += position > at ? 1 : -1)
            if (!step(position > at)) return false;
    }
    position_ = position;
    return true;
}

void DatasheetModel::dropPages()
{
    pages_.clear();
    pageUse_.clear();
    position_ = -1;
}

void DatasheetModel::refresh()
{
    dropPages();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// --- Filter ----------------------------------------------------------------

std::optional<EngineFailure> DatasheetModel::setFilter(const QString& condition)
{
    const QString text = condition.trimmed();
    std::shared_ptr<const engine::expr::Condition> parsed;
    if (!text.isEmpty()) {
        if (auto failure = tryEngine([&] { parsed = engine::expr::parseCondition(text.toStdString(), rows_->fields()); }))
            return failure;
    }
    beginResetModel();
    counter_.reset();
    filter_ = std::move(parsed);
    filterText_ = text;
    count_.reset();
    marks_.clear();
    fetched_ = 0;
    dropPages();
    endResetModel();
    fetchMore({});
    startCount();
    return std::nullopt;
}

// --- Sort ------------------------------------------------------------------

std::optional<EngineFailure> DatasheetModel::sortBy(int column, bool descending)
{
    if (column >= columnCount()) column = -1;
    if (column == sortColumn_ && (column < 0 || descending == descending_)) return std::nullopt;
    std::unique_ptr<engine::RowSet> sorted;
    auto failure = tryEngine([&] {
        engine::Engine& e = database::programState().engine();
        const std::string db = databaseName_.toStdString(), connect = connect_.toStdString(), table = table_.toStdString();
        if (column < 0) {
            sorted = e.openRows(db, connect, table);
            return;
        }
        const std::string& field = rows_->fields()[static_cast<std::size_t>(column)].name;
        bool indexed = false;
        for (const engine::IndexDef& i : database::programState().openDb().indexes(table))
            indexed = indexed || (!i.fields.empty() && engine::sameName(i.fields.front().name, field));
        if (!indexed && (!count_ || *count_ > kSortWithoutIndex))
            engine::fail(engine::ErrorCode::NotSupported,
                         "Sorting " + engine::quote(table) + " by " + engine::quote(field) +
                             " needs an index on that field for a table of this size; add one in the table design "
                             "window, or filter the records first.");
        sorted = e.openSortedRows(db, connect, table, field, descending);
    });
    if (failure) return failure;
    beginResetModel();
    rows_ = std::move(sorted);
    sortColumn_ = column;
    descending_ = descending;
    marks_.clear();  // they follow the table's own order
    dropPages();
    endResetModel();
    return std::nullopt;
}

// --- Edits -----------------------------------------------------------------

Value DatasheetModel::cellValue(const QVariant& value)
{
    // An emptied cell stores no value, as an emptied box of the record window.
    const QString text = value.toString();
    return text.isEmpty() ? Value() : Value::text(text.toStdString());
}

bool DatasheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const auto failure = isNewRecordRow(index.row()) ? addRecord(index.column(), value)
                                                     : writeCell(index.row(), index.column(), value);
    if (failure) {
        emit failed(*failure);
        return false;
    }
    return true;
}

std::optional<EngineFailure> DatasheetModel::writeCell(int row, int column, const QVariant& value)
{
    const Row* shownRow = rowAt(row);
    if (!shownRow)
        return EngineFailure{static_cast<int>(engine::ErrorCode::NoCurrentRecord), QStringLiteral("No current record.")};
    const Row shown = *shownRow;
    // Unchanged text is no edit: values the user did not touch stay as stored.
    if (value.toString() == cellText(shown.values[static_cast<std::size_t>(column)], column))
        return std::nullopt;
    auto failure = tryEngine([&] {
        rows_->setBookmark(shown.bookmark);
        // The record window's conflict rule: the write is refused when the
        // record was changed since it was shown.
        const Row stored = currentRow();
        if (stored.values != shown.values)
            engine::fail(engine::ErrorCode::RecordChanged,
                         "The record was changed by another user or program after you read it; your changes were not "
                         "stored. The datasheet now shows its stored values.");
        rows_->edit();
        rows_->setValue(column, cellValue(value));
        rows_->update();
    });
    if (failure) {
        if (rows_->editMode() != engine::EditMode::None) rows_->cancelUpdate();
        refresh();
        return failure;
    }
    // A changed key may move the record in the order the marks were taken in.
    marks_.clear();
    // The stored record (converted values, counters) replaces the one shown.
    position_ = row;
    if (auto it = pages_.find(row / kPageRows); it != pages_.end())
        it->second.rows[static_cast<std::size_t>(row % kPageRows)] = currentRow();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return std::nullopt;
}

std::optional<EngineFailure> DatasheetModel::addRecord(int column, const QVariant& value)
{
    if (value.toString().isEmpty()) return std::nullopt;  // nothing typed: no record
    auto failure = tryEngine([&] {
        rows_->addNew();
        rows_->setValue(column, cellValue(value));
        rows_->update();
    });
    if (failure) {
        if (rows_->editMode() != engine::EditMode::None) rows_->cancelUpdate();
        position_ = -1;
        return failure;
    }
    marks_.clear();  // in an order by key the new record may come between them
    // The new record takes the new record's row; a further new row follows.
    beginInsertRows({}, *count_, *count_);
    count_ = *count_ + 1;
    endInsertRows();
    refresh();
    emit countChanged();
    return std::nullopt;
}

std::optional<EngineFailure> DatasheetModel::deleteRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [&](int r) { return isNewRecordRow(r) || r < 0 || r >= knownRows(); });
    std::vector<std::string> bookmarks;
    for (int r : rows) {
        const Row* row = rowAt(r);
        if (!row)
            return EngineFailure{static_cast<int>(engine::ErrorCode::NoCurrentRecord), QStringLiteral("No current record.")};
        bookmarks.push_back(row->bookmark);
    }
    std::optional<EngineFailure> failure;
    std::size_t deleted = 0;
    for (; deleted < bookmarks.size(); ++deleted) {
        failure = tryEngine([&] {
            rows_->setBookmark(bookmarks[deleted]);
            rows_->deleteCurrent();
        });
        if (failure) break;
    }
    position_ = -1;
    marks_.clear();
    // From the bottom, so that each row's number is still its own.
    for (std::size_t i = deleted; i-- > 0;) {
        const int r = rows[i];
        beginRemoveRows({}, r, r);
        if (count_) count_ = *count_ - 1;
        else fetched_--;
        endRemoveRows();
    }
    refresh();
    if (!count_) startCount();
    emit countChanged();
    return failure;
}

QString DatasheetModel::copyText(const std::vector<int>& rows, const std::vector<int>& columns) const
{
    QString out;
    for (int r : rows) {
        if (isNewRecordRow(r)) continue;
        const Row* row = rowAt(r);
        if (!row) continue;
        QStringList cells;
        for (int c : columns)
            cells << tsvCell(cellText(row->values[static_cast<std::size_t>(c)], c));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace orvane::records
