/*
 * Turns a label into systemd unit names and their D-Bus object paths, vets labels and program
 * paths, and finds the user's unit directory. The functions keep no state between calls.
 * serviceUnit() and timerUnit() append their suffix unchecked, so a label has to pass
 * isUnitLabel() beforehand; unitObjectPath() takes the full name, suffix included.
 */
#include "SystemdNames.h"

#include "Locations.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace Agent::Systemd {

namespace {
constexpr qsizetype longestUnitName = 255;

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

bool isUnitLabel(const QString& label) {
    // sizeof counts the closing NUL, hence 9 - 1 = 8, which leaves a label at most 247 characters.
    const qsizetype suffix = qsizetype(sizeof ".service") - 1;
    if (label.isEmpty() || label.size() + suffix > longestUnitName || label.front() == QLatin1Char('.'))
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        // Must precede the narrowing cast below, which would turn U+0141 into 0x41, an 'A'.
        if (u >= 0x80)
            return false;
        if (!isAsciiAlphanumeric(static_cast<char>(u)) && u != u':' && u != u'_' && u != u'.' && u != u'-')
            return false;
    }
    return true;
}

QString serviceUnit(const QString& label) {
    return label + QStringLiteral(".service");
}

QString timerUnit(const QString& label) {
    return label + QStringLiteral(".timer");
}

// Escapes the underscore too, as _5f, so that different names cannot share a path: "a-b.service"
// ends as "a_2db_2eservice".
QString unitObjectPath(const QString& unitName) {
    QString path = QStringLiteral("/org/freedesktop/systemd1/unit/");
    for (const char byte : unitName.toUtf8()) {
        if (isAsciiAlphanumeric(byte))
            path += QLatin1Char(byte);
        else
            path += QStringLiteral("_%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
    }
    return path;
}

bool isUnitProgram(const QByteArray& nativePath) {
    // Invalid UTF-8 does not survive the round trip: its bytes come back as U+FFFD.
    if (!nativePath.startsWith('/') || QString::fromUtf8(nativePath).toUtf8() != nativePath)
        return false;
    for (const char byte : nativePath) {
        const auto u = static_cast<unsigned char>(byte);
        if (u < 0x20 || u == 0x7f || byte == '"' || byte == '\'' || byte == '\\')
            return false;
    }
    return true;
}

// systemd expands % sequences in unit files; doubled, "50%" becomes "50%%" and is read back as
// "50%".
QString escapeSpecifiers(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString unitDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls through to ~/.config.
    if (configHome && configHome[0] == '/')
        return QDir::cleanPath(QFile::decodeName(configHome)) + QStringLiteral("/systemd/user");
    return homeDirectory() + QStringLiteral("/.config/systemd/user");
}

} // namespace Agent::Systemd
