// MDI arrangement, the placing of new child windows inside the area, and the
// Window menu's list of child windows.
#include "platform/mdi.h"

#include <algorithm>
#include <typeinfo>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace orvane::platform {

namespace {
constexpr char kListProperty[] = "orvaneWindowListEntry";

// The windows that cascading and tiling arrange: shown and not minimised.
QList<QMdiSubWindow*> arrangedWindows(const QList<QMdiSubWindow*>& all)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : all)
        if (sub->isVisible() && !sub->isMinimized()) shown << sub;
    return shown;
}

// The offset between cascaded windows: one title bar (with the frame's
// bottom edge), at least 20 pixels.
int cascadeStep(const QList<QMdiSubWindow*>& windows)
{
    int step = 0;
    for (QMdiSubWindow* sub : windows)
        if (sub->widget()) step = std::max(step, sub->height() - sub->widget()->height());
    return std::max(step, 20);
}

// Windows of one kind are forms of one class.
bool sameKind(const QMdiSubWindow* a, const QMdiSubWindow* b)
{
    return a->widget() && b->widget() && typeid(*a->widget()) == typeid(*b->widget());
}
} // namespace

MdiFrame& mdi()
{
    static MdiFrame frame;
    return frame;
}

QMdiSubWindow* MdiFrame::addChild(QWidget* form)
{
    if (!area_) {
        form->show();
        return nullptr;
    }
    QMdiSubWindow* sub = area_->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setAccessibleName(form->windowTitle());
    QObject::connect(form, &QWidget::windowTitleChanged, sub, &QWidget::setAccessibleName);
    sub->show();
    return sub;
}

QList<QMdiSubWindow*> MdiFrame::children() const
{
    return area_ ? area_->subWindowList(QMdiArea::CreationOrder) : QList<QMdiSubWindow*>{};
}

void MdiFrame::cascade()
{
    if (!area_) return;
    // Qt's own cascade sizes windows from their size hints, which forms laid
    // out in twips do not give: it shrinks them to their title bars. Here
    // each window keeps its size and steps down by one title bar.
    const QList<QMdiSubWindow*> shown = arrangedWindows(children());
    const QSize room = area_->viewport()->size();
    const int step = cascadeStep(shown);
    int offset = 0;
    for (QMdiSubWindow* sub : shown) {
        if (sub->isMaximized()) sub->showNormal();
        if (offset + std::min(sub->width(), room.width()) / 2 > room.width() ||
            offset + step > room.height() - step)
            offset = 0;  // start again at the top left when the steps run out of room
        sub->move(offset, offset);
        sub->raise();
        offset += step;
    }
    if (!shown.isEmpty()) area_->setActiveSubWindow(shown.back());
}

void MdiFrame::placeNewChild(QMdiSubWindow* sub)
{
    if (!area_ || !sub || sub->isMaximized() || sub->isMinimized()) return;
    const QSize room = area_->viewport()->size();
    QMdiSubWindow* last = nullptr;
    for (QMdiSubWindow* other : arrangedWindows(children()))
        if (other != sub && sameKind(other, sub)) last = other;
    if (last) {
        const auto fits = [&](QPoint p) {
            return p.x() >= 0 && p.y() >= 0 && p.x() + sub->width() <= room.width() && p.y() + sub->height() <= room.height();
        };
        const int step = cascadeStep({last, sub});
        const QPoint next = last->pos() + QPoint(step, step);
        // When the steps run out of room the window keeps its own place if
        // that is inside and free of the last one, else starts again at the
        // top left, as cascading does.
        if (fits(next))
            sub->move(next);
        else if (!fits(sub->pos()) || sub->pos() == last->pos())
            sub->move(0, 0);
    }
    const QSize fitted = sub->size().boundedTo(room);
    if (fitted != sub->size()) sub->resize(fitted);
    sub->move(std::clamp(sub->x(), 0, std::max(0, room.width() - sub->width())),
              std::clamp(sub->y(), 0, std::max(0, room.height() - sub->height())));
}

void MdiFrame::tileHorizontally()
{
    if (!area_) return;
    const QList<QMdiSubWindow*> all = children();
    const QList<QMdiSubWindow*> shown = arrangedWindows(all);
    if (shown.isEmpty()) return;
    // Minimised windows keep a strip at the bottom, as their icons do.
    const bool icons =
        std::any_of(all.begin(), all.end(), [](QMdiSubWindow* s) { return s->isVisible() && s->isMinimized(); });
    const QRect client = area_->viewport()->rect();
    const int iconStrip = icons ? shown.front()->minimumSizeHint().height() : 0;
    const int height = std::max(1, (client.height() - iconStrip) / static_cast<int>(shown.size()));
    int top = 0;
    for (QMdiSubWindow* sub : shown) {
        if (sub->isMaximized()) sub->showNormal();
        sub->setGeometry(0, top, client.width(), height);
        top += height;
    }
}

void MdiFrame::arrangeIcons()
{
    if (!area_) return;
    const QRect client = area_->viewport()->rect();
    int left = 0;
    int bottom = client.height();
    for (QMdiSubWindow* sub : children()) {
        if (!sub->isVisible() || !sub->isMinimized()) continue;
        const QSize size = sub->size();
        if (left > 0 && left + size.width() > client.width()) {
            left = 0;
            bottom -= size.height();
        }
        sub->move(left, bottom - size.height());
        left += size.width();
    }
}

void MdiFrame::attachWindowList(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        for (QAction* a : menu->actions())
            if (a->property(kListProperty).toBool()) {
                menu->removeAction(a);
                a->deleteLater();
            }
        const QList<QMdiSubWindow*> list = children();
        if (list.isEmpty()) return;
        QAction* separator = menu->addSeparator();
        separator->setProperty(kListProperty, true);
        QMdiSubWindow* active = area_ ? area_->activeSubWindow() : nullptr;
        int number = 1;
        for (QMdiSubWindow* sub : list) {
            QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                          : QStringLiteral("%1 %2").arg(number).arg(title);
            QAction* entry = menu->addAction(caption);
            entry->setProperty(kListProperty, true);
            entry->setCheckable(true);
            entry->setChecked(sub == active);
            QPointer<QMdiSubWindow> target(sub);
            QObject::connect(entry, &QAction::triggered, menu, [this, target] {
                if (!target || !area_) return;
                if (target->isMinimized()) target->showNormal();
                area_->setActiveSubWindow(target);
            });
            ++number;
        }
    });
}

} // namespace orvane::platform
