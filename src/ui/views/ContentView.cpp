/*
 * Builds the main window's widgets once, then keeps them in step with the model by comparing
 * snapshots. A change signal goes through m_update to syncNow(), which has shownFromModel() gather
 * what is to be shown, calls applyShown() only if that differs from m_shown, and then brings the
 * sheet, the alert and the Return shortcuts up to date. The finished handlers of the sheet and the
 * alert clear m_sheet or m_alert and work out the shortcuts again. A view built to wait for the
 * first refresh reports a height of 0, with its layout off, until its first sync.
 */
#include "ContentView.h"

#include "CoalescedUpdate.h"
#include "ContentHeight.h"
#include "HeaderView.h"
#include "LastTapView.h"
#include "NoticeAlert.h"
#include "SignInActions.h"
#include "SignInSheet.h"
#include "StatusRow.h"
#include "UpdateBanner.h"
#include "model/BridgeModel.h"
#include "ui/controls/Divider.h"

#include <QEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Members are initialised in the header's order of declaration, so m_lastTapBlock must stay
// declared before m_lastTap, which takes it as its parent.
ContentView::ContentView(BridgeModel* model, QWidget* parent, FirstShown first)
    : QWidget(parent)
    , m_model(model)
    , m_banner(new UpdateBanner(this))
    , m_header(new HeaderView(this))
    , m_bridgeRow(
          new StatusRow(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Bridge"), this))
    , m_readerRow(new StatusRow(QStringLiteral("wave.3.right.circle"), QStringLiteral("Reader"), this))
    , m_eventRow(new StatusRow(QStringLiteral("calendar"), QStringLiteral("Event"), this))
    , m_accountRow(new StatusRow(QStringLiteral("person.crop.circle"), QStringLiteral("Account"), this))
    , m_lastTapBlock(new QWidget(this))
    , m_lastTap(new LastTapView(m_lastTapBlock))
    , m_actions(new SignInActions(this))
    , m_returnKey(new QShortcut(QKeySequence(Qt::Key_Return), this))
    , m_enterKey(new QShortcut(QKeySequence(Qt::Key_Enter), this))
    , m_update(new CoalescedUpdate([this] { syncNow(); }, this)) {
    setObjectName(QStringLiteral("contentView"));
    setFont(Theme::font(TextStyle::body));
    setAutoFillBackground(true);

    m_banner->setObjectName(QStringLiteral("updateBanner"));
    m_header->setObjectName(QStringLiteral("header"));
    m_bridgeRow->setObjectName(QStringLiteral("bridgeRow"));
    m_readerRow->setObjectName(QStringLiteral("readerRow"));
    m_eventRow->setObjectName(QStringLiteral("eventRow"));
    m_accountRow->setObjectName(QStringLiteral("accountRow"));
    m_lastTapBlock->setObjectName(QStringLiteral("lastTapBlock"));
    m_lastTap->setObjectName(QStringLiteral("lastTap"));
    m_actions->setObjectName(QStringLiteral("actions"));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(Theme::scaled(24), Theme::scaled(6), Theme::scaled(24), Theme::scaled(6));
    rows->setSpacing(0);
    rows->addWidget(m_bridgeRow);
    rows->addWidget(new Divider(this));
    rows->addWidget(m_readerRow);
    rows->addWidget(new Divider(this));
    rows->addWidget(m_eventRow);
    rows->addWidget(new Divider(this));
    rows->addWidget(m_accountRow);

    // The divider and the padding belong to the block, so hiding the block when there is no tap
    // takes them away too.
    auto* lastTapLayout = new QVBoxLayout(m_lastTapBlock);
    lastTapLayout->setContentsMargins(0, 0, 0, 0);
    lastTapLayout->setSpacing(0);
    lastTapLayout->addWidget(new Divider(m_lastTapBlock));
    auto* lastTapPadding = new QVBoxLayout;
    lastTapPadding->setContentsMargins(Theme::scaled(24), Theme::scaled(14), Theme::scaled(24),
                                       Theme::scaled(14));
    lastTapPadding->addWidget(m_lastTap);
    lastTapLayout->addLayout(lastTapPadding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_banner);
    layout->addWidget(m_header);
    layout->addWidget(new Divider(this));
    layout->addLayout(rows);
    layout->addWidget(m_lastTapBlock);
    layout->addWidget(new Divider(this));
    layout->addWidget(m_actions);

    connect(m_banner, &UpdateBanner::relaunchRequested, m_model, &BridgeModel::relaunch);
    connect(m_actions, &SignInActions::signInRequested, m_model, &BridgeModel::signIn);
    connect(m_actions, &SignInActions::signOutRequested, m_model, &BridgeModel::signOut);
    // Outside a dialog nothing makes a button the default one, so Return is routed here.
    for (QShortcut* key : {m_returnKey, m_enterKey}) {
        // The window context lets the keys work wherever the focus is in the window. Key_Return is
        // the main key and Key_Enter the keypad's.
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &ContentView::activateDefaultButton);
    }
    connect(m_model, &BridgeModel::changed, m_update, &CoalescedUpdate::request);

    applyAppearance();
    if (first == FirstShown::afterFirstRefresh && !m_model->hasRefreshed()) {
        m_waitingForFirstRefresh = true;
        // Nor is anything in it measured and placed in the meantime.
        layout->setEnabled(false);
        // Before anyone who shows the window on the same signal.
        connect(m_model, &BridgeModel::firstRefreshDone, this, &ContentView::syncNow,
                Qt::SingleShotConnection);
        // m_shown is still empty here, so the first syncNow() is sure to find a difference and
        // fill in everything.
        return;
    }
    syncNow();
}

ContentView::~ContentView() {
    // The presentations go down with the view; that is not the user dismissing them.
    if (m_sheet)
        m_sheet->disconnect(this);
    // Cut from every receiver, not just from this view: the alert also connects finished to its
    // own dismissed(), which would clear the model's notice.
    if (m_alert)
        m_alert->disconnect();
}

void ContentView::setAppearance(std::optional<Appearance> appearance) {
    m_forcedAppearance = appearance;
    applyAppearance();
}

Appearance ContentView::appearance() const {
    return Theme::appearanceOf(palette());
}

void ContentView::applyAppearance() {
    setPalette(Theme(m_forcedAppearance.value_or(Theme::systemAppearance())).palette());
}

// Answers the application's palette change only. setPalette() sends this widget a PaletteChange of
// its own, and reacting to that would set the palette again from inside the change.
void ContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange && !m_forcedAppearance)
        applyAppearance();
}

