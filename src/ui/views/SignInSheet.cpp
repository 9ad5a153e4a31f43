/*
 * Presents a running sign-in and reflects the model's state without keeping a copy of the address
 * beyond the text on show. Model changes pass through a CoalescedUpdate to sync, which picks the
 * waiting or the failed form from the sign-in address and the browser-failed flag. The buttons and
 * Escape act on the model or the clipboard; none of them closes the sheet. The size is fixed, so
 * it has to be worked out again whenever the form changes.
 */
#include "SignInSheet.h"

#include "CoalescedUpdate.h"
#include "model/BridgeModel.h"
#include "ui/controls/BusySpinner.h"
#include "ui/controls/Logo.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/SheetPresentation.h"
#include "ui/controls/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString SignInSheet::openedText = QStringLiteral(
    "Your browser opened Kivu. Sign in if it asks, choose what this reader checks people in to, "
    "and click Connect reader.");
const QString SignInSheet::failedText = QStringLiteral(
    "Your browser couldn't be opened. Open this address in a browser, sign in if it asks, choose "
    "what this reader checks people in to, and click Connect reader.");

SignInSheet::SignInSheet(BridgeModel* model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_cancel(new PushButton(QStringLiteral("Cancel"), this))
    , m_reopen(new PushButton(QStringLiteral("Open Browser Again"), this)) {
    setObjectName(QStringLiteral("signInSheet"));
    if (parent)
        new SheetPresentation(this, parent);
    // A dialog is a window of its own and by default doesn't inherit its parent's font and
    // palette; this attribute makes it do so. The font set below still takes precedence.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    setFont(Theme::font(TextStyle::body));

    auto* logo = new Logo(this);
    logo->setObjectName(QStringLiteral("sheetLogo"));
    logo->setFixedSize(56, 56);

    auto* title = new QLabel(QStringLiteral("Finish signing in in your browser"), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);

    m_explanation = new QLabel(openedText, this);
    m_explanation->setObjectName(QStringLiteral("sheetExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignCenter);
    makeSecondary(m_explanation);

    // The address as text to select, or to copy whole; shown only when no browser took it.
    m_addressRow = new QWidget(this);
    m_addressRow->setObjectName(QStringLiteral("sheetAddressRow"));
    m_address = new QLineEdit(m_addressRow);
    m_address->setObjectName(QStringLiteral("sheetAddress"));
    m_address->setReadOnly(true);
    m_address->setAccessibleName(QStringLiteral("Sign-in page address"));
    m_copy = new PushButton(QStringLiteral("Copy"), m_addressRow);
    m_copy->setObjectName(QStringLiteral("copyAddressButton"));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &SignInSheet::copyAddress);
    auto* addressLayout = new QHBoxLayout(m_addressRow);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(m_address, 1);
    addressLayout->addWidget(m_copy);
    m_addressRow->hide();

    auto* spinner = new BusySpinner(this);
    spinner->setObjectName(QStringLiteral("sheetSpinner"));

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_reopen->setObjectName(QStringLiteral("openBrowserButton"));
    m_cancel->setAccessibleDescription(QStringLiteral("Stops the sign-in."));
    m_reopen->setAccessibleDescription(QStringLiteral("Opens the sign-in page in the browser again."));
    // With auto-default left on, Return could press one of these, cancelling the sign-in or
    // opening another page by accident.
    for (QPushButton* button : {m_cancel, m_reopen}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_cancel, &QPushButton::clicked, this, &SignInSheet::reject);
    connect(m_reopen, &QPushButton::clicked, m_model, &BridgeModel::reopenSignInPage);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_reopen);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(m_explanation);
    layout->addWidget(m_addressRow);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    // The height that shows every line of the explanation at the sheet's width; it changes only
    // with what the sheet says (sync).
    const int width = Theme::scaled(contentWidth);
    // The height comes from the layout, so every row and font must be in place first. The address
    // row is hidden at this point and adds nothing to it.
    setFixedSize(width, heightForWidth(width));

    auto* update = new CoalescedUpdate([this] { sync(); }, this);
    connect(m_model, &BridgeModel::changed, update, &CoalescedUpdate::request);
    // The model may have changed before the connection was made, for instance if the browser had
    // already failed, so the first state is fetched directly.
    sync();
}

// Uses show rather than exec, so the caller carries on at once. Placing comes first so that the
// sheet doesn't appear in one spot and then jump to another.
void SignInSheet::present() {
    SheetPresentation::place(this, parentWidget());
    show();
    raise();
    activateWindow();
}

// Leaves out QDialog::reject on purpose of the rule that the sheet stays up: QDialog turns a
// window close into a reject and ignores the close while the dialog is still visible.
void SignInSheet::reject() {
    m_model->cancelSignIn();
}

// Safe to repeat, as it acts only on differences. Suppose the browser fails with an address
// present: failed becomes true while m_showsFailure is false, so the text, row and height change.
// On the next update both are true, and at most the address is replaced.
void SignInSheet::sync() {
    m_reopen->setEnabled(m_model->signInURL().has_value());
    // Both conditions are needed, since the failed text tells the user to open an address and
    // without one the row would be empty.
    const bool failed = m_model->signInBrowserFailed() && m_model->signInURL().has_value();
    const QString address = failed ? m_model->signInURL()->toString(QUrl::FullyEncoded) : QString();
    // Setting the text drops the user's selection, so it is done only for a new address. It comes
    // before the early return because the address can change while the form stays the same.
    if (m_address->text() != address) {
        m_address->setText(address);
        // setText leaves the cursor at the end; moving it back shows the start of a long address.
        m_address->setCursorPosition(0);
    }
    if (failed == m_showsFailure)
        return;
    m_showsFailure = failed;
    m_explanation->setText(failed ? failedText : openedText);
    m_addressRow->setVisible(failed);
    // Measured only after the text and the row's visibility have changed, as both affect the
    // height.
    const int width = Theme::scaled(contentWidth);
    setFixedSize(width, heightForWidth(width));
}

// Takes the address from the model rather than the field. If it has gone by now, the clipboard
// keeps what it had. Fully encoded, a space is copied as %20, so the address stays in one piece
// when pasted.
void SignInSheet::copyAddress() {
    if (const auto url = m_model->signInURL())
        QGuiApplication::clipboard()->setText(url->toString(QUrl::FullyEncoded));
}
