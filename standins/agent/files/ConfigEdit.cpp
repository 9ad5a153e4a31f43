#include "ConfigEdit.h"

#include "agent/TextRules.h"

#include <QList>
#include <QStringDecoder>

namespace ConfigEdit {

namespace {

// One line of the file with its line feed, if it had one. A line feed right after a carriage
// return does not end a line: the reader keeps such a pair inside the line.
QList<QByteArray> splitKeepingBreaks(const QByteArray& file) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (file[i] != '\n' || (i > 0 && file[i - 1] == '\r'))
            continue;
        lines.append(file.mid(start, i + 1 - start));
        start = i + 1;
    }
    if (start < file.size())
        lines.append(file.mid(start));
    return lines;
}

// The reader decodes the file as a whole, which drops a byte order mark at its very start and
// keeps one anywhere else as part of the text. The editor sets the file's own mark aside and
// puts it back in front, so that every line it looks at is text the way the reader sees it.
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// The key of a line as the reader sees it; empty for comments and lines without "=".
QString keyOf(const QByteArray& line) {
    QByteArray content = line;
    if (content.endsWith('\n') && !content.endsWith("\r\n"))
        content.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(content);
    const QStringView trimmed = TextRules::trimHorizontal(text);
    if (trimmed.startsWith(QLatin1Char('#')))
        return {};
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    return TextRules::trimHorizontal(trimmed.first(equals)).toString();
}

bool endsWithRealLineBreak(const QByteArray& file) {
    return file.endsWith('\n') && !file.endsWith("\r\n");
}

// Where the last line starts: just after the last line feed that ends a line, or at 0.
qsizetype startOfLastLine(const QByteArray& file) {
    for (qsizetype i = file.size() - 1; i >= 0; --i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r'))
            return i + 1;
    }
    return 0;
}

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

} // namespace

bool isValidKey(const QString& key) {
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        const bool allowed = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

std::variant<Assignment, QString> parseAssignment(const QString& argument) {
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals < 0)
        return QStringLiteral("Expected KEY=VALUE, got \"%1\".").arg(argument);
    Assignment assignment{argument.first(equals), argument.sliced(equals + 1)};
    if (assignment.key.isEmpty())
        return QStringLiteral("The key before \"=\" is empty.");
    if (!isValidKey(assignment.key))
        return QStringLiteral("\"%1\" is not a valid key: use A-Z, 0-9 and _ only.").arg(assignment.key);
    if (assignment.value.contains(QLatin1Char('\n')) || assignment.value.contains(QLatin1Char('\r')))
        return QStringLiteral("The value of %1 must fit on one line.").arg(assignment.key);
    return assignment;
}

QString encodedValue(const QString& value) {
    const bool trailingSpace = !value.isEmpty() && TextRules::isHorizontalSpace(value.back());
    const bool looksQuoted = value.size() >= 2 && value.front() == value.back() && isQuote(value.front());
    if (trailingSpace || looksQuoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

QByteArray applied(const QByteArray& file, const Assignment& assignment) {
    const QByteArray newLine =
        (assignment.key + QLatin1Char('=') + encodedValue(assignment.value)).toUtf8() + '\n';
    const bool marked = file.startsWith(byteOrderMark);
    QByteArray result;
    bool written = assignment.value.isEmpty(); // an empty value only removes
    for (const QByteArray& line : splitKeepingBreaks(marked ? file.sliced(byteOrderMark.size()) : file)) {
        if (keyOf(line) != assignment.key) {
            result += line;
            continue;
        }
        if (!written) {
            result += newLine;
            written = true;
        }
    }
    if (!written) {
        if (result.endsWith('\r')) {
            // No line feed can close a last line that ends in a carriage return: the reader
            // would take it into that line and its value. The new line goes before it instead.
            result.insert(startOfLastLine(result), newLine);
        } else {
            if (!result.isEmpty() && !endsWithRealLineBreak(result))
                result += '\n';
            result += newLine;
        }
    }
    // A line that moved up to the start needs a mark in front too, or the reader takes its own.
    if (marked || result.startsWith(byteOrderMark))
        result.prepend(byteOrderMark);
    return result;
}

} // namespace ConfigEdit
