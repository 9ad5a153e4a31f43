#include "FrameLog.h"

#include <QDateTime>
#include <QEvent>
#include <QWidget>
#include <QWindow>

FrameLog::FrameLog(QWidget* window, const QString& path)
    : QObject(window)
    , m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    // A repaint of any widget in the tree is one update request to the top-level widget; the
    // native window sees the exposures.
    window->installEventFilter(this);
    window->winId();
    if (QWindow* handle = window->windowHandle())
        handle->installEventFilter(this);
}

FrameLog* FrameLog::fromEnvironment(QWidget* window) {
    const QString path = qEnvironmentVariable("KIVU_FRAME_LOG");
    return path.isEmpty() ? nullptr : new FrameLog(window, path);
}

bool FrameLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
        m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    return QObject::eventFilter(watched, event);
}
