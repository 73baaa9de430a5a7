// Turning engine failures into what the windows show.
#include "database/engine_call.h"

#include "platform/ui_service.h"

namespace orvane::database {

EngineFailure failureOf(const engine::Error& error)
{
    return {error.number(), QString::fromStdString(error.text())};
}

EngineFailure failureOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return {static_cast<int>(engine::ErrorCode::Internal),
                QStringLiteral("There is not enough memory to finish the operation.")};
    return {static_cast<int>(engine::ErrorCode::Internal),
            QStringLiteral("The database engine failed: %1").arg(QString::fromLocal8Bit(error.what()))};
}

void showEngineFailure(const QString& prefix, const EngineFailure& failure)
{
    const QString text = prefix.isEmpty() ? failure.text : prefix + QLatin1Char('\r') + failure.text;
    platform::ui().messageBox(text, platform::MsgType::Information);
}

engine::ProgressCallback progressIn(platform::ProgressWindow& window)
{
    return [&window](std::string_view phase, double fraction) {
        window.report(QString::fromUtf8(phase.data(), qsizetype(phase.size())), fraction);
    };
}

} // namespace orvane::database
