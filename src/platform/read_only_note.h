// The note a window shows when what it holds cannot be changed (or not in
// every way): the reason, cut to the note's width, the whole reason as its
// tool tip and accessible description. Hidden while there is no reason.
#pragma once

#include <QString>

#include "platform/twips.h"

class QLabel;
class QWidget;

namespace orvane::platform {

// A hidden note named "ReadOnlyNote" at `where` in `parent`.
QLabel* makeReadOnlyNote(QWidget* parent, const TwipsRect& where);
void setReadOnlyNote(QLabel* note, const QString& reason);

} // namespace orvane::platform
