/*
 * Empties the drop folder in one pass, turning each file into a tap. The caller must come back
 * when a pass leaves a file waiting, since the file may get no further event.
 */
#include "TapInbox.h"

#include "bridge/Log.h"
#include "files/AtomicFile.h"
#include "files/SupportFiles.h"
#include "reader/CardUid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 largestTapFile = 256;
}

QList<TapInbox::Tap> TapInbox::take() {
    QList<Tap> taps;
    m_waiting = false;
    const QDir folder(SupportFiles::tapsDirectory());
    if (!folder.exists())
        return taps;
    // Hidden files are not asked for, which is what leaves out names starting with a dot.
    const QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (m_unremovable.contains(path))
            continue;
        // An empty file that was just created is most likely still being written: look again later.
        const QFileInfo info(path);
        // Whole seconds are compared: an empty file aged 1 second waits, one aged 2 is taken like
        // any other.
        if (info.size() == 0 && info.lastModified().secsTo(QDateTime::currentDateTime()) < 2) {
            m_waiting = true;
            continue;
        }
        const auto content = AtomicFile::read(path, largestTapFile);
        // Removed even when the read failed, so a bad file gives one tap without a UID rather than
        // one per pass.
        if (!QFile::remove(path)) {
            Log::error(
                QStringLiteral("Can't remove the dropped tap %1; it is ignored from now on.").arg(path));
            m_unremovable.insert(path);
        }
        const auto uid = content ? CardUid::normalised(QString::fromUtf8(*content).trimmed()) : std::nullopt;
        taps.append({uid, name});
    }
    return taps;
}
