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
    m_view = new SettingsView(model, this);
    layout->addWidget(m_view);
}

void SettingsWindow::open() {
    // Sized for what it will show before it appears.
    m_view->catchUp();
    show();
    raise();
    activateWindow();
}
