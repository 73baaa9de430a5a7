// The collection of loaded windows, in load order, each with its tag. It holds
// the main window, MDI children, dialogs and hidden loaded windows alike; the
// close procedures of the database handling walk it by position.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace orvane::platform {

class FormCollection : public QObject {
    Q_OBJECT
public:
    int count() const { return static_cast<int>(entries_.size()); }
    // The window at a position (0 = loaded first); nullptr out of range.
    QWidget* at(int position) const;
    QString tagAt(int position) const;
    int indexOf(const QWidget* window) const;  // -1 when not loaded
    bool contains(const QWidget* window) const { return indexOf(window) >= 0; }
    std::vector<QWidget*> windows() const;

    // Records a window as loaded (at the end); loading it again keeps its
    // place. The entry goes when the window unloads or is destroyed.
    void load(QWidget* window, const QString& tag = {});
    void setTag(QWidget* window, const QString& tag);
    QString tag(const QWidget* window) const;
    // Removes a window that has been closed (Form does this itself).
    void unloaded(QWidget* window);

    // Asks a window to close through its frame (the MDI sub-window for a
    // child); the window may refuse. Returns true when it was unloaded.
    bool requestClose(QWidget* window);
    bool requestClose(int position) { return requestClose(at(position)); }

    // Forgets every entry without closing anything (tests start clean).
    void clear() { entries_.clear(); }

signals:
    void changed();

private:
    struct Entry {
        QPointer<QWidget> window;
        QString tag;
    };
    void prune();
    std::vector<Entry> entries_;
};

// The program's one collection.
FormCollection& forms();

} // namespace orvane::platform
