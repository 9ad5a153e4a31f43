/*
 * Sends command output as UTF-8 to standard output or standard error, each line built whole with
 * its line feed before it is written and flushed.
 */
#include "JsonOutput.h"

#include <QJsonDocument>

#include <cstdio>

namespace Output {

namespace {

void write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void jsonLine(const QJsonObject& object) {
    // Compact JSON contains no line breaks of its own.
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void line(const QString& text) {
    write(stdout, text.toUtf8() + '\n');
}

void errorLine(const QString& text) {
    write(stderr, text.toUtf8() + '\n');
}

} // namespace Output
