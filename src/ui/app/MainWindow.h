#pragma once

#include <QMainWindow>

class BridgeModel;
class ContentView;
class FittingScrollArea;

// The one main window: as big as its content, which the user cannot resize by dragging, and
// never taller than the screen it is on; content that would be scrolls. It opens where the user
// last left it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int contentWidth = 560;

    explicit MainWindow(BridgeModel* model, QWidget* parent = nullptr);

    [[nodiscard]] ContentView* content() const { return m_content; }
    [[nodiscard]] FittingScrollArea* scrollArea() const { return m_scroll; }

    // Opens the window, or brings it forward when it is already open.
    void open();

    // Keeps where the window is now for the next run; done whenever it closes and at quit.
    void rememberPlace();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void fitToContent();
    void keepOnScreen(int previousHeight);

    ContentView* m_content;
    FittingScrollArea* m_scroll;
    bool m_placed = false;
};
