// The program's windows: loading into the forms collection, tags, closing.
#include "platform/form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

#include "platform/forms.h"

namespace orvane::platform {

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
    forms().load(this);
}

Form::~Form()
{
    forms().unloaded(this);
}

QString Form::tag() const
{
    return forms().tag(this);
}

void Form::setTag(const QString& tag)
{
    forms().setTag(this, tag);
}

QMdiSubWindow* Form::mdiFrame() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

bool Form::unload()
{
    if (unloaded_) return true;
    return forms().requestClose(this);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (unloaded_) {  // closed once already; the deletion is pending
        event->accept();
        return;
    }
    if (!queryUnload()) {
        event->ignore();
        return;
    }
    unloaded_ = true;
    emit unloading();
    unloadForm();
    forms().unloaded(this);
    event->accept();
    // Closed directly rather than through its frame: the empty frame goes
    // too. (Closing through the frame closes it anyway; the queued call is
    // dropped when the frame is deleted.)
    if (QMdiSubWindow* frame = mdiFrame()) QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
}

bool Form::dialogKey(QKeyEvent* event, QPushButton* defaultButton, const std::function<void()>& cancel)
{
    switch (event->key()) {
    case Qt::Key_Escape: cancel(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A button with the focus takes Enter for itself, as buttons do.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* chosen = focused && focused->parentWidget() == this ? focused : defaultButton;
        if (chosen && chosen->isEnabled()) chosen->click();
        return true;
    }
    default: return false;
    }
}

} // namespace orvane::platform
