/*
 * Turns stored configuration text into switch states and back, and strips blanks from a typed
 * token.
 */
#include "SettingsRules.h"

bool SettingsRules::readsOn(const Agent::Config& config, const QString& key, bool defaultValue) {
    const auto it = config.constFind(key);
    if (it == config.cend())
        return defaultValue;
    // Lowered once so that "Off" and "FALSE" match the literals below.
    const QString value = it->toLower();
    if (value.isEmpty())
        return defaultValue;
    return value != QLatin1String("0") && value != QLatin1String("false") && value != QLatin1String("no") &&
           value != QLatin1String("off");
}

QString SettingsRules::written(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString SettingsRules::trimmedToken(const QString& typed) {
    const auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlank(typed.at(begin)))
        ++begin;
    // Stopping at begin keeps the length from going negative: two spaces give begin 2 and end 2,
    // hence an empty token.
    while (end > begin && isBlank(typed.at(end - 1)))
        --end;
    return typed.mid(begin, end - begin);
}
