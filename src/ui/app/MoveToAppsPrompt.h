#pragma once

#include <QString>

#include <functional>

class QWidget;

// Wires the move into Applications to real alerts, processes and the application's end.
namespace MoveToAppsPrompt {
// beforeHandover runs just before the installed copy is started.
void runIfNeeded(const QString& bundlePath, QWidget* window, std::function<void()> beforeHandover);
} // namespace MoveToAppsPrompt
