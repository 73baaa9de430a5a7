// The program's own icon, drawn from its SVG at every size asked for (so the
// window icon and the about box need no image plugin).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace orvane::shell {

QIcon programIcon();
QPixmap programPixmap(const QSize& size);

} // namespace orvane::shell
