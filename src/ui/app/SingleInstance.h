#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running copy per user and label. A second start asks the first to bring its window back
// (what clicking the Dock icon does on a Mac) and then ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Answer {
        reopened, // a running copy took the request
        busy,     // a copy holds the place but did not answer in time: it is still the one
        nobody,   // no copy runs: this one takes the place
    };

    // `name` is a socket path, or a plain name Qt places in the temporary folder.
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // A socket in this user's own runtime folder, named for the agent label.
    [[nodiscard]] static QString defaultName();

    [[nodiscard]] Answer askRunningInstanceToReopen(int timeoutMs = 5000);
    // Starts answering requests from later copies. False when the place cannot be taken.
    bool listen();
    // Gives the place up, for a copy that is about to hand over to another.
    void close();

Q_SIGNALS:
    void reopenRequested();

private:
    QString m_name;
    QLocalServer m_server;
};
