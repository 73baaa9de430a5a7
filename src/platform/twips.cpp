// Twips conversions at 1440 per logical inch of the primary screen.
#include "platform/twips.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace orvane::platform {

double logicalDpi()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen())
            if (double dpi = screen->logicalDotsPerInch(); dpi > 0) return dpi;
    return 96.0;
}

int twipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips * logicalDpi() / kTwipsPerInch));
}

int pixelsToTwips(int pixels)
{
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / logicalDpi()));
}

QRect toPixels(const TwipsRect& r)
{
    return {twipsToPixels(r.left), twipsToPixels(r.top), twipsToPixels(r.width), twipsToPixels(r.height)};
}

TwipsRect toTwips(const QRect& r)
{
    return {pixelsToTwips(r.x()), pixelsToTwips(r.y()), pixelsToTwips(r.width()), pixelsToTwips(r.height())};
}

void setGeometryTwips(QWidget* control, const TwipsRect& r)
{
    control->setGeometry(toPixels(r));
}

TwipsRect geometryTwips(const QWidget* control)
{
    return toTwips(control->geometry());
}

QWidget* windowFrame(QWidget* form)
{
    for (QWidget* w = form; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        if (w->isWindow()) return w;
    }
    return form;
}

void setWindowRectTwips(QWidget* form, const TwipsRect& r)
{
    QWidget* frame = windowFrame(form);
    if (qobject_cast<QMdiSubWindow*>(frame)) {
        frame->setGeometry(toPixels(r));
        return;
    }
    frame->move(twipsToPixels(r.left), twipsToPixels(r.top));
    frame->resize(twipsToPixels(r.width), twipsToPixels(r.height));
}

TwipsRect windowRectTwips(QWidget* form)
{
    QWidget* frame = windowFrame(form);
    if (qobject_cast<QMdiSubWindow*>(frame)) return toTwips(frame->geometry());
    const QPoint pos = frame->pos();  // the frame's corner on the screen
    return {pixelsToTwips(pos.x()), pixelsToTwips(pos.y()), pixelsToTwips(frame->width()),
            pixelsToTwips(frame->height())};
}

QSize clientSizeTwips(const QWidget* form)
{
    return {pixelsToTwips(form->width()), pixelsToTwips(form->height())};
}

} // namespace orvane::platform
