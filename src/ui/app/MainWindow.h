#pragma once

#include <QMainWindow>

class BridgeModel;
class ContentView;

// The one main window: as big as its content, which the user cannot resize by dragging.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int contentWidth = 560;

    explicit MainWindow(BridgeModel* model, QWidget* parent = nullptr);

    [[nodiscard]] ContentView* content() const { return m_content; }

    // Opens the window, or brings it forward when it is already open.
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToContent();

    ContentView* m_content;
};
