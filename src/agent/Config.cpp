#include "Config.h"

#include "Locations.h"
#include "SmallFile.h"
#include "TextRules.h"

namespace Agent {

namespace {

// The file is split at line feeds, except one that directly follows a carriage return: the agent's
// files have always been read that way, so a CR LF file stays a single line.
QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\n') || (i > 0 && text[i - 1] == QLatin1Char('\r')))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start));
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

} // namespace

Config parseConfig(const QByteArray& bytes) {
    Config config;
    const auto text = TextRules::decodeUtf8Strict(bytes);
    if (!text)
        return config;
    for (QStringView rawLine : splitLines(*text)) {
        const QStringView line = TextRules::trimHorizontal(rawLine);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QStringView key = TextRules::trimHorizontal(line.first(equals));
        QStringView value = line.sliced(equals + 1);
        if (value.size() >= 2 && value.front() == value.back() && isQuote(value.front()))
            value = value.sliced(1, value.size() - 2);
        if (!key.isEmpty())
            config.insert(key.toString(), value.toString());
    }
    return config;
}

Config readConfigFile(const QString& path) {
    const auto bytes = readSmallFile(path);
    return bytes ? parseConfig(*bytes) : Config{};
}

Config readConfig() {
    return readConfigFile(supportDirectory() + QStringLiteral("/config.env"));
}

} // namespace Agent
