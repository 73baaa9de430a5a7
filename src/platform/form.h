// The base of the program's own windows (MDI children and dialogs): it loads
// itself into the forms collection, carries its tag, may refuse to close, and
// is discarded when closed.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QMdiSubWindow;
class QPushButton;

namespace orvane::platform {

class Form : public QWidget {
    Q_OBJECT
public:
    // A form is loaded (in the forms collection) from construction on.
    // `parent` and `flags` are QWidget's; a dialog passes the main window and
    // Qt::Dialog, an MDI child passes no parent and is put in the MDI area by
    // mdi().addChild().
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Form() override;

    QString tag() const;
    void setTag(const QString& tag);

    // Asks this window to close, through its MDI frame when it has one.
    // Returns true when it was unloaded (it is then deleted later).
    bool unload();
    // The MDI sub-window holding this form, or nullptr.
    QMdiSubWindow* mdiFrame() const;

signals:
    // Emitted once, when closing was accepted, before the form leaves the
    // collection.
    void unloading();

protected:
    // Return false to refuse closing (the user's or the program's request).
    virtual bool queryUnload() { return true; }
    // Runs when closing was accepted, while the form is still loaded.
    virtual void unloadForm() {}

    void closeEvent(QCloseEvent* event) override;

    // Enter and Escape for a form that serves as a dialog, as system
    // dialogs have them: Escape runs `cancel`; Enter clicks this form's push
    // button that has the focus, else `defaultButton`, when it is enabled.
    // False for any other key, which the caller passes on.
    bool dialogKey(QKeyEvent* event, QPushButton* defaultButton, const std::function<void()>& cancel);

private:
    bool unloaded_ = false;
};

} // namespace orvane::platform
