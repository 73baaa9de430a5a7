// The read-only note of the windows (read_only_note.h).
#include "platform/read_only_note.h"

#include <QFontMetrics>
#include <QLabel>

namespace orvane::platform {

QLabel* makeReadOnlyNote(QWidget* parent, const TwipsRect& where)
{
    // The parent owns the note and deletes it.
    auto* note = new QLabel(parent);
    note->setObjectName(QStringLiteral("ReadOnlyNote"));
    setGeometryTwips(note, where);
    note->hide();
    return note;
}

void setReadOnlyNote(QLabel* note, const QString& reason)
{
    if (!note) return;
    // An empty reason hides the note and also clears its old texts below.
    note->setVisible(!reason.isEmpty());
    // Cut to the width at this moment; after a resize the reason must be set again to fit.
    note->setText(note->fontMetrics().elidedText(reason, Qt::ElideRight, note->width()));
    note->setToolTip(reason);
    note->setAccessibleName(QStringLiteral("What cannot be changed"));
    note->setAccessibleDescription(reason);
}

} // namespace orvane::platform
