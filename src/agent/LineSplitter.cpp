/*
 * Joins the pieces of a byte stream into lines and parses each one when its line feed arrives; an
 * unfinished line waits in the buffer for the next feed().
 */
#include "LineSplitter.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace Agent {

JsonLineSplitter::JsonLineSplitter(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes) {}

QList<QJsonObject> JsonLineSplitter::feed(QByteArrayView bytes) {
    QList<QJsonObject> objects;
    while (!bytes.isEmpty()) {
        const qsizetype newline = bytes.indexOf('\n');
        if (newline < 0) {
            if (!m_discarding)
                m_buffer.append(bytes);
            // With a limit of 4, "abcde" is thrown away here, and a following "f\n{}\n" then drops
            // the f and yields one empty object.
            if (m_buffer.size() > m_maxLineBytes) {
                m_buffer.clear();
                m_discarding = true;
            }
            break;
        }
        const QByteArrayView rest = bytes.first(newline);
        bytes = bytes.sliced(newline + 1);
        if (m_discarding) {
            m_discarding = false;
            continue;
        }
        m_buffer.append(rest);
        // The last piece can still push a line over the limit; a line of exactly the limit passes.
        if (m_buffer.size() <= m_maxLineBytes) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(m_buffer, &error);
            if (error.error == QJsonParseError::NoError && document.isObject())
                objects.append(document.object());
        }
        m_buffer.clear();
    }
    return objects;
}

} // namespace Agent
