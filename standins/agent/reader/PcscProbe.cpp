/*
 * Opens a short-lived PC/SC context, asks it for the reader names and releases it, answering with
 * either the list or a readable error.
 */
#include "PcscProbe.h"

#include <QByteArray>

#include <winscard.h>

namespace PcscProbe {

namespace {
QString describe(LONG code) {
    return QStringLiteral("%1 (0x%2)")
        .arg(QString::fromLocal8Bit(pcsc_stringify_error(code)))
        .arg(static_cast<quint32>(code), 8, 16, QLatin1Char('0'));
}
} // namespace

std::variant<QStringList, QString> readers() {
    SCARDCONTEXT context = 0;
    LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS)
        return describe(result);
    // The call without a buffer only reports the size needed; the second one fills a buffer of
    // that size.
    DWORD size = 0;
    result = SCardListReaders(context, nullptr, nullptr, &size);
    QStringList names;
    if (result == SCARD_S_SUCCESS) {
        QByteArray buffer(static_cast<qsizetype>(size), '\0');
        result = SCardListReaders(context, nullptr, buffer.data(), &size);
        // Each name ends with a zero byte and the list with one more, so the split also yields
        // empty pieces.
        for (const QByteArray& name : buffer.split('\0')) {
            if (!name.isEmpty())
                names.append(QString::fromUtf8(name));
        }
    }
    SCardReleaseContext(context);
    // Having no readers is an answer, not a failure: it gives an empty list.
    if (result != SCARD_S_SUCCESS && result != SCARD_E_NO_READERS_AVAILABLE)
        return describe(result);
    return names;
}

} // namespace PcscProbe
