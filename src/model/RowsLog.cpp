/*
 * Appends a timestamped line when the five badges, joined by tabs, differ from the last line
 * written. The model's signal only starts a timer; record() runs when that fires, so a burst of
 * signals ends in one comparison.
 */
#include "RowsLog.h"

#include "BridgeModel.h"

#include <QDateTime>

RowsLog::RowsLog(BridgeModel* model, const QString& path, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_file(path) {
    // If the file can't be opened, nothing gets connected and the object stays idle.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    // A refresh publishes field by field; what the window shows is the state after all of them.
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &RowsLog::record);
    connect(model, &BridgeModel::changed, &m_pending, qOverload<>(&QTimer::start));
}

RowsLog* RowsLog::fromEnvironment(BridgeModel* model, QObject* parent) {
    const QString path = qEnvironmentVariable("KIVU_ROWS_LOG");
    return path.isEmpty() ? nullptr : new RowsLog(model, path, parent);
}

void RowsLog::record() {
    const QString rows =
        QStringList{m_model->overall().badge, m_model->bridgeRow().badge, m_model->readerRow().badge,
                    m_model->eventRow().badge, m_model->accountRow().badge}
            .join(QLatin1Char('\t'));
    // Five joined badges hold at least four tabs, so the first record never equals the empty
    // m_last.
    if (rows == m_last)
        return;
    m_last = rows;
    m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\t' + rows.toUtf8() + '\n');
}
