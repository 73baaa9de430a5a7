// cScrollBar: a vertical scroll bar whose minimum may lie above its maximum.
// The record window's bar runs from the field area's top (630) down to a
// smaller, often negative, maximum, and its value falls as the thumb moves
// down; QScrollBar needs minimum <= maximum, so the values are mapped onto
// Qt's range here. Dragging the thumb reports nothing until it is released.
// The thumb has the style's smallest length instead of one that follows the
// page step: a page of ten rows against a range of one or a few rows would
// make it fill nearly the whole bar, and the strip of groove left beside it
// reads as the thumb, on the opposite side.
#pragma once

#include <QScrollBar>

namespace orvane::records {

class FieldScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit FieldScrollBar(QWidget* parent = nullptr);

    int min() const { return min_; }
    int max() const { return max_; }
    int barValue() const { return value_; }
    void setMin(int min);
    void setMax(int max);
    void setBarValue(int value);
    void setSmallChange(int change) { setSingleStep(change); }
    void setLargeChange(int change) { setPageStep(change); }
    // The thumb's rectangle as it is drawn and hit by the mouse, and the
    // groove it travels in, in the bar's own pixels.
    QRect thumbRect() const;
    QRect grooveRect() const;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;

signals:
    // The value changed (an arrow or page click, a released thumb, or the
    // program), in the bar's own terms.
    void barValueChanged(int value);

private:
    QRect subControl(int control) const;
    int direction() const { return max_ >= min_ ? 1 : -1; }
    void updateRange();

    int min_ = 0;
    int max_ = 32767;  // the default range of a new bar: 0 to 32767
    int value_ = 0;
    bool updating_ = false;
};

} // namespace orvane::records
