// The about box: fixed texts at fixed places, centred horizontally on the
// screen at its designed height; OK, Enter, Escape, any character typed on OK,
// or a click on the box outside the button closes it.
#include "shell/about_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "platform/twips.h"
#include "shell/program_icon.h"

namespace orvane::shell {

using platform::TwipsRect;

namespace {
// Builds a fixed-size dialog from twips rectangles and closes it from several places. The
// constructor makes the children once; showEvent places the box and gives the button the focus. A
// key press therefore meets eventFilter first, and one that neither the filter nor the button
// takes can climb to keyPressEvent. Button click, key and mouse press all end in close().
constexpr int kWidth = 5025;
constexpr int kHeight = 2145;
constexpr int kTop = 2565;
const QColor kLightGrey(192, 192, 192);

// The label belongs to its parent. Filling its own background makes it paint the window colour it
// inherits, the box's light grey.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const TwipsRect& r)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    platform::setGeometryTwips(label, r);
    return label;
}
} // namespace

// CustomizeWindowHint switches off the default title bar buttons and WindowTitleHint brings back
// the title alone, so the box relies on its own ways of closing.
AboutBox::AboutBox(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Orvane.."));
    setWindowIcon(programIcon());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kLightGrey);
    setPalette(grey);
    setAutoFillBackground(true);
    setFixedSize(platform::twipsToPixels(kWidth), platform::twipsToPixels(kHeight));

    // The button comes first so it is first in the tab order.
    okayButton_ = new QPushButton(QStringLiteral("&OK"), this);
    okayButton_->setObjectName(QStringLiteral("OkayButton"));
    okayButton_->setDefault(true);
    platform::setGeometryTwips(okayButton_, {2040, 1560, 1080, 360});
    okayButton_->installEventFilter(this);
    connect(okayButton_, &QPushButton::clicked, this, &QWidget::close);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("PIC_Icon"));
    platform::setGeometryTwips(icon, {480, 240, 480, 600});
    // The picture is made to the label's size, so the geometry has to be set first.
    icon->setPixmap(programPixmap(icon->size()));
    icon->setAccessibleName(QStringLiteral("Orvane icon"));

    makeLabel(this, QStringLiteral("LAB_1"), QStringLiteral("Pellbrook Software"), {1320, 360, 2532, 264});
    makeLabel(this, QStringLiteral("LAB_2"), QStringLiteral("Orvane"), {1200, 840, 2892, 216});
    makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Version 1.10"), {1320, 1080, 2532, 216});

    okayButton_->setFocus();
}

// Null when no QLabel has that name; "OkayButton" finds nothing, being a button.
QLabel* AboutBox::label(const QString& name) const
{
    return findChild<QLabel*>(name);
}

void AboutBox::placeOnScreen()
{
    const QScreen* where = screen();
    const int screenWidth = where ? platform::pixelsToTwips(where->geometry().width()) : 0;
    // In twips: a screen of 28800 and a frame of 5025 give (28800 - 5025) / 2 = 11887. The
    // screen's own origin is added later in pixels, which keeps the box on its screen when several
    // stand side by side.
    const int left = centredLeft(screenWidth, platform::pixelsToTwips(frameGeometry().width()));
    const int screenLeft = where ? where->geometry().x() : 0;
    const int screenTop = where ? where->geometry().y() : 0;
    move(screenLeft + platform::twipsToPixels(left), screenTop + platform::twipsToPixels(kTop));
}

void AboutBox::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising; placing
    // the box then would undo a move by the user.
    if (!event->spontaneous()) placeOnScreen();
    Form::showEvent(event);
    okayButton_->setFocus();
}

void AboutBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: close(); return;
    default: Form::keyPressEvent(event);
    }
}

// Labels ignore mouse presses, so clicks on the texts and the icon arrive here too, while the
// button keeps its own.
void AboutBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == okayButton_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Space is printable and closes at once. Tab gives a control character and the arrow keys
        // give no text, so they still move the focus.
        const bool closes = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                            key->key() == Qt::Key_Escape || (!text.isEmpty() && text.at(0).isPrint());
        if (closes) {
            close();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace orvane::shell
