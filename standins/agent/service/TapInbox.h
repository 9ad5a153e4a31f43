#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Badge taps without a reader: every file dropped into the service's "taps" folder is one tap of
// the badge whose UID the file holds. Files are taken in name order and removed once read. Names
// that start with a dot are left alone, so a writer can fill ".name" and rename it when done.
class TapInbox {
public:
    struct Tap {
        std::optional<QString> uid; // absent when the file held no readable UID
        QString fileName;
    };

    [[nodiscard]] QList<Tap> take();

    // True when the last take() left a file that was just created empty, to be looked at again.
    [[nodiscard]] bool hasWaiting() const { return m_waiting; }

private:
    bool m_waiting = false;
    QSet<QString> m_unremovable; // read once already; a file we can't remove must not tap forever
};
