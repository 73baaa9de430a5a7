// Logical twips geometry kept on each control as a dynamic property.
#include "records/twips_geometry.h"

#include <QVariant>
#include <QWidget>

namespace orvane::records {

namespace {
constexpr char kTwipsProperty[] = "orvaneTwipsRect";
}

void placeTwips(QWidget* control, const TwipsRect& r)
{
    control->setProperty(kTwipsProperty, QRect(r.left, r.top, r.width, r.height));
    control->setGeometry(platform::toPixels(r));
}

TwipsRect placedTwips(const QWidget* control)
{
    const QVariant stored = control->property(kTwipsProperty);
    if (stored.isValid()) {
        const QRect t = stored.toRect();
        const TwipsRect r{t.x(), t.y(), t.width(), t.height()};
        if (platform::toPixels(r) == control->geometry()) return r;
    }
    return platform::toTwips(control->geometry());
}

void setLeftTwips(QWidget* control, int left)
{
    TwipsRect r = placedTwips(control);
    r.left = left;
    placeTwips(control, r);
}

void setTopTwips(QWidget* control, int top)
{
    TwipsRect r = placedTwips(control);
    r.top = top;
    placeTwips(control, r);
}

void setWidthTwips(QWidget* control, int width)
{
    TwipsRect r = placedTwips(control);
    r.width = width;
    placeTwips(control, r);
}

void setHeightTwips(QWidget* control, int height)
{
    TwipsRect r = placedTwips(control);
    r.height = height;
    placeTwips(control, r);
}

} // namespace orvane::records
