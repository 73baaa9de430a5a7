// The platform's own error numbers for pictures: what a picture box reports
// when a stored value or a file cannot be shown, beside the file dialog's
// cancel (32755, common_dialog.h). The texts are the platform's, shown to the
// user unchanged.
#pragma once

#include <QString>

namespace orvane::platform {

constexpr int kFileNotFound = 53;       // a picture file that does not exist or cannot be read
constexpr int kInvalidFileFormat = 321; // a picture whose format is known but whose data is damaged
constexpr int kInvalidPicture = 481;    // data that is no picture at all

inline QString pictureErrorText(int number)
{
    switch (number) {
    case kFileNotFound: return QStringLiteral("File not found");
    case kInvalidFileFormat: return QStringLiteral("Invalid file format");
    case kInvalidPicture: return QStringLiteral("Invalid picture");
    default: return QStringLiteral("Picture error %1").arg(number);
    }
}

} // namespace orvane::platform
