// The program's one UI service, Qt's until another is installed.
#include "platform/ui_service.h"

#include "platform/qt_ui.h"

namespace orvane::platform {

namespace {
std::unique_ptr<UiService>& current()
{
    static std::unique_ptr<UiService> service;
    return service;
}
} // namespace

UiService& ui()
{
    if (!current()) current() = std::make_unique<QtUi>();
    return *current();
}

std::unique_ptr<UiService> setUi(std::unique_ptr<UiService> service)
{
    std::unique_ptr<UiService> previous = std::move(current());
    current() = std::move(service);
    return previous;
}

} // namespace orvane::platform
