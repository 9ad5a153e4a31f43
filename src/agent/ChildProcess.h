#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace Agent {

struct ChildOptions {
    // The child leads a process group of its own, so that everything it starts can be ended
    // together with it.
    bool ownProcessGroup = false;
};

// Sets `process` up to run `program`, a path in the file system's own bytes. A path that is
// not valid UTF-8 cannot make the round trip through QString, so such a child executes the
// exact bytes itself; every other one starts the ordinary way.
void prepareChild(QProcess& process, const QByteArray& program, const QStringList& arguments,
                  ChildOptions options = {});

// Ends a child started with ownProcessGroup together with everything it started. Harmless when
// the group is already gone.
void killProcessGroup(qint64 leader);

} // namespace Agent
