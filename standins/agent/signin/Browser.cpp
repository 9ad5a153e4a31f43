#include "Browser.h"

#include <QProcess>

namespace Browser {

bool open(const QString& url) {
    QProcess opener;
#ifdef Q_OS_MACOS
    opener.setProgram(QStringLiteral("/usr/bin/open"));
#else
    opener.setProgram(QStringLiteral("xdg-open"));
#endif
    opener.setArguments({url});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    return opener.startDetached();
}

} // namespace Browser
