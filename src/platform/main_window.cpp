// The main window's parts, as the main window registers them.
#include "platform/main_window.h"

namespace orvane::platform {
namespace {
MainWindowParts registered;
} // namespace

const MainWindowParts& mainWindow() { return registered; }

void setMainWindow(const MainWindowParts& parts) { registered = parts; }

} // namespace orvane::platform
