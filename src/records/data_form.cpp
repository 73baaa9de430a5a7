// The record window's designed controls, its load sequence, its outer size
// in twips and its closing.
#include "records/data_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

#include "database/odbc_display_name.h"
#include "database/program_state.h"
#include "platform/main_window.h"
#include "platform/mdi.h"
#include "platform/read_only_note.h"
#include "platform/twips.h"
#include "platform/ui_service.h"
#include "records/field_scroll_bar.h"
#include "records/picture_box.h"
#include "records/record_layout.h"
#include "records/twips_geometry.h"

namespace orvane::records {

namespace L = layout;

namespace {
const QColor kGrey(0xC0, 0xC0, 0xC0);

void paint(QWidget* w, const QColor& background, const QColor& text = Qt::black)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Button, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QWidget* makeStrip(QWidget* parent, const QString& name, const TwipsRect& r)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(name);
    paint(strip, kGrey);
    placeTwips(strip, r);
    return strip;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const TwipsRect& r)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    placeTwips(button, r);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const TwipsRect& r)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    paint(label, kGrey);
    placeTwips(label, r);
    return label;
}
} // namespace

DataForm::DataForm(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("DataForm"));
    setWindowTitle(QStringLiteral("DataForm"));
    paint(this, kGrey);
    buildControls();
}

DataForm::~DataForm() = default;

void DataForm::buildControls()
{
    // Created in the order the controls overlap: the field area first, so
    // that the strips above and below it cover rows scrolled out of view.
    cFields_ = makeStrip(this, QStringLiteral("cFields"), L::kFields);
    cFields_->setAccessibleName(QStringLiteral("Fields"));

    cFieldName0_ = makeLabel(cFields_, QStringLiteral("cFieldName"), {}, L::kFieldName);
    cFieldName0_->hide();
    cFieldData0_ = new QLineEdit(cFields_);
    cFieldData0_->setObjectName(QStringLiteral("cFieldData"));
    paint(cFieldData0_, kGrey);
    QPalette white = cFieldData0_->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    cFieldData0_->setPalette(white);
    placeTwips(cFieldData0_, L::kFieldData);
    cFieldData0_->hide();
    cFieldCheck0_ = new QCheckBox(cFields_);
    cFieldCheck0_->setObjectName(QStringLiteral("cFieldCheck"));
    paint(cFieldCheck0_, kGrey);
    placeTwips(cFieldCheck0_, L::kFieldCheck);
    cFieldCheck0_->hide();
    cFieldPicture0_ = new PictureBox(cFields_);
    cFieldPicture0_->setObjectName(QStringLiteral("cFieldPicture"));
    placeTwips(cFieldPicture0_, L::kFieldPicture);
    cFieldPicture0_->hide();

    topPic_ = makeStrip(this, QStringLiteral("TopPic"), L::kTopPic);
    addBtn_ = makeButton(topPic_, QStringLiteral("AddBtn"), QStringLiteral("&Add"), L::kAddBtn);
    updateBtn_ = makeButton(topPic_, QStringLiteral("UpdateBtn"), QStringLiteral("&Update"), L::kUpdateBtn);
    deleteBtn_ = makeButton(topPic_, QStringLiteral("DeleteBtn"), QStringLiteral("&Delete"), L::kDeleteBtn);
    findBtn_ = makeButton(topPic_, QStringLiteral("FindBtn"), QStringLiteral("&Find"), L::kFindBtn);
    refreshBtn_ = makeButton(topPic_, QStringLiteral("RefreshBtn"), QStringLiteral("&Refresh"), L::kRefreshBtn);
    readOnlyNote_ = platform::makeReadOnlyNote(
        topPic_, {L::kRefreshBtn.left + L::kRefreshBtn.width + 90, 0,
                  L::kTopPic.width - L::kRefreshBtn.left - L::kRefreshBtn.width - 90, L::kRefreshBtn.height});

    fieldHeader_ = makeStrip(this, QStringLiteral("FieldHeader"), L::kFieldHeader);
    fieldHdrLabel_ = makeLabel(fieldHeader_, QStringLiteral("FieldHdrLabel"), QStringLiteral("Field Name:"), L::kFieldHdrLabel);
    fieldValueLabel_ = makeLabel(fieldHeader_, QStringLiteral("FieldValueLabel"), QStringLiteral(" Value:"), L::kFieldValueLabel);

    cScrollBar_ = new FieldScrollBar(this);
    cScrollBar_->setObjectName(QStringLiteral("cScrollBar"));
    cScrollBar_->setAccessibleName(QStringLiteral("Field rows"));
    cScrollBar_->setSmallChange(L::kScrollSmallChange);
    cScrollBar_->setLargeChange(L::kScrollLargeChange);
    placeTwips(cScrollBar_, L::kScrollBar);
    cScrollBar_->hide();

    statBox_ = makeStrip(this, QStringLiteral("StatBox"), L::kStatBox);
    data1_ = new RecordNavigator(statBox_);
    placeTwips(data1_, L::kData1);
    data1_->setSteps(this);

    connect(addBtn_, &QPushButton::clicked, this, &DataForm::addRecord);
    connect(updateBtn_, &QPushButton::clicked, this, &DataForm::updateRecord);
    connect(deleteBtn_, &QPushButton::clicked, this, &DataForm::deleteRecord);
    connect(findBtn_, &QPushButton::clicked, this, &DataForm::findRecord);
    connect(refreshBtn_, &QPushButton::clicked, this, &DataForm::refreshRecords);
    connect(cScrollBar_, &FieldScrollBar::barValueChanged, this, &DataForm::scrollFields);

    cFieldName_.push_back(cFieldName0_);
}

