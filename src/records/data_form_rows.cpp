// BuildFieldRows: one row per field of the row set, each a name label and a
// value control copied from element 0 of its control array, 350 twips
// apart; then the window's height and scroll bar for the number of rows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "engine/rowset.h"
#include "platform/ui_service.h"
#include "records/data_form.h"
#include "records/field_scroll_bar.h"
#include "records/picture_box.h"
#include "records/record_layout.h"
#include "records/twips_geometry.h"

namespace orvane::records {

namespace L = layout;

namespace {
// A new element of a control array: the template's size, colours and font.
template <typename Control>
Control* copyOf(Control* element0, Control* made)
{
    made->setObjectName(element0->objectName());
    made->setPalette(element0->palette());
    made->setAutoFillBackground(element0->autoFillBackground());
    made->setFont(element0->font());
    placeTwips(made, placedTwips(element0));
    made->hide();
    return made;
}
} // namespace

QWidget* DataForm::createValueControl(int i, int typeCode)
{
    switch (L::valueControlFor(typeCode)) {
    case L::ValueControl::CheckBox:
        if (i == 0) return cFieldCheck0_;
        return copyOf(cFieldCheck0_, new QCheckBox(cFields_));
    case L::ValueControl::PictureBox: {
        PictureBox* box = i == 0 ? cFieldPicture0_ : copyOf(cFieldPicture0_, new PictureBox(cFields_));
        connect(box, &PictureBox::clicked, this, [this, i] { togglePictureSize(i); });
        connect(box, &PictureBox::doubleClicked, this, [this, i] { loadPicture(i); });
        return box;
    }
    case L::ValueControl::TextBox:
        break;
    }
    if (i == 0) return cFieldData0_;
    return copyOf(cFieldData0_, new QLineEdit(cFields_));
}

bool DataForm::buildFieldRows(engine::RowSet& rows)
{
    const std::vector<engine::FieldDef>& fields = rows.fields();
    fieldCount_ = static_cast<int>(fields.size());
    if (fieldCount_ == 0) {
        platform::ui().messageBox(QStringLiteral("There are no fields in this table.  Cannot Edit Table Data"),
                                  platform::MsgType::Information);
        unload();
        return false;
    }
    fieldControls_.assign(static_cast<std::size_t>(fieldCount_) + 1, nullptr);

    // Row 0 uses the templates themselves.
    cFieldName0_->show();
    QWidget* first = createValueControl(0, fields[0].type);
    fieldControls_[0] = first;
    first->show();
    setTopTwips(first, 0);
    setWidthTwips(first, L::fieldControlWidth(fields[0].type));

    for (int i = 1; i < fieldCount_; ++i) {
        setHeightTwips(cFields_, placedTwips(cFields_).height + L::kRowHeight);
        QLabel* name = copyOf(cFieldName0_, new QLabel(cFields_));
        setTopTwips(name, placedTwips(cFieldName_.back()).top + L::kRowHeight);
        name->show();
        cFieldName_.push_back(name);

        const int type = fields[static_cast<std::size_t>(i)].type;
        QWidget* control = createValueControl(i, type);
        fieldControls_[static_cast<std::size_t>(i)] = control;
        setTopTwips(control, placedTwips(fieldControls_[static_cast<std::size_t>(i) - 1]).top + L::kRowHeight);
        setWidthTwips(control, L::fieldControlWidth(type));
    }
    // Tab order follows the fields.
    for (int i = 1; i < fieldCount_; ++i)
        setTabOrder(fieldControls_[static_cast<std::size_t>(i) - 1], fieldControls_[static_cast<std::size_t>(i)]);

    setFieldAccessState(kFieldsDisabled);

    fieldAreaTop_ = placedTwips(fieldHeader_).top + placedTwips(fieldHeader_).height;
    setTopTwips(cFields_, fieldAreaTop_);
    cScrollBar_->setMin(fieldAreaTop_);

    if (fieldCount_ <= L::kVisibleRows) {
        setWindowHeight(fieldCount_ * L::kRowHeight + L::kHeightBeyondRows);
        cScrollBar_->hide();
    } else {
        setWindowHeight(L::kScrollingHeight);
        setWindowWidth(windowWidth() + L::kScrollBarRoom);
        cScrollBar_->show();
        cScrollBar_->setMax(fieldAreaTop_ - fieldCount_ * L::kRowHeight + L::kScrollLargeChange);
        cScrollBar_->setBarValue(fieldAreaTop_);
    }

    for (int i = 0; i < fieldCount_; ++i) {
        const QString name = QString::fromStdString(fields[static_cast<std::size_t>(i)].name);
        QString caption = name.toUpper() + QLatin1Char(':');
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a name's & is no access key
        cFieldName_[static_cast<std::size_t>(i)]->setText(caption);
        cFieldName_[static_cast<std::size_t>(i)]->setBuddy(fieldControls_[static_cast<std::size_t>(i)]);
    }
    bindFieldControls(rows);
    return true;
}

void DataForm::bindFieldControls(engine::RowSet& rows)
{
    const std::vector<engine::FieldDef>& fields = rows.fields();
    for (int i = 0; i < fieldCount_; ++i) {
        const engine::FieldDef& field = fields[static_cast<std::size_t>(i)];
        // Bound by the field's unchanged name.
        const int position = rows.fieldIndex(field.name);
        if (position < 0) continue;
        QWidget* control = fieldControls_[static_cast<std::size_t>(i)];
        control->setAccessibleName(QString::fromStdString(field.name));
        switch (L::valueControlFor(field.type)) {
        case L::ValueControl::CheckBox: data1_->bindCheckBox(static_cast<QCheckBox*>(control), position); break;
        case L::ValueControl::PictureBox: data1_->bindPictureBox(static_cast<PictureBox*>(control), position); break;
        case L::ValueControl::TextBox: data1_->bindTextBox(static_cast<QLineEdit*>(control), position); break;
        }
    }
    data1_->fill();
}

} // namespace orvane::records
