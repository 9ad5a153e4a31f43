#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <utility>

// What a job's property list asks for. Keys launchd knows but this runner does not use are
// ignored, as launchd ignores keys it does not know.
struct JobDefinition {
    // A property list larger than this is not read.
    static constexpr std::size_t largestFile = 1024 * 1024;

    QString label;
    QStringList programArguments; // never empty; element 0 is the program, looked up in PATH
    bool runAtLoad = false;
    bool keepAlive = false;
    QString standardOutPath;   // empty: the null device
    QString standardErrorPath; // empty: the null device
    QString workingDirectory;  // empty: the root folder
    QList<std::pair<QString, QString>> environmentVariables;

    // launchd starts a job that must be kept alive as soon as it is loaded, RunAtLoad or not.
    [[nodiscard]] bool startsAtLoad() const { return runAtLoad || keepAlive; }

    // From a property list in XML or binary form. On failure, error says what is wrong.
    [[nodiscard]] static std::optional<JobDefinition> parse(const QByteArray& data, QString* error);

    // Only the Label, for naming a loaded job by its property list.
    [[nodiscard]] static std::optional<QString> parseLabel(const QByteArray& data, QString* error);
};
