/*
 * Draws a tinted strip with an icon, a sentence and a button. The owner supplies the version
 * through setVersion, which fills in both the visible sentence and the accessible description, and
 * a click goes back out as relaunchRequested; nothing here restarts anything.
 */
#include "UpdateBanner.h"

#include "ui/controls/Accessible.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

UpdateBanner::UpdateBanner(QWidget* parent)
    : QWidget(parent)
    , m_text(new WrappingLabel(this))
    , m_relaunch(new PushButton(QStringLiteral("Relaunch"), this)) {
    auto* icon = new SymbolView(this);
    icon->setObjectName(QStringLiteral("updateIcon"));
    icon->setSymbol(QStringLiteral("arrow.down.circle.fill"));
    icon->setTone(Tone::info);
    icon->setIconSize(SymbolView::bodyIconSize, SymbolView::bodyIconSize);
    m_text->setObjectName(QStringLiteral("updateText"));
    m_relaunch->setObjectName(QStringLiteral("relaunchButton"));
    m_relaunch->setAccessibleDescription(
        QStringLiteral("Restarts Kivu RFID Bridge in the version now installed."));
    Accessible::setRole(this, QAccessible::Grouping);
    connect(m_relaunch, &QPushButton::clicked, this, &UpdateBanner::relaunchRequested);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::scaled(20), Theme::scaled(10), Theme::scaled(20), Theme::scaled(10));
    layout->setSpacing(Theme::scaled(8));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // A long version wraps rather than pushing the button out of the window.
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addWidget(m_relaunch, 0, Qt::AlignVCenter);
}

// The constructor leaves the sentence unset, so this belongs before the banner is shown. Version
// "2.1" reads "Kivu RFID Bridge was updated to 2.1." The accessible name is read back from the
// label to match it.
void UpdateBanner::setVersion(const QString& version) {
    m_text->setText(QStringLiteral("Kivu RFID Bridge was updated to ") + version + QLatin1Char('.'));
    Accessible::describe(this, m_text->text(), m_relaunch->accessibleDescription());
}

// At a tenth of full opacity the blue only tints what lies beneath. The colour is looked up on
// each paint, so a change of theme needs no more than a repaint.
void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = Theme::of(this).blue();
    fill.setAlphaF(0.1f);
    painter.fillRect(rect(), fill);
}
