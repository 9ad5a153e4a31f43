/*
 * Starts the desktop's opener as a child process, or asks the file manager over D-Bus to select
 * files, and reports the outcome through a callback. In open, the process ending, its failure to
 * start and a timer compete, and the first of them decides the report. showInFolder falls back to
 * open, with the first file's folder, when there is no session bus or the call fails.
 */
#include "DesktopOpener.h"

#include "Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace DesktopOpener {

namespace {

// Runs `done` once, and only while `context` lives.
std::shared_ptr<Done> once(const QObject* context, Done done) {
    // Shared by pointer because the called flag lives inside the function object: handlers holding
    // copies would each have a flag of their own and could report twice.
    auto slot = std::make_shared<Done>();
    *slot = [guard = QPointer<const QObject>(context), done = std::move(done),
             called = false](bool opened) mutable {
        if (called)
            return;
        // Set before the call, so a report that arrives while done is running is ignored too.
        called = true;
        if (guard)
            done(opened);
    };
    return slot;
}

} // namespace

void open(const QString& target, const QObject* context, Done done) {
    const auto report = once(context, std::move(done));
    const Platform::Command opener = Platform::openerCommand(target);
    // Nobody owns the process: it is let go once it ends, and left to run should this program end first.
    auto* process = new QProcess;
    process->setProgram(opener.program);
    process->setArguments(opener.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto* patience = new QTimer(process);
    patience->setSingleShot(true);
    // An opener still running at 3000 ms is reported as opened; if it fails at 5000 ms, that
    // second report is swallowed. The process object stays until finished arrives.
    QObject::connect(patience, &QTimer::timeout, process, [report] { (*report)(true); });
    QObject::connect(process, &QProcess::finished, process,
                     [report, process](int code, QProcess::ExitStatus status) {
                         (*report)(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [report, process](QProcess::ProcessError error) {
                         // A process that never started emits no finished signal, so it is
                         // reported and deleted here. Other errors, such as a crash, are left to
                         // the finished handler.
                         if (error != QProcess::FailedToStart)
                             return;
                         (*report)(false);
                         process->deleteLater();
                     });
    process->start();
    // Still valid if start has already failed, since deleteLater keeps the process and its child
    // timer until control returns to the event loop.
    patience->start(openerPatienceMs);
}

void showInFolder(const QStringList& files, const QObject* context, Done done) {
    if (files.isEmpty()) {
        if (context)
            done(false);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString folder = QFileInfo(files.first()).absolutePath();
    if (!bus.isConnected()) {
        open(folder, context, std::move(done));
        return;
    }
    QStringList uris;
    for (const QString& file : files)
        uris << QUrl::fromLocalFile(file).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The call may take 2 * 3000 = 6000 ms; running out of time is an error like any other and
    // leads to the fallback. The watcher has no parent and deletes itself when finished.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, openerPatienceMs * 2));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending,
                     [pending, folder, guard = QPointer<const QObject>(context), done = std::move(done)] {
                         pending->deleteLater();
                         if (!guard)
                             return;
                         if (!pending->isError()) {
                             done(true);
                             return;
                         }
                         open(folder, guard, done);
                     });
}

} // namespace DesktopOpener
