// The picture box: decoding stored bytes and picture files, drawing, and
// its clicks.
#include "records/picture_box.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include "engine/ole_picture.h"
#include "platform/picture_errors.h"
#include "platform/twips.h"
#include "records/twips_geometry.h"

namespace orvane::records {

namespace {
PictureFailure pictureFailure(int number, const QString& detail = {})
{
    QString text = platform::pictureErrorText(number);
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    return {number, text};
}
} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

std::optional<PictureFailure> PictureBox::decode(const QByteArray& bytes, QPixmap& out)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (reader.format().isEmpty() || !reader.canRead()) return pictureFailure(platform::kInvalidPicture);
    const QImage image = reader.read();
    if (image.isNull()) return pictureFailure(platform::kInvalidFileFormat);
    out = QPixmap::fromImage(image);
    return std::nullopt;
}

std::optional<PictureFailure> PictureBox::setValue(const engine::Value& value)
{
    loaded_ = false;
    picture_ = QPixmap();
    data_.clear();
    hasData_ = !value.isNull();
    std::optional<PictureFailure> failure;
    if (value.kind() == engine::Value::Kind::Bytes) {
        data_ = value.asBytes();
    } else if (value.kind() == engine::Value::Kind::Text) {
        data_.assign(value.asText().begin(), value.asText().end());
    } else if (hasData_) {
        failure = pictureFailure(platform::kInvalidPicture);
    }
    if (!failure && !data_.empty()) {
        QPixmap decoded;
        // Access keeps pictures inside an OLE wrapper: show the picture it
        // holds. The stored value itself stays exactly as it was.
        const auto inner = engine::embeddedPicture(data_);
        const engine::Bytes& shown = inner ? *inner : data_;
        const QByteArray bytes(reinterpret_cast<const char*>(shown.data()), static_cast<qsizetype>(shown.size()));
        failure = decode(bytes, decoded);
        if (!failure) picture_ = decoded;
    }
    fitToPicture();
    update();
    return failure;
}

std::optional<PictureFailure> PictureBox::loadFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return pictureFailure(platform::kFileNotFound, path);
    const QByteArray bytes = file.readAll();
    QPixmap decoded;
    if (auto failure = decode(bytes, decoded)) {
        failure->text += QStringLiteral(": ") + path;
        return failure;
    }
    picture_ = decoded;
    data_.assign(bytes.begin(), bytes.end());
    hasData_ = true;
    loaded_ = true;
    fitToPicture();
    update();
    return std::nullopt;
}

void PictureBox::setAutoSize(bool on)
{
    autoSize_ = on;
    fitToPicture();
}

void PictureBox::fitToPicture()
{
    if (!autoSize_ || picture_.isNull()) return;
    // The picture's own pixels; the box's twips follow them.
    setWidthTwips(this, platform::pixelsToTwips(picture_.width()));
    setHeightTwips(this, platform::pixelsToTwips(picture_.height()));
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PictureBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint())) emit clicked();
    pressed_ = false;
    QWidget::mouseReleaseEvent(event);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click is no click of its own.
    pressed_ = false;
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

} // namespace orvane::records
