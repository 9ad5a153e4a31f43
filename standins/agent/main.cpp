#include "commands/Commands.h"
#include "files/Tunables.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <csignal>

namespace {

// For drills: which commands ran, and when.
void noteCommand(const QStringList& arguments) {
    const auto log = Tunables::commandLog();
    if (!log)
        return;
    QFile file(*log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                   arguments.join(QLatin1Char(' ')).toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away must not kill us halfway through writing a file.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    noteCommand(arguments);
    return Commands::dispatch(arguments);
}
