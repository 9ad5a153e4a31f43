#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

// For drills: how late the main thread runs a timer due every 20 ms, which is how long anything
// on it (an event, a call, a file) kept it busy. Appends "<epoch ms>\t<longest lateness in ms>"
// once a second to a file. Opt-in, through KIVU_STALL_LOG; the application never runs it otherwise.
class StallLog : public QObject {
    Q_OBJECT

public:
    StallLog(const QString& path, QObject* parent = nullptr);

    static StallLog* fromEnvironment(QObject* parent);

private:
    void tick();

    QFile m_file;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_expected = 0;
    double m_longest = 0;
    qint64 m_reported = 0;
};
