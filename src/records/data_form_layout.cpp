// The record window's resize layout and scrolling: the height is cut to
// whole rows of 350 twips, the status strip sits at the bottom of the client
// area, the scroll bar spans the rows between the header and the status
// strip, and scrolling always stops with a whole row at the top.
#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <cmath>
#include <cstdlib>

#include "records/data_form.h"
#include "records/field_scroll_bar.h"
#include "records/record_layout.h"
#include "records/twips_geometry.h"

namespace orvane::records {

namespace L = layout;

bool DataForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only sizes count: a change of state (restoring a minimised window)
    // arrives before the frame has its restored size.
    if (watched == mdiFrame() && event->type() == QEvent::Resize) resizeLayout();
    return Form::eventFilter(watched, event);
}

void DataForm::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    resizeLayout();
}

void DataForm::resizeLayout()
{
    if (inResize_) return;
    inResize_ = true;
    if (!frameMinimized() && !cFieldName0_->isHidden()) {
        const int chrome = chromeHeight();
        int h = windowHeight();
        // Cut to whole rows; setWindowHeight skips a maximised window, which
        // keeps the height it is given. A height dragged in pixels is within
        // half a pixel of its twips, so a row it reaches within that counts.
        const int halfPixel = platform::pixelsToTwips(1) / 2;
        const int nearest = chrome + static_cast<int>(std::lround((h - chrome) / double(L::kRowHeight))) * L::kRowHeight;
        const int reached = std::abs(h - nearest) <= halfPixel ? nearest : h;
        if (const int snapped = L::snappedHeight(reached, chrome); snapped != h) {
            setWindowHeight(snapped);
            h = windowHeight();
        }
        const int rowsRoom = h - chrome;
        const int rowsHeight = placedTwips(cFields_).height - L::kFields.height + L::kRowHeight;
        if (rowsRoom >= rowsHeight) {
            cScrollBar_->hide();
        } else {
            cScrollBar_->setMax(cScrollBar_->min() + L::kRowHeight * L::truncDiv(rowsRoom, L::kRowHeight) - rowsHeight);
            cScrollBar_->show();
        }
        // The status strip at the bottom of the client area (the window's
        // height less its frame), across its width.
        const int width = windowWidth();
        const int statTop = h - frameHeight() - L::kStatBox.height;
        setTopTwips(statBox_, statTop);
        setWidthTwips(statBox_, platform::pixelsToTwips(this->width()));
        setHeightTwips(cScrollBar_, statTop - L::kScrollBar.top);
        setLeftTwips(cScrollBar_, width - L::kScrollBarFromRight);
        setWidthTwips(cFields_, fieldCount_ > L::kVisibleRows ? width - L::kScrollBarRoom : width - L::kWidthMargin);
        setWidthTwips(fieldHeader_, width - L::kWidthMargin);
        if (QWidget* first = fieldControl(0)) setLeftTwips(fieldValueLabel_, placedTwips(first).left);
    }
    setWidthTwips(data1_, placedTwips(statBox_).width);
    inResize_ = false;
}

void DataForm::scrollFields(int value)
{
    setTopTwips(cFields_, L::scrolledTop(value, fieldAreaTop_));
}

} // namespace orvane::records
