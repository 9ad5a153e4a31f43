#pragma once

#include <QWidget>

class BridgeModel;
class FittingScrollArea;
class QVBoxLayout;
class SettingsView;

// The settings window. There is only ever one; opening it again brings it forward. It is as big
// as its sections, never taller than the screen (the sections scroll), opens centred on the
// main window, and closes with Escape or Ctrl+W.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(BridgeModel* model, QWidget* parent = nullptr);

    // Adds a section of the application's own below the agent's settings.
    void addSection(QWidget* section);

    // Opens the window centred on `over` when that is open (else on the screen), or brings it
    // forward when it is already open.
    void open(const QWidget* over = nullptr);

    [[nodiscard]] SettingsView* view() const { return m_view; }
    [[nodiscard]] FittingScrollArea* scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void adoptSections();
    void fit();

    QWidget* m_page;
    QVBoxLayout* m_sections;
    SettingsView* m_view;
    FittingScrollArea* m_scroll;
};
