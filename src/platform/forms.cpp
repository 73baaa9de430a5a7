// The forms collection: loaded windows in load order with their tags.
#include "platform/forms.h"

#include <algorithm>

#include "platform/twips.h"

namespace orvane::platform {

FormCollection& forms()
{
    static FormCollection collection;
    return collection;
}

void FormCollection::prune()
{
    std::erase_if(entries_, [](const Entry& e) { return e.window.isNull(); });
}

QWidget* FormCollection::at(int position) const
{
    if (position < 0 || position >= count()) return nullptr;
    return entries_[static_cast<std::size_t>(position)].window;
}

QString FormCollection::tagAt(int position) const
{
    if (position < 0 || position >= count()) return {};
    return entries_[static_cast<std::size_t>(position)].tag;
}

int FormCollection::indexOf(const QWidget* window) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].window == window) return static_cast<int>(i);
    return -1;
}

std::vector<QWidget*> FormCollection::windows() const
{
    std::vector<QWidget*> out;
    for (const Entry& e : entries_)
        if (e.window) out.push_back(e.window);
    return out;
}

void FormCollection::load(QWidget* window, const QString& tag)
{
    if (!window || contains(window)) return;
    entries_.push_back({window, tag});
    // A window deleted without closing (its parent went first) leaves too.
    connect(window, &QObject::destroyed, this, [this] {
        prune();
        emit changed();
    });
    emit changed();
}

void FormCollection::setTag(QWidget* window, const QString& tag)
{
    if (int i = indexOf(window); i >= 0) entries_[static_cast<std::size_t>(i)].tag = tag;
}

QString FormCollection::tag(const QWidget* window) const
{
    return tagAt(indexOf(window));
}

void FormCollection::unloaded(QWidget* window)
{
    if (int i = indexOf(window); i >= 0) {
        entries_.erase(entries_.begin() + i);
        emit changed();
    }
}

bool FormCollection::requestClose(QWidget* window)
{
    if (!window || !contains(window)) return false;
    QPointer<QWidget> guard(window);
    const bool closed = windowFrame(window)->close();
    // A window that is no Form (the main window) leaves when its close is
    // accepted; a Form has left by now on its own.
    if (closed && guard) unloaded(guard);
    return closed;
}

} // namespace orvane::platform
