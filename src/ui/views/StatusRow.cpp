/*
 * Lays out one status entry whose symbol and title are fixed at construction. Everything that
 * varies arrives through setRow, which hands one Row to the icon, badge and detail and to the
 * accessible description, so that what is seen and what is read aloud change together.
 */
#include "StatusRow.h"

#include "ui/controls/Accessible.h"
#include "ui/controls/Badge.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

StatusRow::StatusRow(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_icon(new SymbolView(this))
    , m_title(new QLabel(title, this))
    , m_badge(new Badge(this))
    , m_detail(new WrappingLabel(this)) {
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setSymbol(symbol);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(Theme::font(TextStyle::headline));
    // QLabel otherwise guesses the format and would render a title that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_badge->setObjectName(QStringLiteral("badge"));
    // The title "Reader" gives "Status of the reader."
    m_badge->setAccessibleDescription(QStringLiteral("Status of the ") + title.toLower() + QLatin1Char('.'));
    Accessible::setRole(this, QAccessible::Grouping);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setFont(Theme::font(TextStyle::callout));
    m_detail->setSelectable(true);
    makeSecondary(m_detail);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(Theme::scaled(8));
    heading->addWidget(m_title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(Theme::scaled(4));
    texts->addLayout(heading);
    texts->addWidget(m_detail);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, Theme::scaled(10), 0, Theme::scaled(10));
    layout->setSpacing(Theme::scaled(14));
    // Aligned to the top so that the symbol stays beside the title when the detail wraps onto more
    // lines; the texts take all the remaining width.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
}

// Replaces every varying part without comparing it to the last row, so an empty detail clears the
// old one.
void StatusRow::setRow(const Row& row) {
    m_icon->setTone(row.tone);
    m_badge->setRow(row);
    m_detail->setText(row.detail);
    // Read as one sentence: "Reader: Not connected. Plug the USB reader into this computer."
    Accessible::describe(this, m_title->text() + QStringLiteral(": ") + row.badge, row.detail);
}
