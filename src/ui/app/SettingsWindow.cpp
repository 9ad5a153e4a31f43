#include "SettingsWindow.h"

#include "ui/views/SettingsView.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(BridgeModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new SettingsView(model, this));
}

void SettingsWindow::open() {
    show();
    raise();
    activateWindow();
}
