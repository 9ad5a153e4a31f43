#include "LastTapView.h"

#include "RelativeAge.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/Theme.h"
#include "ui/controls/WrappingLabel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

LastTapView::LastTapView(QWidget* parent)
    : QWidget(parent)
    , m_mark(new SymbolView(this))
    , m_title(new QLabel(QStringLiteral("Last tap"), this))
    , m_age(new QLabel(this))
    , m_message(new WrappingLabel(this))
    , m_timer(new QTimer(this))
    , m_clock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {
    m_mark->setObjectName(QStringLiteral("lastTapMark"));
    m_title->setObjectName(QStringLiteral("lastTapTitle"));
    m_title->setFont(Theme::font(TextStyle::headline));
    m_age->setObjectName(QStringLiteral("lastTapAge"));
    m_age->setFont(Theme::font(TextStyle::callout));
    m_age->setTextFormat(Qt::PlainText);
    m_age->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed size keeps the age's changes to itself: the layout around it is not asked again.
    m_age->setFixedSize(ageWidthFor(QString()), m_age->fontMetrics().height());
    makeSecondary(m_age);
    m_message->setObjectName(QStringLiteral("lastTapMessage"));
    m_message->setFont(Theme::font(TextStyle::callout));
    m_message->setSelectable(true);
    makeSecondary(m_message);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(Theme::scaled(8));
    heading->addWidget(m_title, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_age, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(Theme::scaled(4));
    texts->addLayout(heading);
    texts->addWidget(m_message);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::scaled(14));
    layout->addWidget(m_mark, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);

    // The age is left out of the name: it changes every second and is read from its own label.
    Accessible::setRole(this, QAccessible::Grouping);

    m_timer->setObjectName(QStringLiteral("ageTimer"));
    // It wakes the program when the text changes and not otherwise: at the turn of each second
    // while seconds show, of each minute once it reads in hours.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LastTapView::tick);
}

void LastTapView::setScan(const LastScan& scan) {
    m_mark->setSymbol(scan.ok ? QStringLiteral("checkmark.circle.fill")
                              : QStringLiteral("xmark.circle.fill"));
    m_mark->setTone(scan.ok ? Tone::good : Tone::bad);
    m_message->setText(scan.message);
    Accessible::describe(this,
                         scan.ok ? QStringLiteral("Last tap succeeded") : QStringLiteral("Last tap failed"),
                         scan.message);
    m_at = scan.at;
    tick();
}

void LastTapView::setClock(WallClock clock) {
    m_clock = std::move(clock);
    tick();
}

void LastTapView::setTicking(bool ticking) {
    m_ticking = ticking;
    updateTimer();
}

int LastTapView::ageWidthFor(const QString& text) const {
    // Room for most ages from the start, so that the width seldom has to grow.
    static const QString typical = QStringLiteral("59 min, 59 sec ago");
    const QFontMetrics metrics = m_age->fontMetrics();
    return std::max(metrics.horizontalAdvance(typical), metrics.horizontalAdvance(text));
}

void LastTapView::tick() {
    const double age = m_clock() - m_at;
    const QString text = relativeAge(age) + QStringLiteral(" ago");
    if (text != m_age->text()) {
        // Wider only: an age that shrinks back leaves the width where it was. The width already
        // has room for the typical age, so only this text needs measuring, once a second.
        if (const int width = m_age->fontMetrics().horizontalAdvance(text); width > m_age->minimumWidth())
            m_age->setFixedWidth(width);
        m_age->setText(text);
    }
    m_nextChange = relativeAgeChangesIn(age);
    updateTimer();
}

void LastTapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tick();
}

void LastTapView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void LastTapView::updateTimer() {
    // Only a visible age needs to move; a hidden block or a still image costs nothing.
    if (!m_ticking || !isVisible() || !m_nextChange) {
        m_timer->stop();
        return;
    }
    // A timer never fires early, so the text has moved on when it does; a day at most, which
    // keeps a far-off change within the timer's range and a clock that was set back honest.
    constexpr double longestWait = 24 * 3600;
    m_timer->start(static_cast<int>(std::ceil(std::min(*m_nextChange, longestWait) * 1000.0)));
}
