/*
 * Splits the text of a target into a numeric uid and an optional label, and refuses the whole text
 * if either part is malformed.
 */
#include "ServiceTarget.h"

#include <QStringList>

#include <limits>

std::optional<ServiceTarget> ServiceTarget::parse(const QString& text) {
    static const QString prefix = QStringLiteral("gui/");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QString rest = text.sliced(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString uidText = slash < 0 ? rest : rest.first(slash);
    // Ten digits hold the largest 32-bit uid, 4294967295, and cannot overflow the 64-bit
    // conversion below.
    if (uidText.isEmpty() || uidText.size() > 10)
        return std::nullopt;
    for (const QChar c : uidText) {
        // Checked by hand because toULongLong would also take a sign or surrounding spaces.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qulonglong uid = uidText.toULongLong();
    // Ten digits can still be too many: 9999999999 gets this far and is refused here.
    if (uid > std::numeric_limits<uid_t>::max())
        return std::nullopt;
    ServiceTarget target{static_cast<uid_t>(uid), std::nullopt};
    // A slash promises a label, so "gui/501" is a domain but "gui/501/" fails on its empty label.
    if (slash >= 0) {
        QString label = rest.sliced(slash + 1);
        if (!isValidLabel(label))
            return std::nullopt;
        target.label = std::move(label);
    }
    return target;
}

QString ServiceTarget::domain() const {
    return QStringLiteral("gui/") + QString::number(uid);
}

bool isValidLabel(const QString& label) {
    return !label.isEmpty() && !label.contains(QLatin1Char('/')) && !label.contains(QChar(0)) &&
           label != QLatin1String(".") && label != QLatin1String("..");
}
