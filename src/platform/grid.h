// The grid control: a table of text cells with one fixed (header) row and one
// fixed column, a settable row and column count, a current row and column that
// the program sets and reads (and the user sets by clicking a cell), the text
// of the current cell, and column widths in twips. Rows are as high as the
// grid's font needs, not Qt's default header section.
#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

namespace orvane::platform {

class Grid : public QTableWidget {
    Q_OBJECT
public:
    // `rows` and `cols` include the fixed row and column.
    explicit Grid(int rows = 2, int cols = 2, QWidget* parent = nullptr);

    int rows() const { return rowCount(); }
    void setRows(int rows);  // at least fixedRows() + 1; existing cells keep their text
    int cols() const { return columnCount(); }
    void setCols(int cols);
    int fixedRows() const { return 1; }
    int fixedCols() const { return 1; }

    // The current cell. Setting a position outside the grid is ignored.
    int row() const { return row_; }
    int col() const { return col_; }
    void setRow(int row);
    void setCol(int col);

    // The current cell's text.
    QString text() const { return textAt(row_, col_); }
    void setText(const QString& text) { setTextAt(row_, col_, text); }
    QString textAt(int row, int col) const;
    void setTextAt(int row, int col, const QString& text);
    // Empties every cell outside the fixed row and column.
    void clearCells();

    // Column widths in twips, kept exactly as set (1 twip shows as 0 pixels).
    int colWidth(int col) const;
    void setColWidth(int col, int twips);

signals:
    // The current cell changed, by the program or by a click.
    void currentCellMoved(int row, int col);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeight();
    void onCellPressed(int row, int col);
    void styleFixedCell(int row, int col);
    void refreshFixedCells();
    int row_ = 1;
    int col_ = 1;
    std::vector<int> colWidths_;  // twips
};

} // namespace orvane::platform
