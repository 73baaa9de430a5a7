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
// Whether the cell is more than one line of plain text (several lines, a
// check box, an icon, wrapped text), which the item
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
    // Background and selection: the style's, with no text to lay out and
    // the focus frame left for after the text, as the style orders them
    // (its frame may be filled over the text).
    const QString text = std::exchange(opt.text, QString());
    const bool focus = opt.state & QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (!text.isEmpty()) drawText(painter, opt, text, style);
    if (focus) {
        opt.text = text;
        opt.state |= QStyle::State_HasFocus;
        drawFocus(painter, opt, style);
    }
}

void DatasheetCellDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& opt, const QString& text,
                                     const QStyle* style)
{
    const QWidget* widget = opt.widget;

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

void DatasheetCellDelegate::drawFocus(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* style)
{
    // The frame as the style's item paint sets it up.
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(opt);
    frame.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, opt.widget);
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    frame.backgroundColor = opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, opt.widget);
    painter->restore();
}

} // namespace orvane::records
