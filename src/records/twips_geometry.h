// Positions and sizes of the record window's controls as logical twips.
// A row is 350 twips, which is no whole number of pixels, so a geometry read
// back from pixels drifts by up to half a pixel; the layout rules compare
// and add twips exactly. Each control therefore keeps the twips it was last
// given, and that value counts for as long as the pixels still match it.
#pragma once

#include "platform/twips.h"

class QWidget;

namespace orvane::records {

using platform::TwipsRect;

void placeTwips(QWidget* control, const TwipsRect& r);
// The twips last set, or the pixel geometry in twips when the control was
// moved or resized in pixels since (by its parent or the user).
TwipsRect placedTwips(const QWidget* control);

void setLeftTwips(QWidget* control, int left);
void setTopTwips(QWidget* control, int top);
void setWidthTwips(QWidget* control, int width);
void setHeightTwips(QWidget* control, int height);

} // namespace orvane::records
