#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

namespace Agent {

// Turns a byte stream into the JSON objects found on its complete lines. Lines that are not a
// JSON object (a parse error, a top-level array, an empty line) are dropped. A line longer than
// maxLineBytes is dropped as a whole, so a child that never ends a line cannot grow memory.
class JsonLineSplitter {
public:
    static constexpr qsizetype defaultMaxLineBytes = 1024 * 1024;

    explicit JsonLineSplitter(qsizetype maxLineBytes = defaultMaxLineBytes);

    [[nodiscard]] QList<QJsonObject> feed(QByteArrayView bytes);
    [[nodiscard]] qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_maxLineBytes;
    bool m_discarding = false; // inside an overlong line, until its line feed
};

} // namespace Agent
