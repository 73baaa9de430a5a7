// The grid control over QTableWidget: fixed row 0 and column 0 drawn as
// headers, the current cell kept apart from Qt's selection so that the
// program's reads and writes never depend on focus.
#include "platform/grid.h"

#include <QEvent>
#include <QHeaderView>

#include "platform/twips.h"

namespace orvane::platform {

Grid::Grid(int rows, int cols, QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    fitRowHeight();
    setRows(rows);
    setCols(cols);
    connect(this, &QTableWidget::cellPressed, this, &Grid::onCellPressed);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int r, int c, int, int) { onCellPressed(r, c); });
}

void Grid::fitRowHeight()
{
    // A line of the font with two pixels above and below it (the grid line
    // included), as grids size their rows on the platform the layouts were
    // drawn for; Qt's default section is nearly twice that, and a grid of
    // fixed height then shows about half the rows it was drawn to show.
    constexpr int kTextMargin = 2;
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2 * kTextMargin);
}

void Grid::changeEvent(QEvent* event)
{
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitRowHeight();
}

void Grid::setRows(int rows)
{
    const int old = rowCount();
    setRowCount(std::max(rows, fixedRows() + 1));
    if (row_ >= rowCount()) row_ = rowCount() - 1;
    if (rowCount() > old) refreshFixedCells();
}

void Grid::setCols(int cols)
{
    const int old = columnCount();
    setColumnCount(std::max(cols, fixedCols() + 1));
    colWidths_.resize(static_cast<std::size_t>(columnCount()), pixelsToTwips(horizontalHeader()->defaultSectionSize()));
    if (col_ >= columnCount()) col_ = columnCount() - 1;
    if (columnCount() > old) refreshFixedCells();
}

void Grid::setRow(int row)
{
    if (row < 0 || row >= rowCount() || row == row_) return;
    row_ = row;
    emit currentCellMoved(row_, col_);
}

void Grid::setCol(int col)
{
    if (col < 0 || col >= columnCount() || col == col_) return;
    col_ = col;
    emit currentCellMoved(row_, col_);
}

QString Grid::textAt(int row, int col) const
{
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

void Grid::setTextAt(int row, int col, const QString& text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
    QTableWidgetItem* cell = item(row, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
        styleFixedCell(row, col);
    }
    cell->setText(text);
}

void Grid::clearCells()
{
    for (int r = fixedRows(); r < rowCount(); ++r)
        for (int c = fixedCols(); c < columnCount(); ++c)
            if (QTableWidgetItem* cell = item(r, c)) cell->setText({});
}

int Grid::colWidth(int col) const
{
    if (col < 0 || col >= static_cast<int>(colWidths_.size())) return 0;
    return colWidths_[static_cast<std::size_t>(col)];
}

void Grid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= columnCount() || twips < 0) return;
    colWidths_[static_cast<std::size_t>(col)] = twips;
    setColumnWidth(col, twipsToPixels(twips));
}

void Grid::onCellPressed(int row, int col)
{
    // The fixed row and column are headers: a click there moves nothing.
    if (row < fixedRows() || col < fixedCols()) return;
    if (row == row_ && col == col_) return;
    row_ = row;
    col_ = col;
    emit currentCellMoved(row_, col_);
}

void Grid::styleFixedCell(int row, int col)
{
    if (row >= fixedRows() && col >= fixedCols()) return;
    QTableWidgetItem* cell = item(row, col);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, col, cell);
    }
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setBackground(palette().button());
    cell->setForeground(palette().buttonText());
}

void Grid::refreshFixedCells()
{
    for (int c = 0; c < columnCount(); ++c) styleFixedCell(0, c);
    for (int r = 0; r < rowCount(); ++r) styleFixedCell(r, 0);
}

} // namespace orvane::platform
