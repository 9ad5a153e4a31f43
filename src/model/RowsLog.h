#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

class BridgeModel;

// For drills and benchmarks: appends one line to a file each time what the rows say changes,
// "<epoch ms>\t<headline>\t<bridge>\t<reader>\t<event>\t<account>". Opt-in, through
// KIVU_ROWS_LOG; the application never writes it otherwise.
class RowsLog : public QObject {
    Q_OBJECT

public:
    RowsLog(BridgeModel* model, const QString& path, QObject* parent = nullptr);

    // The log the environment asks for, or none.
    static RowsLog* fromEnvironment(BridgeModel* model, QObject* parent);

private:
    void record();

    BridgeModel* m_model;
    QFile m_file;
    QString m_last;
    QTimer m_pending;
};
