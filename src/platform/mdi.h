// MDI arrangement over QMdiArea: adding child windows and placing them
// inside the area, cascade, tiling one above the other, lining up the icons
// of minimised windows, and the Window menu's list of open child windows.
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

    // Places a new child once it has the size its layout gives it: a further
    // window of the kind of one already shown opens one cascade step down
    // and right from the last of them (when the step would cross an edge:
    // at its own place if that is inside and not the last one's, else at
    // the top left); then a window reaching past the area's right or
    // bottom edge is moved inside, and shrunk to the area only where it is
    // larger (its own resize rules then apply).
    void placeNewChild(QMdiSubWindow* sub);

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
