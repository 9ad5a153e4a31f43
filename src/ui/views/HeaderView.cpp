#include "HeaderView.h"

#include "ui/controls/Badge.h"
#include "ui/controls/Logo.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

HeaderView::HeaderView(QWidget* parent)
    : QWidget(parent)
    , m_logo(new Logo(this))
    , m_name(new QLabel(QStringLiteral("Kivu RFID Bridge"), this))
    , m_subtitle(new WrappingLabel(this))
    , m_verdict(new Badge(this)) {
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setFixedSize(Theme::scaled(64), Theme::scaled(64));
    m_name->setObjectName(QStringLiteral("productName"));
    m_name->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    makeSecondary(m_subtitle);
    m_verdict->setObjectName(QStringLiteral("overallBadge"));
    // A change of verdict is announced: the badge's name is the verdict.
    m_verdict->setAccessibleDescription(QStringLiteral("Overall status of Kivu RFID Bridge."));

    // The two lines sit together, centred against the logo, rather than spread over its height.
    auto* nameBlock = new QWidget(this);
    auto* names = new QVBoxLayout(nameBlock);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(Theme::scaled(4));
    names->addWidget(m_name);
    names->addWidget(m_subtitle);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::scaled(24), Theme::scaled(22), Theme::scaled(24), Theme::scaled(16));
    layout->setSpacing(Theme::scaled(16));
    layout->addWidget(m_logo, 0, Qt::AlignVCenter);
    // The names take what the verdict leaves; a long e-mail wraps rather than pushing it out.
    layout->addWidget(nameBlock, 1, Qt::AlignVCenter);
    layout->addWidget(m_verdict, 0, Qt::AlignVCenter);
}

void HeaderView::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void HeaderView::setVerdict(const Row& overall) {
    m_verdict->setRow(overall);
}
