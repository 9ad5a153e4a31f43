#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

// Runs a function once, after a top-level widget has painted its first frame: the next turn of
// the event loop after its window was first exposed, so that the painting comes first. For work
// that start-up can leave until the user sees the window. It goes with the widget, unrun, if the
// widget goes first.
class FirstFrame final : public QObject {
    Q_OBJECT

public:
    static void then(QWidget* window, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrame(QWidget* window, std::function<void()> work);
    void run();

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    std::function<void()> m_work;
};
