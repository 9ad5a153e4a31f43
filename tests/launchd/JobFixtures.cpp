/*
 * Turns QVariant trees into property lists and writes them, or shell scripts, to disk, then runs a
 * program and collects its result. The binary form is converted from the XML one, so both carry
 * the same content. Failures to write or run come back as values for the test to check, while a
 * value type without a mapping ends the test process.
 */
#include "JobFixtures.h"

#include <QProcess>

#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <plist/plist.h>

namespace JobFixtures {

namespace {

// Recurses through lists and maps: {"Label": "a", "RunAtLoad": true} becomes
// <dict><key>Label</key><string>a</string><key>RunAtLoad</key><true/></dict>. Map entries come out
// in key order, because QVariantMap is sorted.
QByteArray xmlValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "<true/>" : "<false/>";
    case QMetaType::Int:
        return "<integer>" + QByteArray::number(value.toInt()) + "</integer>";
    case QMetaType::QString:
        return "<string>" + value.toString().toHtmlEscaped().toUtf8() + "</string>";
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QByteArray items;
        for (const QVariant& item : value.toList())
            items += xmlValue(item);
        return "<array>" + items + "</array>";
    }
    case QMetaType::QVariantMap: {
        QByteArray entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            entries += "<key>" + it.key().toHtmlEscaped().toUtf8() + "</key>" + xmlValue(it.value());
        return "<dict>" + entries + "</dict>";
    }
    default:
        qFatal("no property-list form for %s", value.typeName());
    }
}

} // namespace

QByteArray xmlPlist(const QVariant& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           xmlValue(value) + "</plist>\n";
}

QByteArray binaryPlist(const QVariant& value) {
    const QByteArray xml = xmlPlist(value);
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Deep copy, so the library's buffer can be freed before returning.
    const QByteArray binary(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // 0644 whatever the umask: the runner refuses files that its user's group may change.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// The second permission call turns writeFile's 0644 into 0700. The body follows the interpreter
// line as is and brings its own newlines.
bool writeScript(const QString& path, const QByteArray& body) {
    return writeFile(path, "#!/bin/sh\n" + body) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int patienceMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Also false when the program could not be started, which then gives the same -1 and empty
    // texts as a timeout.
    if (!process.waitForFinished(patienceMs)) {
        process.kill();
        // Collects the killed child, so a hung command can take up to twice patienceMs.
        process.waitForFinished(patienceMs);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace JobFixtures
