// How the datasheet paints a cell: the background, selection and focus as
// the style draws them, and between them the cell's one line of text drawn
// straight into the cell (elided only when it does not fit). The item delegate's own paint
// lays each cell's text out twice through QTextLayout (once to see whether
// it must be elided, once to draw it), most of the cost of a full screen.
// Cells it does not draw as one line of text (a line break, a check box, an
// icon, wrapped text) are painted by the item delegate as before. Editing is
// the item delegate's.
#pragma once

#include <QStyledItemDelegate>

namespace orvane::records {

class DatasheetCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static void drawText(QPainter* painter, const QStyleOptionViewItem& opt, const QString& text, const QStyle* style);
    static void drawFocus(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* style);
};

} // namespace orvane::records
