#pragma once

#include <functional>

namespace kestrune::web::testing
{
// Runs the message loop until the condition holds or the time is up; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 20000);
void pumpFor (int milliseconds);
} // namespace kestrune::web::testing
