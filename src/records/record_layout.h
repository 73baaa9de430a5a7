// The record window's fixed layout and its sizing rules, in twips: the
// designed places of the controls, one row of 350 per field, the value
// control's kind and width by field type code.
#pragma once

#include "platform/twips.h"

namespace orvane::records::layout {

using platform::TwipsRect;

constexpr int kDesignedWidth = 8475;
constexpr int kDesignedHeight = 3960;
constexpr int kRowHeight = 350;
constexpr int kVisibleRows = 10;

constexpr TwipsRect kTopPic{0, 0, 8475, 330};
constexpr TwipsRect kAddBtn{0, 0, 1215, 260};
constexpr TwipsRect kUpdateBtn{1200, 0, 1095, 260};
constexpr TwipsRect kDeleteBtn{2280, 0, 1215, 260};
constexpr TwipsRect kFindBtn{3480, 0, 1215, 260};
constexpr TwipsRect kRefreshBtn{4680, 0, 1215, 260};
constexpr TwipsRect kFieldHeader{0, 330, 8475, 300};
constexpr TwipsRect kFieldHdrLabel{120, 30, 1212, 252};
constexpr TwipsRect kFieldValueLabel{1680, 30, 2652, 252};
constexpr TwipsRect kFields{0, 630, 7605, 1065};
constexpr TwipsRect kFieldName{105, 0, 1515, 225};
constexpr TwipsRect kFieldData{1679, 0, 3255, 285};
constexpr TwipsRect kFieldCheck{1679, 735, 3270, 330};
constexpr TwipsRect kFieldPicture{1679, 315, 3270, 282};
constexpr TwipsRect kScrollBar{7665, 630, 255, 2085};
constexpr TwipsRect kStatBox{0, 3690, 8475, 270};
constexpr TwipsRect kData1{0, 0, 5475, 270};

// The strips above and below the rows: button bar, column header and status
// strip. The window's outer height less this and its frame holds the rows.
constexpr int kStripsHeight = kTopPic.height + kFieldHeader.height + kStatBox.height;  // 900
// Window height for FieldCount rows before the resize snaps it, and the
// height of a window with more than ten fields.
constexpr int kHeightBeyondRows = 1500;
constexpr int kScrollingHeight = 5000;
// Extra width for the scroll bar beyond ten fields, and the margins of the
// field area and the header strip against the window's width.
constexpr int kScrollBarRoom = 260;
constexpr int kScrollBarFromRight = 360;
constexpr int kWidthMargin = 20;
constexpr int kScrollSmallChange = kRowHeight;
constexpr int kScrollLargeChange = kVisibleRows * kRowHeight;
// A picture box at this height or less grows to its picture on a click.
constexpr int kPictureSmallHeight = 280;

enum class ValueControl { TextBox, CheckBox, PictureBox };

// Boolean fields get a check box, Binary fields a picture box, every other
// code (reserved and unknown codes included) a text box.
ValueControl valueControlFor(int typeCode);

// FieldControlWidth: the value control's width for a field type code.
int fieldControlWidth(int typeCode);

// Integer division truncating toward zero and a remainder with the sign of
// the dividend, as the sizing rules are stated.
constexpr int truncDiv(int a, int b) { return a / b; }
constexpr int truncMod(int a, int b) { return a % b; }

// The height the resize layout gives a window of outer height `h`, where
// `chrome` is everything but the rows (strips plus the window frame).
int snappedHeight(int h, int chrome);

// The field area's top for a scroll bar value: whole rows from the origin,
// rounded toward it.
int scrolledTop(int value, int origin);

} // namespace orvane::records::layout
