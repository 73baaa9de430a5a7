// The program's icon from the SVG compiled into the program.
#include "shell/program_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace orvane::shell {

namespace {
const QString kIconResource = QStringLiteral(":/orvane/orvane.svg");
}

QPixmap programPixmap(const QSize& size)
{
    QSvgRenderer renderer(kIconResource);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) return pixmap;
    QPainter painter(&pixmap);
    // Keep the drawing square and centred in a box of another shape.
    const int side = std::min(size.width(), size.height());
    renderer.render(&painter, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(programPixmap(QSize(side, side)));
    return icon;
}

} // namespace orvane::shell
