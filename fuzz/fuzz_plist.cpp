// Property lists, XML or binary: the application's look-ups (the program of the agent's job,
// the version in a bundle's Info.plist), the job runner's reading of a whole job definition with
// the summary that print shows, and the agent's reading of an offered or installed version.
// Where the application and the job runner read the same thing, they must agree.
#include "JobDefinition.h"
#include "JobSummary.h"
#include "ServiceTarget.h"
#include "agent/PropertyList.h"
#include "files/BundleInfo.h"
#include "service/VersionNumber.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString infoPlist;

// Installing an update rewrites the bundle's Info.plist with the new version: what is read back
// afterwards is that version, and every other key is as it was.
void updateVersion(const QByteArray& bytes) {
    QFile file(infoPlist);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort(); // the fuzzer's own folder must be writable
    file.close();
    const auto label = PropertyList::stringForKey(bytes, "Label");
    const bool hadBuild = PropertyList::stringForKey(bytes, "CFBundleVersion").has_value();
    QString error;
    if (!BundleInfo::setVersion(infoPlist, QStringLiteral("1.3.0"), &error)) {
        if (error.isEmpty())
            __builtin_trap();
        return;
    }
    QFile written(infoPlist);
    if (!written.open(QIODevice::ReadOnly))
        __builtin_trap();
    const QByteArray after = written.readAll();
    if (BundleInfo::shortVersion(infoPlist) != QStringLiteral("1.3.0") ||
        PropertyList::stringForKey(after, "Label") != label)
        __builtin_trap();
    if (hadBuild && PropertyList::stringForKey(after, "CFBundleVersion") != QStringLiteral("1.3.0"))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString folder =
        QDir::tempPath() + QStringLiteral("/kivu-fuzz-bundle-") + QString::number(getpid());
    if (!QDir().mkpath(folder))
        std::abort();
    infoPlist = folder + QStringLiteral("/Info.plist");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto program = PropertyList::firstStringOfArray(bytes, "ProgramArguments");
    if (const auto version = PropertyList::stringForKey(bytes, "CFBundleShortVersionString")) {
        (void)VersionNumber::parse(*version);
        updateVersion(bytes);
    }
    (void)PropertyList::stringForKey(bytes, "Label");

    QString labelError;
    const auto label = JobDefinition::parseLabel(bytes, &labelError);
    if (label && !isValidLabel(*label))
        __builtin_trap();

    QString error;
    const auto job = JobDefinition::parse(bytes, &error);
    if (!job) {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    if (!error.isEmpty() || job->programArguments.isEmpty() || job->programArguments.first().isEmpty())
        __builtin_trap();
    // A job names itself the same way whether it is read whole or for its label only.
    if (label != job->label)
        __builtin_trap();
    // The application finds the same program as the job runner starts. It takes a string with a
    // NUL for no program at all, where the runner would fail to start it.
    if (!job->programArguments.first().contains(QChar(0)) && program != job->programArguments.first())
        __builtin_trap();
    const QByteArray summary = JobSummary::render(*job);
    // Every line is one of ours: quoted values never start a line of their own.
    if (!summary.endsWith('\n'))
        __builtin_trap();
    for (const QByteArray& line : summary.chopped(1).split('\n')) {
        if (!line.startsWith('\t'))
            __builtin_trap();
    }
    return 0;
}