void ContentView::setClock(std::function<double()> clock) {
    m_lastTap->setClock(std::move(clock));
}

void ContentView::setLiveUpdates(bool live) {
    m_lastTap->setTicking(live);
}

// While the view waits, this comes to the full width by 0, because heightForWidth() answers 0.
QSize ContentView::sizeHint() const {
    const int width = scaledContentWidth();
    return {width, heightForWidth(width)};
}

QSize ContentView::minimumSizeHint() const {
    return m_waitingForFirstRefresh ? QSize(scaledContentWidth(), 0) : QWidget::minimumSizeHint();
}

int ContentView::heightForWidth(int width) const {
    return m_waitingForFirstRefresh ? 0 : QWidget::heightForWidth(width);
}

ContentView::Shown ContentView::shownFromModel() const {
    Shown shown;
    shown.updatedOnDisk = m_model->updatedOnDisk();

    const std::optional<Account>& account = m_model->account();
    const bool manualToken = m_model->manualToken();
    if (account && account->user_email)
        shown.subtitle = *account->user_email;
    else if (manualToken)
        shown.subtitle = QStringLiteral("Using an access token");
    else
        shown.subtitle = QStringLiteral("Not signed in");
    shown.verdict = m_model->overall();

    shown.bridge = m_model->bridgeRow();
    shown.reader = m_model->readerRow();
    shown.event = m_model->eventRow();
    shown.account = m_model->accountRow();

    if (const std::optional<BridgeStatus>& status = m_model->status(); status && status->last_scan)
        shown.lastTap = status->last_scan;

    // With a token and no account this is false, and so are canChange and canSignOut, unless the
    // model reports signedOut(). That report brings the signed-out layout even when an account is
    // present.
    shown.signedOutLayout = (!account && !manualToken) || m_model->signedOut();
    shown.canChange = !manualToken;
    shown.canSignOut = account.has_value();
    return shown;
}

