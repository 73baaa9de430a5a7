// The record window's record state (status text and field access), the
// navigator's validate step with its prompts, and its error step.
#include <QLineEdit>
#include <QPushButton>

#include "database/change_rights.h"
#include "database/program_state.h"
#include "engine/error.h"
#include "platform/picture_errors.h"
#include "platform/read_only_note.h"
#include "platform/ui_service.h"
#include "records/data_form.h"

namespace orvane::records {

using engine::EditMode;

void DataForm::showRecordState()
{
    const engine::RowSet* rows = data1_->rows();
    const bool outside = !rows || rows->atEnd() || rows->atStart();
    if (outside && statusText() != kEnteringNewRecord) {
        disableFields();
    } else if (fieldAccessState() == kFieldsDisabled) {
        enableFields();
    } else if (statusText() != kEnteringNewRecord) {
        setStatusText(kEditingRecord);
    }
}

void DataForm::disableFields()
{
    deleteBtn_->setEnabled(false);
    updateBtn_->setEnabled(false);
    for (int i = 0; i < fieldCount_; ++i) {
        QWidget* control = fieldControl(i);
        if (!control) break;
        control->hide();
    }
    setFieldAccessState(kFieldsDisabled);
    setStatusText(kNoCurrentRecord);
}

void DataForm::applyChangeRights()
{
    const auto& db = database::programState().currentDb;
    const engine::RowSet* rows = data1_->rows();
    if (!db || !rows) return;
    const database::ChangeRights rights = database::changeRightsOf(*db, *rows);
    readOnly_ = !rights.changeRecords;
    platform::setReadOnlyNote(readOnlyNote_, readOnly_ ? rights.reason : QString());
    if (!readOnly_) return;
    for (QPushButton* b : {addBtn_, updateBtn_, deleteBtn_}) {
        b->setEnabled(false);
        b->setToolTip(rights.reason);
    }
    for (int i = 0; i < fieldCount_; ++i) {
        QWidget* control = fieldControl(i);
        if (auto* text = qobject_cast<QLineEdit*>(control))
            text->setReadOnly(true);
        else if (control)
            control->setEnabled(false);  // a check box or picture box cannot be changed
    }
}

void DataForm::enableFields()
{
    deleteBtn_->setEnabled(!readOnly_);
    updateBtn_->setEnabled(!readOnly_);
    for (int i = 0; i < fieldCount_; ++i)
        if (QWidget* control = fieldControl(i)) control->show();
    setFieldAccessState(kFieldsEnabled);
    if (statusText() != kEnteringNewRecord) setStatusText(kEditingRecord);
}

void DataForm::validate(int& action, bool& changed)
{
    const engine::RowSet* rows = data1_->rows();
    const bool adding = rows && rows->editMode() == EditMode::Adding;

    if (action < Action::AddNew) {
        if (changed) {
            if (adding) {
                if (askYes(QStringLiteral("Save New Record?"))) {
                    if (auto failure = data1_->writeRecord()) {
                        showFailure(failure->text);
                        action = Action::Cancel;
                    }
                }
                changed = false;  // written here, or the new record is dropped
            } else if (!askYes(QStringLiteral("Commit Changes?"))) {
                changed = false;
            }
        }
        setStatusText(kEditingRecord);
    }

    if (action == Action::Update && changed) {
        if (adding) {
            if (askYes(QStringLiteral("Save New Record?"))) {
                // A failed write is tried once more by the update itself,
                // which reports it; the status changes only once stored.
                if (!data1_->writeRecord()) setStatusText(kEditingRecord);
            } else {
                changed = false;
                action = Action::Cancel;
            }
        } else if (askYes(QStringLiteral("Commit Changes?"))) {
            data1_->writeRecord();
        } else {
            changed = false;
        }
    } else if (action == Action::Close && changed) {
        if (!askYes(QStringLiteral("Commit Changes before Closing?"))) changed = false;
    }
}

bool DataForm::dataError(int number, const QString& text)
{
    const bool silent = number == static_cast<int>(engine::ErrorCode::NoCurrentRecord) ||
                        number == platform::kInvalidPicture || number == platform::kInvalidFileFormat;
    if (!silent) showFailure(QStringLiteral("Error:  ") + text);
    return false;
}

} // namespace orvane::records
