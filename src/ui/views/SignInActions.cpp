/*
 * Creates the three buttons once and switches between the two layouts by showing and hiding them,
 * so no widget is built or moved later. Signing in and changing the target both leave as
 * signInRequested; the receiver does the work. Whichever show method ran last also sets the flag
 * that defaultButton reads.
 */
#include "SignInActions.h"

#include "ui/controls/ProminentButton.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>

SignInActions::SignInActions(QWidget* parent)
    : QWidget(parent)
    , m_signIn(new ProminentButton(QStringLiteral("Sign in with Kivu\u2026"), 160, this))
    , m_change(new PushButton(QStringLiteral("Change Organization or Event\u2026"), this))
    , m_signOut(new PushButton(QStringLiteral("Sign Out"), this)) {
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_change->setObjectName(QStringLiteral("changeButton"));
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    // Qt makes push buttons inside a dialog auto-default, and a focused one would then take
    // Return. Turned off, the choice of Return's target is left to defaultButton.
    for (QPushButton* button : {m_signIn, m_change, m_signOut})
        button->setAutoDefault(false);
    m_signIn->setAccessibleDescription(QStringLiteral("Opens Kivu in the browser to sign this reader in."));
    m_change->setAccessibleDescription(
        QStringLiteral("Signs in again to choose what this reader checks people in to."));
    m_signOut->setAccessibleDescription(QStringLiteral("Signs this reader out of Kivu."));

    // Changing the organisation or event is a new sign-in that picks another target.
    connect(m_signIn, &QPushButton::clicked, this, &SignInActions::signInRequested);
    connect(m_change, &QPushButton::clicked, this, &SignInActions::signInRequested);
    connect(m_signOut, &QPushButton::clicked, this, &SignInActions::signOutRequested);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::scaled(24), Theme::scaled(16), Theme::scaled(24), Theme::scaled(16));
    layout->setSpacing(Theme::scaled(8));
    layout->addWidget(m_change, 0, Qt::AlignVCenter);
    // Hidden widgets take no room, so the two equal stretches centre Sign In when it is alone and
    // otherwise push the other two buttons to the edges.
    layout->addStretch(1);
    layout->addWidget(m_signIn, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_signOut, 0, Qt::AlignVCenter);
    showSignedOut();
}

void SignInActions::showSignedOut() {
    m_signedOutLayout = true;
    m_signIn->setVisible(true);
    m_change->setVisible(false);
    m_signOut->setVisible(false);
}

// A change that isn't possible leaves its button visible but disabled, while an impossible
// sign-out removes its button altogether.
void SignInActions::showSignedIn(bool canChange, bool canSignOut) {
    m_signedOutLayout = false;
    m_signIn->setVisible(false);
    m_change->setVisible(true);
    m_change->setEnabled(canChange);
    m_signOut->setVisible(canSignOut);
}

// Null in the signed-in layout, so callers must allow for having no default button.
QPushButton* SignInActions::defaultButton() const {
    return m_signedOutLayout ? m_signIn : nullptr;
}
