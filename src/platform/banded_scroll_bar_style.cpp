// The banded scroll bar (banded_scroll_bar_style.h): a proxy of the
// application's style that paints a tall scroll bar band by band, each into
// an image a band high, so that no single fill is split across threads.
#include "platform/banded_scroll_bar_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>
#include <algorithm>
#include <cmath>

namespace orvane::platform {

namespace {
// Rows a band holds: below the raster engine's 96 spans for a parallel
// fill, with room for a few edges drawn with more than one span a row.
constexpr int kBandRows = 64;

class BandedScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const QRect area = option->rect;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int rows = std::max(1, static_cast<int>(kBandRows / std::ceil(ratio)));
        if (control != CC_ScrollBar || area.height() <= rows) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Each band is drawn into an image of its own size, which bounds
        // every fill (a clip would not: the style sets clips of its own),
        // and then copied in. The style fills its whole rectangle first, so
        // the band's pixels are the ones it would have drawn in place.
        const QSize size(area.width(), rows);
        if (band_.size() != size * ratio || band_.devicePixelRatio() != ratio) {
            band_ = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
            band_.setDevicePixelRatio(ratio);
        }
        for (int top = area.top(); top <= area.bottom(); top += rows) {
            band_.fill(Qt::transparent);
            {
                QPainter bandPainter(&band_);
                bandPainter.setRenderHints(painter->renderHints());
                bandPainter.setFont(painter->font());
                bandPainter.translate(-area.left(), -top);
                QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            }
            const int height = std::min(rows, area.bottom() + 1 - top);
            painter->drawImage(QRect(area.left(), top, area.width(), height), band_,
                               QRect(QPoint(0, 0), QSize(area.width(), height) * ratio));
        }
    }

private:
    mutable QImage band_;  // painting happens in the GUI thread only
};

// One for the program: a widget does not own the style it is given, and
// this one outlives every window (it goes with the application).
QStyle* bandedStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new BandedScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}
} // namespace

void drawInBands(QScrollBar* bar)
{
    bar->setStyle(bandedStyle());
}

} // namespace orvane::platform
