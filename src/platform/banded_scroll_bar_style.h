// A scroll bar drawn by the application's style in bands of a few dozen
// pixel rows. Qt's raster engine hands every fill of more than 95 rows to
// the global thread pool; waking its threads costs far more than the fill
// of a bar 15 pixels wide (a scroll bar of a full grid's height: about
// 0.35 ms a fill on a busy machine against 0.03 ms in bands, and the style
// fills it several times a paint). The pixels are the style's own.
#pragma once

class QScrollBar;

namespace orvane::platform {

// Makes `bar` draw itself in bands; the style follows the application's.
void drawInBands(QScrollBar* bar);

} // namespace orvane::platform
