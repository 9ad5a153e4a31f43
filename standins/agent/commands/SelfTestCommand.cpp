/*
 * Checks what the agent depends on and prints one line for each result. Every check returns a
 * Check, whose detail is printed on success and on failure alike. The list in selfTest() is built
 * before its loop starts, so all three checks have run, in the order written, before the first
 * line appears, and a failed one doesn't hold back the others.
 */
#include "Commands.h"

#include "JsonOutput.h"
#include "files/PrivateFiles.h"
#include "files/SupportFiles.h"
#include "jobs/Backends.h"
#include "reader/PcscProbe.h"

#include <QTemporaryFile>

namespace Commands {

namespace {

struct Check {
    bool passed;
    QString detail;
};

Check supportFolderWritable() {
    const QString folder = SupportFiles::directory();
    if (const auto refused = SupportFiles::refusal())
        return {false, *refused};
    // A folder that doesn't exist yet is created, so the test can pass before the agent has first
    // run.
    if (!PrivateFiles::makeFolder(folder))
        return {false, QStringLiteral("can't create the support folder %1").arg(folder)};
    // The X's are replaced to make a unique name, so no existing file is touched, and the probe is
    // removed when it goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.selftest-XXXXXX"));
    // QFile buffers what it is given; without the flush, an error in passing the bytes to the
    // system could go unnoticed.
    if (!probe.open() || probe.write("ok") != 2 || !probe.flush())
        return {false, QStringLiteral("can't write in the support folder %1").arg(folder)};
    return {true, QStringLiteral("the support folder %1 is writable").arg(folder)};
}

Check smartCardService() {
    const auto answer = PcscProbe::readers();
    if (const auto* error = std::get_if<QString>(&answer))
        return {false, QStringLiteral("the smart-card service (pcscd) can't be reached: %1").arg(*error)};
    const auto& readers = std::get<QStringList>(answer);
    // Having no reader connected still passes: the check is about the service answering.
    if (readers.isEmpty())
        return {true, QStringLiteral("the smart-card service answers; no reader is connected")};
    return {true, QStringLiteral("the smart-card service answers; readers: %1")
                      .arg(readers.join(QStringLiteral(", ")))};
}

// The service manager that runs the job, as ensure would choose it.
Check jobRunner() {
    const Jobs::Backend::Check check = Jobs::make(Jobs::chosenKind())->check();
    return {check.passed, check.detail};
}

} // namespace

int selfTest(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        Output::errorLine(QStringLiteral("selftest takes no arguments."));
        return exitBadArgument;
    }
    bool allPassed = true;
    for (const Check& check : {supportFolderWritable(), smartCardService(), jobRunner()}) {
        Output::line((check.passed ? QStringLiteral("ok    ") : QStringLiteral("FAIL  ")) + check.detail);
        // One failure is enough and is never undone: passed, failed, passed ends as false and
        // returns exitFailure.
        allPassed = allPassed && check.passed;
    }
    return allPassed ? exitOk : exitFailure;
}

} // namespace Commands
