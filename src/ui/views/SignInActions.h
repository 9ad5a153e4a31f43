#pragma once

#include <QWidget>

class QPushButton;

// The row of sign-in buttons at the bottom of the window, in one of two layouts: a single
// centred "Sign in with Kivu…" while nothing is signed in, or "Change Organization or Event…" on
// the left and "Sign Out" on the right.
class SignInActions : public QWidget {
    Q_OBJECT

public:
    explicit SignInActions(QWidget* parent = nullptr);

    void showSignedOut();
    void showSignedIn(bool canChange, bool canSignOut);

    [[nodiscard]] bool signedOutLayout() const { return m_signedOutLayout; }
    // Return's target while the signed-out layout shows.
    [[nodiscard]] QPushButton* defaultButton() const;

Q_SIGNALS:
    void signInRequested();
    void signOutRequested();

private:
    QPushButton* m_signIn;
    QPushButton* m_change;
    QPushButton* m_signOut;
    bool m_signedOutLayout = true;
};
