// The navigator's bound controls: filling them from the current record,
// telling whether one was changed, and writing their values back. A text box
// shows the engine's text form of a value (Currency with its decimals) and
// takes that form or the user's own (user_values.h); a check box is checked
// for true; a picture box holds the bytes.
#include <QCheckBox>
#include <QLineEdit>
#include <limits>

#include "engine/error.h"
#include "engine/value_text.h"
#include "records/picture_box.h"
#include "records/record_navigator.h"
#include "records/user_values.h"

namespace orvane::records {

using engine::EditMode;
using engine::Value;

void RecordNavigator::bindTextBox(QLineEdit* box, int field)
{
    // Memo values may be long; a value must never be cut by the box.
    box->setMaxLength(std::numeric_limits<int>::max());
    bindings_.push_back({Kind::Text, box, field, {}, false});
}

void RecordNavigator::bindCheckBox(QCheckBox* box, int field)
{
    bindings_.push_back({Kind::Check, box, field, {}, false});
}

void RecordNavigator::bindPictureBox(PictureBox* box, int field)
{
    bindings_.push_back({Kind::Picture, box, field, {}, false});
}

void RecordNavigator::clearControl(Binding& b)
{
    switch (b.kind) {
    case Kind::Text: static_cast<QLineEdit*>(b.control)->clear(); break;
    case Kind::Check: static_cast<QCheckBox*>(b.control)->setChecked(false); break;
    case Kind::Picture: static_cast<PictureBox*>(b.control)->setValue(Value()); break;
    }
    b.originalText.clear();
    b.originalChecked = false;
}

void RecordNavigator::fill()
{
    const bool onRecord = rows_ && (rows_->editMode() != EditMode::None || rows_->hasCurrent());
    for (Binding& b : bindings_) {
        if (!onRecord) {
            clearControl(b);
            continue;
        }
        try {
            const Value& v = rows_->value(b.field);
            switch (b.kind) {
            case Kind::Text: {
                auto* box = static_cast<QLineEdit*>(b.control);
                box->setText(displayText(v, rows_->fields()[std::size_t(b.field)].type));
                box->setCursorPosition(0);
                b.originalText = box->text();
                break;
            }
            case Kind::Check: {
                bool on = false;
                if (v.kind() == Value::Kind::Boolean) on = v.asBoolean();
                else if (v.kind() == Value::Kind::Integer) on = v.asInteger() != 0;
                static_cast<QCheckBox*>(b.control)->setChecked(on);
                b.originalChecked = on;
                break;
            }
            case Kind::Picture:
                if (auto failure = static_cast<PictureBox*>(b.control)->setValue(v))
                    reportFillError(failure->number, failure->text);
                break;
            }
        } catch (const engine::Error& e) {
            clearControl(b);
            reportFillError(e.number(), QString::fromStdString(e.text()));
        }
    }
}

bool RecordNavigator::bindingChanged(const Binding& b) const
{
    switch (b.kind) {
    case Kind::Text: return static_cast<const QLineEdit*>(b.control)->text() != b.originalText;
    case Kind::Check: return static_cast<const QCheckBox*>(b.control)->isChecked() != b.originalChecked;
    case Kind::Picture: return static_cast<const PictureBox*>(b.control)->loaded();
    }
    return false;
}

bool RecordNavigator::changed() const
{
    for (const Binding& b : bindings_)
        if (bindingChanged(b)) return true;
    return false;
}

Value RecordNavigator::controlValue(const Binding& b) const
{
    switch (b.kind) {
    case Kind::Text: {
        const QString text = static_cast<const QLineEdit*>(b.control)->text();
        // An emptied box stores no value, for text fields too.
        if (text.isEmpty()) return Value();
        const engine::FieldDef& f = rows_->fields()[std::size_t(b.field)];
        return Value::text(engineFormOf(text, f.type, QString::fromStdString(f.name)).toStdString());
    }
    case Kind::Check: return Value::boolean(static_cast<const QCheckBox*>(b.control)->isChecked());
    case Kind::Picture: {
        const auto* box = static_cast<const PictureBox*>(b.control);
        return box->hasData() ? Value::bytes(box->data()) : Value();
    }
    }
    return Value();
}

std::optional<EngineFailure> RecordNavigator::writeRecord()
{
    if (!rows_) return closedFailure();
    const EditMode before = rows_->editMode();
    std::vector<const Binding*> changedBindings;
    for (const Binding& b : bindings_)
        if (before == EditMode::Adding || bindingChanged(b)) changedBindings.push_back(&b);
    if (before == EditMode::None && changedBindings.empty()) return std::nullopt;  // nothing to write

    auto failure = database::tryEngine([&] {
        if (before == EditMode::None) rows_->edit();
        // A new record takes every control's value; an existing one only the
        // changed ones, so that values the user did not touch stay exactly as
        // they are stored.
        for (const Binding* b : changedBindings) {
            rows_->setValue(b->field, controlValue(*b));
        }
        rows_->update();
    });
    if (failure) {
        // A new record stays open for another try; an edit of a stored
        // record is dropped in the row set (the controls keep what was typed).
        if (rows_->editMode() == EditMode::Editing) rows_->cancelUpdate();
        return failure;
    }
    fill();
    return std::nullopt;
}

} // namespace orvane::records
