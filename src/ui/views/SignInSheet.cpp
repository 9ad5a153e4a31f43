#include "SignInSheet.h"

#include "CoalescedUpdate.h"
#include "model/BridgeModel.h"
#include "ui/controls/BusySpinner.h"
#include "ui/controls/Logo.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/SheetPresentation.h"
#include "ui/controls/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SignInSheet::SignInSheet(BridgeModel* model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_cancel(new PushButton(QStringLiteral("Cancel"), this))
    , m_reopen(new PushButton(QStringLiteral("Open Browser Again"), this)) {
    setObjectName(QStringLiteral("signInSheet"));
    if (parent)
        new SheetPresentation(this, parent);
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

    auto* explanation =
        new QLabel(QStringLiteral("Your browser opened Kivu. Sign in if it asks, choose what this "
                                  "reader checks people in to, and click Connect reader."),
                   this);
    explanation->setObjectName(QStringLiteral("sheetExplanation"));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    makeSecondary(explanation);

    auto* spinner = new BusySpinner(this);
    spinner->setObjectName(QStringLiteral("sheetSpinner"));

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_reopen->setObjectName(QStringLiteral("openBrowserButton"));
    m_cancel->setAccessibleDescription(QStringLiteral("Stops the sign-in."));
    m_reopen->setAccessibleDescription(QStringLiteral("Opens the sign-in page in the browser again."));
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
    layout->addWidget(explanation);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    // The texts never change, so the height that shows every line of the explanation at the
    // sheet's width is fixed too.
    const int width = Theme::scaled(contentWidth);
    setFixedSize(width, heightForWidth(width));

    auto* update = new CoalescedUpdate([this] { sync(); }, this);
    connect(m_model, &BridgeModel::changed, update, &CoalescedUpdate::request);
    sync();
}

void SignInSheet::present() {
    SheetPresentation::place(this, parentWidget());
    show();
    raise();
    activateWindow();
}

void SignInSheet::reject() {
    m_model->cancelSignIn();
}

void SignInSheet::sync() {
    m_reopen->setEnabled(m_model->signInURL().has_value());
}
