// The program's UI service: Qt's dialogs (QMessageBox, QInputDialog, a
// non-native QFileDialog) and a modal loop for the program's own windows.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui_service.h"

class QFileDialog;
class QProgressDialog;

namespace orvane::platform {

class QtUi : public UiService {
public:
    // Dialogs are centred on `parent` (the main window) when set.
    void setParentWindow(QWidget* parent) { parent_ = parent; }

    int messageBox(const QString& text, int type, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    void showModal(QWidget* form) override;
    std::optional<QString> fileDialog(const FileDialogRequest& request) override;
    void setMousePointer(MousePointer pointer) override;
    MousePointer mousePointer() const override { return pointer_; }
    void showProgress(const QString& title, const QString& phase, double fraction) override;
    void endProgress() override;

    // The file dialog a request makes, not yet shown (tests inspect it).
    static QFileDialog* makeFileDialog(const FileDialogRequest& request, QWidget* parent);
    // "\r\n" and a lone "\r" become line breaks.
    static QString displayText(const QString& text);

private:
    QPointer<QWidget> parent_;
    QPointer<QProgressDialog> progress_;
    MousePointer pointer_ = MousePointer::Default;
};

} // namespace orvane::platform
