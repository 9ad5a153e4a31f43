#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running copy per user and label. A second start asks the first to bring its window back
// (what clicking the Dock icon does on a Mac) and then ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // The server name for this user and agent label.
    [[nodiscard]] static QString defaultName();

    // True when another copy answered and took the request; this copy should then quit.
    [[nodiscard]] bool askRunningInstanceToReopen(int timeoutMs = 2000);
    // Starts answering requests from later copies. False when the name cannot be taken.
    bool listen();

Q_SIGNALS:
    void reopenRequested();

private:
    QString m_name;
    QLocalServer m_server;
};
