#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace Agent {

struct ChildOptions {
    // The child leads a session (and so a process group) of its own, so that everything it
    // starts can be found and ended together with it.
    bool ownSession = false;
};

// Sets `process` up to run `program`, a path in the file system's own bytes. A path that is
// not valid UTF-8 cannot make the round trip through QString, so such a child executes the
// exact bytes itself; every other one starts the ordinary way.
void prepareChild(QProcess& process, const QByteArray& program, const QStringList& arguments,
                  ChildOptions options = {});

// Ends the process group of a child started with ownSession: the quick way, once the child
// has exited. Harmless when the group is already gone.
void killProcessGroup(qint64 leader);

// Ends a child started with ownSession and everything it started that can still be traced to
// it: its group, its session, and its descendants, even those that moved to a session of their
// own while their parent lives. Reads /proc, so it is kept for the rare child given up on.
void killProcessTree(qint64 leader);

} // namespace Agent
