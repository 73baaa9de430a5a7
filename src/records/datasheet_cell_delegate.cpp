// The datasheet's cell paint (datasheet_cell_delegate.h): the text placed
// as the style places an item's text (its focus-frame margin on either side,
// the cell's alignment, elided with the view's elide mode).
#include "records/datasheet_cell_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <QStyle>
#include <utility>

namespace orvane::records {

namespace {
// Whether the cell is more than one line of plain text, which the item
// delegate's own paint handles.
bool needsFullPaint(const QStyleOptionViewItem& opt)
{
    constexpr auto others = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::WrapText;
    return (opt.features & others) || opt.text.contains(QChar::LineSeparator) || opt.text.contains(QLatin1Char('\n'));
}
} // namespace

void DatasheetCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (needsFullPaint(opt)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus frame: the style's, with no text to lay out.
    const QString text = std::exchange(opt.text, QString());
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty()) return;

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    // Fractional widths and ascent, as the style's text layout places them.
    // Left-aligned text needs no width: eliding measures it (and returns
    // it whole when it fits); other alignments place it by its width.
    const QFontMetricsF metrics(opt.font);
    const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    QString shown;
    qreal x = area.left();
    if (!(align & (Qt::AlignRight | Qt::AlignHCenter))) {
        shown = opt.fontMetrics.elidedText(text, opt.textElideMode, area.width());
    } else {
        qreal width = metrics.horizontalAdvance(text);
        shown = text;
        if (width > area.width()) {
            shown = opt.fontMetrics.elidedText(text, opt.textElideMode, area.width());
            width = metrics.horizontalAdvance(shown);
        }
        x += (align & Qt::AlignRight) ? area.width() - width : (area.width() - width) / 2;
    }
    const QSize line(area.width(), qRound(metrics.ascent() + metrics.descent()));
    const int top = QStyle::alignedRect(opt.direction, align & Qt::AlignVertical_Mask, line, area).top();

    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;

    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setLayoutDirection(opt.direction);  // the order of a right-to-left line's runs
    painter->setPen(opt.palette.color(group, role));
    painter->drawText(QPointF(x, top + metrics.ascent()), shown);
    painter->restore();
}

} // namespace orvane::records
