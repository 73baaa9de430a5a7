// MDI arrangement over QMdiArea: adding child windows, cascade, tiling one
// above the other, lining up the icons of minimised windows, and the Window
// menu's list of open child windows.
#pragma once

#include <QList>
#include <QMdiArea>
#include <QPointer>

class QMdiSubWindow;
class QMenu;
class QWidget;

namespace orvane::platform {

class MdiFrame {
public:
    // The main window's MDI area; nullptr until the main window sets it.
    QMdiArea* area() const { return area_; }
    void setArea(QMdiArea* area) { area_ = area; }

    // Puts a form into the MDI area as a child window (in a sub-window that
    // is deleted when it closes) and returns its frame; the form is shown.
    // Without an area the form is shown as a top-level window.
    QMdiSubWindow* addChild(QWidget* form);

    // The child windows in the order they were opened (minimised included).
    QList<QMdiSubWindow*> children() const;

    // One call each, as the Window menu's commands make them.
    void cascade();
    void tileHorizontally();  // one above the other, each the full width
    void arrangeIcons();      // minimised windows lined up along the bottom

    // Keeps `menu` ending with a list of the open child windows: rebuilt
    // every time the menu opens; choosing an entry activates that window.
    void attachWindowList(QMenu* menu);

private:
    QPointer<QMdiArea> area_;
};

// The program's one MDI frame.
MdiFrame& mdi();

} // namespace orvane::platform
