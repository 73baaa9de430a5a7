// The record window's commands: Add, Update, Delete, Find, Refresh, and the
// picture boxes' size toggle and picture load.
#include <QPushButton>

#include "engine/error.h"
#include "platform/ui_service.h"
#include "records/data_form.h"
#include "records/picture_box.h"
#include "records/record_layout.h"
#include "records/twips_geometry.h"

namespace orvane::records {

const QString kFindExample = QStringLiteral(
    "A condition is written as in a query, for example: City = 'London' And Amount > 100, "
    "[Order Date] >= #12/31/1993#, Name Like 'Mc*'.");

using engine::ErrorCode;

void DataForm::addRecord()
{
    setStatusText(kEnteringNewRecord);
    if (fieldAccessState() == kFieldsDisabled) enableFields();
    if (auto failure = data1_->addNew()) {
        showFailure(failure->text);
        return;
    }
    focusFirstField();
}

void DataForm::updateRecord()
{
    if (auto failure = data1_->updateRecord()) {
        showFailure(failure->text);
        return;
    }
    // A new record stored without a prompt (nothing had been typed) is an
    // existing record from now on, as after the prompt's Yes.
    const engine::RowSet* rows = data1_->rows();
    if (statusText() == kEnteringNewRecord && rows && rows->editMode() != engine::EditMode::Adding)
        setStatusText(kEditingRecord);
}

void DataForm::deleteRecord()
{
    const int type = platform::MsgType::YesNo | platform::MsgType::Exclamation;
    if (platform::ui().messageBox(QStringLiteral("Delete Current Record?"), type) != platform::Answer::Yes) return;
    auto failure = data1_->deleteRecord();
    // After the last record the position stays after the end.
    if (!failure) failure = data1_->move(engine::Move::Next);
    if (failure) {
        if (failure->number == static_cast<int>(ErrorCode::CannotDeleteInState))
            platform::ui().messageBox(QStringLiteral("Can't delete this record."), platform::MsgType::Information);
        else if (failure->number == static_cast<int>(ErrorCode::NoCurrentRecord))
            disableFields();
        else
            platform::ui().messageBox(failure->text, platform::MsgType::Information);
    }
    if (fieldAccessState() != kFieldsDisabled) focusFirstField();
}

void DataForm::findRecord()
{
    const QString condition = platform::ui().inputBox(QStringLiteral("Enter Search Expression:"));
    if (condition.isEmpty()) return;

    engine::RowSet* rows = data1_->rows();
    std::string saved;
    auto failure = database::tryEngine([&] {
        if (rows && !rows->atEnd() && !rows->atStart()) saved = rows->bookmark();
    });
    if (!failure) failure = data1_->findFirst(condition);
    if (!failure && rows && rows->noMatch() && !saved.empty()) failure = data1_->setBookmark(saved);
    if (failure) {
        // A condition the language cannot read gets an example beside the
        // engine's text.
        const bool language = failure->number >= int(ErrorCode::ExprSyntax) &&
                              failure->number <= int(ErrorCode::ExprInvalidArgument);
        showFailure(language ? failure->text + QLatin1Char('\r') + kFindExample : failure->text);
    }

    QWidget* first = fieldControl(0);
    if (first && !first->isHidden()) first->setFocus();
}

void DataForm::refreshRecords()
{
    if (auto failure = data1_->requery()) showFailure(failure->text);
}

void DataForm::togglePictureSize(int k)
{
    auto* box = qobject_cast<PictureBox*>(fieldControl(k));
    if (!box) return;
    if (placedTwips(box).height <= layout::kPictureSmallHeight) {
        box->setAutoSize(true);
    } else {
        box->setAutoSize(false);
        setHeightTwips(box, layout::kPictureSmallHeight);
    }
}

void DataForm::loadPicture(int k)
{
    auto* box = qobject_cast<PictureBox*>(fieldControl(k));
    if (!box) return;
    const QString file = platform::ui().inputBox(QStringLiteral("Enter Picture FilName:"));
    if (file.isEmpty()) return;
    if (auto failure = box->loadFile(file)) showFailure(failure->text);
}

} // namespace orvane::records
