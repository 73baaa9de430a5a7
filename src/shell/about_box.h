// The about box: the program's name, maker and version in a small fixed
// window of its own beside the main window, shown non-modally.
#pragma once

#include "platform/form.h"

class QLabel;
class QPushButton;

namespace orvane::shell {

class AboutBox : public platform::Form {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    QPushButton* okayButton() const { return okayButton_; }
    QLabel* label(const QString& name) const;  // "LAB_1", "LAB_2", "Label1", "PIC_Icon"

    // Left edge (twips) that centres a box of `boxWidth` twips on a screen
    // of `screenWidth` twips.
    static int centredLeft(int screenWidth, int boxWidth) { return (screenWidth - boxWidth) / 2; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A click on the box anywhere outside its button closes it.
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOnScreen();
    QPushButton* okayButton_ = nullptr;
};

} // namespace orvane::shell
