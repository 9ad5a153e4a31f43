#pragma once

#include <QWidget>

class BridgeModel;
class SettingsView;

// The settings window. There is only ever one; opening it again brings it forward.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(BridgeModel* model, QWidget* parent = nullptr);
    void open();

private:
    SettingsView* m_view;
};
