#pragma once

#include <QFile>
#include <QObject>

class QWidget;

// For benchmarks: appends "<epoch ms>" to a file each time the window is asked to draw a frame.
// Opt-in, through KIVU_FRAME_LOG; the application never writes it otherwise.
class FrameLog : public QObject {
    Q_OBJECT

public:
    FrameLog(QWidget* window, const QString& path);

    static FrameLog* fromEnvironment(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFile m_file;
};
