// The floor an idle window is measured against: a Qt program with no window that does what the
// application's tick cannot avoid. Every two seconds it starts the job probe asynchronously and
// reads the three files the application reads; nothing is shown.
//
//   bench_floor LAUNCHCTL SERVICE-TARGET SUPPORT-FOLDER

#include "BenchTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: bench_floor LAUNCHCTL SERVICE-TARGET SUPPORT-FOLDER\n", stderr);
        return 64;
    }
    const QString launchctl = arguments.at(1);
    const QString target = arguments.at(2);
    const QString support = arguments.at(3);

    QProcess probe;
    probe.setProgram(launchctl);
    probe.setArguments({QStringLiteral("print"), target});
    probe.setStandardInputFile(QProcess::nullDevice());
    qsizetype seen = 0; // keeps the reads from being optimised away
    QObject::connect(&probe, &QProcess::finished, &application,
                     [&probe, &seen] { seen += probe.readAllStandardOutput().size(); });

    QTimer tick;
    tick.setInterval(2000);
    QObject::connect(&tick, &QTimer::timeout, &application, [&] {
        if (probe.state() == QProcess::NotRunning)
            probe.start();
        for (const char* name : {"status.json", "credentials.json", "config.env"})
            seen += readWhole(support + QLatin1Char('/') + QLatin1String(name)).size();
    });
    tick.start();
    const int status = application.exec();
    return seen < 0 ? 1 : status;
}
