#pragma once

#include <QString>

class QWidget;

// Wires the move into Applications to real alerts, processes and the application's end.
namespace MoveToAppsPrompt {
void runIfNeeded(const QString& bundlePath, QWidget* window);
}
