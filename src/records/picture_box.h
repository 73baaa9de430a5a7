// cFieldPicture: a picture box that shows the bytes of a Binary field as a
// picture (PNG, JPEG, BMP, GIF and the other formats Qt's image plugins
// read), drawn at its top left corner and cut at the box's edges unless the
// box sizes itself to its picture. It reports clicks and double-clicks to
// the window; loading a file marks its value changed.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <optional>

#include "engine/value.h"

namespace orvane::records {

struct PictureFailure {
    int number = 0;  // platform::kFileNotFound, kInvalidFileFormat or kInvalidPicture
    QString text;
};

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The stored value as the box holds it; empty for null.
    const engine::Bytes& data() const { return data_; }
    bool hasData() const { return hasData_; }
    bool hasPicture() const { return !picture_.isNull(); }
    QSize pictureSize() const { return picture_.size(); }

    // Shows a stored value (null clears the box). Bytes that are no picture
    // leave the box empty and give the failure; the value is kept so that it
    // is written back unchanged.
    std::optional<PictureFailure> setValue(const engine::Value& value);
    // Loads a picture file; on failure the box keeps its picture and value.
    std::optional<PictureFailure> loadFile(const QString& path);

    // Whether the user loaded a picture since the value was last set.
    bool loaded() const { return loaded_; }

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

    // Decodes picture bytes; a failure says whether they were no picture or
    // a damaged one of a known format.
    static std::optional<PictureFailure> decode(const QByteArray& bytes, QPixmap& out);

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fitToPicture();

    engine::Bytes data_;
    bool hasData_ = false;
    QPixmap picture_;
    bool loaded_ = false;
    bool autoSize_ = false;
    bool pressed_ = false;
};

} // namespace orvane::records
