/*
 * Starts the platform's opener as a separate process and reports once whether it worked. Three
 * events compete to report: the opener ending, the opener failing to start, and a timer running
 * out. They share one guarded callback, so the first wins and later ones only clean up. All of
 * them need a running event loop.
 */
#include "Browser.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace Browser {

void open(const QString& url, const QObject* context, std::function<void(bool opened)> done) {
    // Shared rather than copied, because each copy would carry its own called flag and could
    // report again. Once context is gone, nothing is reported.
    auto report = std::make_shared<std::function<void(bool)>>([guard = QPointer<const QObject>(context),
                                                               done = std::move(done),
                                                               called = false](bool opened) mutable {
        if (called || !guard)
            return;
        called = true;
        done(opened);
    });
    // Owned by nobody: it goes once it ends, and a browser it is still starting when this
    // process ends is left alone.
    auto* opener = new QProcess;
#ifdef Q_OS_MACOS
    opener->setProgram(QStringLiteral("/usr/bin/open"));
#else
    opener->setProgram(QStringLiteral("xdg-open"));
#endif
    opener->setArguments({url});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // A child of the opener, so it cannot fire after the opener is deleted.
    auto* patience = new QTimer(opener);
    patience->setSingleShot(true);
    QObject::connect(patience, &QTimer::timeout, opener, [report] { (*report)(true); });
    QObject::connect(opener, &QProcess::finished, opener,
                     [report, opener](int code, QProcess::ExitStatus status) {
                         (*report)(status == QProcess::NormalExit && code == 0);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [report, opener](QProcess::ProcessError error) {
                         // Other errors, such as a crash, are followed by finished, which reports
                         // and deletes. A failed start has no finished, so both happen here.
                         if (error != QProcess::FailedToStart)
                             return;
                         (*report)(false);
                         opener->deleteLater();
                     });
    // A start that fails at once may report from inside this call; deleteLater keeps the timer
    // alive for the next line.
    opener->start();
    patience->start(patienceMs);
}

} // namespace Browser
