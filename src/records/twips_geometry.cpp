// Logical twips geometry kept on each control as a dynamic property.
#include "records/twips_geometry.h"

#include <QVariant>
#include <QWidget>

namespace orvane::records {

namespace {
// Keeps an exact twips rectangle on each widget beside the pixel geometry made from it. The
// setters for one side read the rectangle through placedTwips, replace one member and write all
// four back through placeTwips.
constexpr char kTwipsProperty[] = "orvaneTwipsRect";
}

void placeTwips(QWidget* control, const TwipsRect& r)
{
    // Stored before the geometry is set, so that a resize handler run by setGeometry already reads
    // the new twips.
    control->setProperty(kTwipsProperty, QRect(r.left, r.top, r.width, r.height));
    control->setGeometry(platform::toPixels(r));
}

TwipsRect placedTwips(const QWidget* control)
{
    const QVariant stored = control->property(kTwipsProperty);
    if (stored.isValid()) {
        const QRect t = stored.toRect();
        const TwipsRect r{t.x(), t.y(), t.width(), t.height()};
        // One differing side discards all four stored values, and the answer then comes from the
        // pixels.
        if (platform::toPixels(r) == control->geometry()) return r;
    }
    return platform::toTwips(control->geometry());
}

namespace {
// One side of the control's twips changed, the others kept exactly.
void setTwipsPart(QWidget* control, int TwipsRect::*part, int value)
{
    TwipsRect r = placedTwips(control);
    r.*part = value;
    placeTwips(control, r);
}
} // namespace

void setLeftTwips(QWidget* control, int left) { setTwipsPart(control, &TwipsRect::left, left); }
void setTopTwips(QWidget* control, int top) { setTwipsPart(control, &TwipsRect::top, top); }
void setWidthTwips(QWidget* control, int width) { setTwipsPart(control, &TwipsRect::width, width); }
void setHeightTwips(QWidget* control, int height) { setTwipsPart(control, &TwipsRect::height, height); }

} // namespace orvane::records
