#include "commands/Commands.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv) {
    // A reader of our output that goes away must not kill us halfway through writing a file.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return Commands::dispatch(QCoreApplication::arguments().mid(1));
}
