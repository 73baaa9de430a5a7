// Twips (1/1440 of a logical inch): the unit in which the program states the
// positions and sizes of its windows and controls. Every conversion between
// twips and Qt's logical pixels goes through here, so the rule is in one place.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;
class QMdiSubWindow;

namespace orvane::platform {

constexpr int kTwipsPerInch = 1440;

// A rectangle in twips: left, top, width, height.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// Logical pixels per inch of the primary screen (96 when there is none).
double logicalDpi();

// Rounded to the nearest pixel or twip.
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
QRect toPixels(const TwipsRect& r);
TwipsRect toTwips(const QRect& r);

// A control inside its parent: its geometry in twips.
void setGeometryTwips(QWidget* control, const TwipsRect& r);
TwipsRect geometryTwips(const QWidget* control);

// The frame a form lives in: its QMdiSubWindow when it is an MDI child,
// otherwise the form's own top-level window.
QWidget* windowFrame(QWidget* form);

// A window's position and outer size in twips. For an MDI child this is the
// QMdiSubWindow's rectangle in the MDI area's client space, frame included.
// For a top-level window, left/top place the frame on the screen and
// width/height set the client size (the desktop draws its frame outside).
void setWindowRectTwips(QWidget* form, const TwipsRect& r);
TwipsRect windowRectTwips(QWidget* form);
// The size of a form's client area (the form widget itself) in twips.
QSize clientSizeTwips(const QWidget* form);

} // namespace orvane::platform
