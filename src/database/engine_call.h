// One engine call with its failure caught: every engine call of the windows
// is followed by a test of its error number, and a failure is shown as a
// fixed prefix, a carriage return and the engine's own text.
#pragma once

#include <QString>
#include <exception>
#include <new>
#include <optional>

#include "engine/error.h"
#include "engine/progress.h"

namespace orvane::platform {
class ProgressWindow;
}

namespace orvane::database {

// What a failed engine call reports: its error number (never 0) and text.
struct EngineFailure {
    int number = 0;
    QString text;
};

EngineFailure failureOf(const engine::Error& error);
// Anything else an engine call may throw still reaches the user as an
// engine failure, never as a crash.
EngineFailure failureOf(const std::exception& error);

// Runs `call`; nothing when it succeeded, its failure when it threw.
template <typename Call>
std::optional<EngineFailure> tryEngine(Call&& call)
{
    try {
        call();
        return std::nullopt;
    } catch (const engine::Error& e) {
        return failureOf(e);
    } catch (const std::exception& e) {
        return failureOf(e);
    }
}

// "<prefix>" CR "<engine text>" with the information icon and OK, titled
// "Orvane"; an empty prefix shows the engine's text alone.
void showEngineFailure(const QString& prefix, const EngineFailure& failure);

// The engine's progress reports (compact, repair), shown in `window`.
engine::ProgressCallback progressIn(platform::ProgressWindow& window);

} // namespace orvane::database