bool DataForm::load(const QString& table)
{
    platform::HourglassPointer busy;
    database::ProgramState& state = database::programState();

    // The frame is measured while shown, then hidden until the rows are
    // built, as a window being loaded is not yet on the screen.
    QMdiSubWindow* frame = platform::mdi().addChild(this);
    if (frame) {
        frame->setOption(QMdiSubWindow::RubberBandResize);
        frame->installEventFilter(this);
        frameTwips_ = platform::pixelsToTwips(frame->height() - height());
        const TwipsRect placed = platform::windowRectTwips(this);
        platform::setWindowRectTwips(this, {placed.left, placed.top, L::kDesignedWidth, L::kDesignedHeight});
        frame->hide();
    } else {
        hide();
        resize(platform::twipsToPixels(L::kDesignedWidth), platform::twipsToPixels(L::kDesignedHeight));
    }
    heightTwips_ = L::kDesignedHeight;
    widthTwips_ = L::kDesignedWidth;

    QString tableName = table;
    if (QLabel* slot = platform::mainWindow().tableName) tableName = slot->text();

    auto failure = database::tryEngine([&] {
        engine::Database& db = state.openDb();
        data1_->setDatabaseName(state.currentDbName);
        data1_->setConnect(QString::fromStdString(db.connectString()));
        // A data source's name may hold its password: the caption never does.
        setWindowTitle(database::withoutCredentials(state.currentDbName).toUpper() + QStringLiteral(" : ") +
                       tableName.toUpper());
        data1_->setRecordSource(tableName);
        data1_->open(state.engine());
    });
    if (failure) {
        showFailure(failure->text);
        unload();
        return false;
    }
    if (!buildFieldRows(*data1_->rows())) return false;
    applyChangeRights();
    showRecordState();
    if (frame) {
        // Placed once it is shown with its final size, so that a shrink to
        // the MDI area runs the resize layout (whole rows, the scroll bar
        // reaching every field).
        frame->show();
        platform::mdi().placeNewChild(frame);
    } else {
        show();
    }
    if (fieldAccessState() == kFieldsEnabled) focusFirstField();
    return true;
}

QWidget* DataForm::fieldControl(int i) const
{
    if (i < 0 || i >= static_cast<int>(fieldControls_.size())) return nullptr;
    return fieldControls_[static_cast<std::size_t>(i)];
}

QLabel* DataForm::fieldName(int i) const
{
    if (i < 0 || i >= static_cast<int>(cFieldName_.size())) return nullptr;
    return cFieldName_[static_cast<std::size_t>(i)];
}

QString DataForm::fieldAccessState() const
{
    return addBtn_->property("tag").toString();
}

void DataForm::setFieldAccessState(const QString& state)
{
    addBtn_->setProperty("tag", state);
}

int DataForm::frameHeight() const
{
    // A maximised child has no frame of its own; a hidden one is not laid
    // out, so the frame measured at load counts.
    QMdiSubWindow* frame = mdiFrame();
    if (!frame) return 0;
    if (frame->isVisible() && !frame->isMinimized()) return platform::pixelsToTwips(frame->height() - height());
    return frameTwips_;
}

int DataForm::chromeHeight() const
{
    return L::kStripsHeight + frameHeight();
}

bool DataForm::frameMinimized() const
{
    QMdiSubWindow* frame = mdiFrame();
    return frame ? frame->isMinimized() : isMinimized();
}

bool DataForm::frameMaximized() const
{
    QMdiSubWindow* frame = mdiFrame();
    return frame ? frame->isMaximized() : isMaximized();
}

int DataForm::windowHeight() const
{
    const QWidget* frame = mdiFrame() ? static_cast<const QWidget*>(mdiFrame()) : this;
    if (platform::twipsToPixels(heightTwips_) == frame->height()) return heightTwips_;
    return platform::pixelsToTwips(frame->height());
}

int DataForm::windowWidth() const
{
    const QWidget* frame = mdiFrame() ? static_cast<const QWidget*>(mdiFrame()) : this;
    if (platform::twipsToPixels(widthTwips_) == frame->width()) return widthTwips_;
    return platform::pixelsToTwips(frame->width());
}

void DataForm::setWindowHeight(int twips)
{
    // A minimised or maximised window cannot be sized: the change is skipped.
    if (frameMinimized() || frameMaximized()) return;
    heightTwips_ = twips;
    QWidget* frame = mdiFrame() ? static_cast<QWidget*>(mdiFrame()) : this;
    frame->resize(frame->width(), platform::twipsToPixels(twips));
    resizeLayout();
}

void DataForm::setWindowWidth(int twips)
{
    if (frameMinimized() || frameMaximized()) return;
    widthTwips_ = twips;
    QWidget* frame = mdiFrame() ? static_cast<QWidget*>(mdiFrame()) : this;
    frame->resize(platform::twipsToPixels(twips), frame->height());
    resizeLayout();
}

void DataForm::unloadForm()
{
    // Unsaved changes are asked about; the window closes whatever the answer
    // and whatever the engine says.
    if (auto failure = data1_->closeRows()) showFailure(failure->text);
}

void DataForm::showFailure(const QString& text)
{
    platform::ui().messageBox(text, platform::MsgType::OkOnly);
}

bool DataForm::askYes(const QString& question)
{
    const int type = platform::MsgType::YesNo | platform::MsgType::Exclamation;
    return platform::ui().messageBox(question, type) == platform::Answer::Yes;
}

void DataForm::focusFirstField()
{
    if (QWidget* first = fieldControl(0)) first->setFocus();
}

} // namespace orvane::records