void ContentView::applyShown(const Shown& shown) {
    if (shown.updatedOnDisk)
        m_banner->setVersion(*shown.updatedOnDisk);
    m_banner->setVisible(shown.updatedOnDisk.has_value());

    m_header->setSubtitle(shown.subtitle);
    m_header->setVerdict(shown.verdict);

    m_bridgeRow->setRow(shown.bridge);
    m_readerRow->setRow(shown.reader);
    m_eventRow->setRow(shown.event);
    m_accountRow->setRow(shown.account);

    if (shown.lastTap)
        m_lastTap->setScan(*shown.lastTap);
    m_lastTapBlock->setVisible(shown.lastTap.has_value());

    if (shown.signedOutLayout)
        m_actions->showSignedOut();
    else
        m_actions->showSignedIn(shown.canChange, shown.canSignOut);
    // Measured last, because the banner, the subtitle, the rows, the tap block and the actions set
    // above can each alter the height.
    const int width = scaledContentWidth();
    setFixedSize(width, freshHeightForWidth(this, width));
}

// Whichever call comes first ends the wait, be it firstRefreshDone, a coalesced change or a direct
// call. The flag and the layout are restored before applyShown() measures, since heightForWidth()
// answers 0 while the flag is set.
void ContentView::syncNow() {
    if (m_waitingForFirstRefresh) {
        m_waitingForFirstRefresh = false;
        layout()->setEnabled(true);
    }
    // Most refreshes bring nothing new to show; measuring the text again is what costs.
    Shown shown = shownFromModel();
    if (shown != m_shown) {
        applyShown(shown);
        m_shown = std::move(shown);
    }
    // Done even when the snapshot is unchanged, because signingIn() and notice() are not part of
    // Shown. The shortcuts come last: they depend on m_sheet and m_alert, which
    // syncPresentations() may change.
    syncPresentations();
    syncDefaultKey();
}

void ContentView::syncDefaultKey() {
    // The default button answers Return only while nothing covers the window.
    const bool enabled = m_actions->signedOutLayout() && !m_sheet && !m_alert;
    m_returnKey->setEnabled(enabled);
    m_enterKey->setEnabled(enabled);
}

// The shortcut does not go through the button, and click() would work on a hidden one, so its
// state is checked here.
void ContentView::activateDefaultButton() {
    if (QPushButton* button = m_actions->defaultButton();
        button && button->isVisible() && button->isEnabled())
        button->click();
}

// When a sign-in ends, syncSheet() has cleared m_sheet by the time it is tested, so a waiting
// notice is presented in the same pass.
void ContentView::syncPresentations() {
    syncSheet();
    // One modal at a time: a notice that arrives during a sign-in (its outcome, typically) waits
    // until the sheet has gone.
    if (!m_sheet)
        syncNotice();
}

// Acts only where signingIn() and m_sheet disagree, so repeated calls during a sign-in leave the
// open sheet alone.
void ContentView::syncSheet() {
    if (m_model->signingIn() && !m_sheet) {
        m_sheet = new SignInSheet(m_model, this);
        SignInSheet* sheet = m_sheet;
        // Should the sheet go away by any other route, the sign-in no longer has it on screen.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            // Cleared before syncDefaultKey() reads it, or the shortcuts would stay off. The
            // comparison keeps an old sheet from clearing the pointer to a newer one.
            if (m_sheet == sheet)
                m_sheet = nullptr;
            sheet->deleteLater();
            syncDefaultKey();
            if (m_model->signingIn())
                m_model->setSigningIn(false);
        });
        sheet->present();
    } else if (!m_model->signingIn() && m_sheet) {
        SignInSheet* sheet = m_sheet;
        m_sheet = nullptr;
        // Disconnected before hiding, so that the handler above, meant for a sheet that goes away
        // by itself, cannot run for this one.
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
    }
}

void ContentView::syncNotice() {
    const std::optional<BridgeModel::Notice> notice = m_model->notice();
    if (notice && !m_alert) {
        m_alert = new NoticeAlert(m_model, this);
        NoticeAlert* alert = m_alert;
        // The alert's constructor has already connected finished to dismissed(), and Qt calls
        // slots in order of connection, so the model's notice is dealt with before this handler
        // runs.
        connect(alert, &QDialog::finished, this, [this, alert] {
            if (m_alert == alert)
                m_alert = nullptr;
            alert->deleteLater();
            syncDefaultKey();
        });
        alert->setNotice(*notice);
        alert->present();
    } else if (notice) {
        m_alert->setNotice(*notice);
    } else if (m_alert) {
        // This ends in done(), whose finished signal runs the handler above, so the next notice
        // gets a new alert.
        m_alert->withdraw();
    }
}
