// The program's windows: loading into the forms collection, tags, closing.
#include "platform/form.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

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

} // namespace orvane::platform
