// The scroll bar's mapping: Qt value q = direction * (value - min), over
// 0 .. |max - min|, so q is 0 (the thumb at the top) at the minimum and
// grows as the value falls toward the maximum.
#include "records/field_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cstdlib>

namespace orvane::records {

FieldScrollBar::FieldScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setTracking(false);
    setRange(0, max_);
    connect(this, &QScrollBar::valueChanged, this, [this](int q) {
        if (updating_) return;
        value_ = min_ + direction() * q;
        emit barValueChanged(value_);
    });
}

void FieldScrollBar::initStyleOption(QStyleOptionSlider* option) const
{
    QScrollBar::initStyleOption(option);
    // Only the drawing, the hit test and the thumb's pixel mapping read the
    // option; page clicks still move by the large change.
    option->pageStep = 0;
}

QRect FieldScrollBar::subControl(int control) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SubControl(control), this);
}

QRect FieldScrollBar::thumbRect() const { return subControl(QStyle::SC_ScrollBarSlider); }
QRect FieldScrollBar::grooveRect() const { return subControl(QStyle::SC_ScrollBarGroove); }

void FieldScrollBar::updateRange()
{
    // The value stays where it is while it lies within the range, and is
    // pulled to the nearer end otherwise.
    const int kept = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    updating_ = true;
    setRange(0, std::abs(max_ - min_));
    setValue(direction() * (kept - min_));
    updating_ = false;
    if (kept != value_) {
        value_ = kept;
        emit barValueChanged(value_);
    }
}

void FieldScrollBar::setMin(int min)
{
    min_ = min;
    updateRange();
}

void FieldScrollBar::setMax(int max)
{
    max_ = max;
    updateRange();
}

void FieldScrollBar::setBarValue(int value)
{
    const int kept = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    if (kept == value_) return;
    value_ = kept;
    updating_ = true;
    setValue(direction() * (kept - min_));
    updating_ = false;
    emit barValueChanged(value_);
}

} // namespace orvane::records
