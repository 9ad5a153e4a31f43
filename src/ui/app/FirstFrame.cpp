#include "FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void FirstFrame::then(QWidget* window, std::function<void()> work) {
    new FirstFrame(window, std::move(work));
}

FirstFrame::FirstFrame(QWidget* window, std::function<void()> work)
    : QObject(window)
    , m_window(window)
    , m_work(std::move(work)) {
    // The native window exists once the widget is first shown; its exposure is the first frame,
    // which the widget paints while the event is handled.
    window->installEventFilter(this);
    if (QWindow* handle = window->windowHandle()) {
        m_handle = handle;
        handle->installEventFilter(this);
    }
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Show && !m_handle) {
        m_handle = m_window->windowHandle();
        if (m_handle)
            m_handle->installEventFilter(this);
    } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
        m_window->removeEventFilter(this);
        m_handle->removeEventFilter(this);
        QTimer::singleShot(0, this, &FirstFrame::run);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrame::run() {
    const std::function<void()> work = std::move(m_work);
    deleteLater();
    work();
}
