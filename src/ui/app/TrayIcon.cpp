/*
 * Builds a tray icon and its menu once, then keeps both in step with the model and the
 * preferences. What the user picks goes out through the callbacks in m_actions or straight to the
 * model and the preferences. Their changed signals come back to sync(), which reads the whole
 * state afresh instead of tracking what changed. Drawing the icon and composing the status line
 * are static and use no member state.
 */
#include "TrayIcon.h"

#include "model/AttentionAlerts.h"
#include "model/BridgeModel.h"
#include "model/Preferences.h"
#include "ui/controls/Theme.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>

// Every callback in `actions` has to be set, since calling an empty std::function throws. The
// model and the preferences are kept as plain pointers and have to outlive this object's use of
// them.
TrayIcon::TrayIcon(BridgeModel* model, Preferences* preferences, Actions actions, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
    , m_tray(new QSystemTrayIcon(this)) {
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    const auto add = [this](const QString& text, const char* name) {
        QAction* action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };

    // What the tooltip says, where a menu can show it too; read, not chosen.
    m_status = add({}, "trayStatusAction");
    m_status->setEnabled(false);
    m_menu->addSeparator();

    connect(add(QStringLiteral("Open Kivu RFID Bridge"), "trayOpenAction"), &QAction::triggered, this,
            [this] { m_actions.open(); });
    // The sign-in sheet belongs to the window, so the window comes first.
    m_signIn = add(QStringLiteral("Sign in with Kivu…"), "traySignInAction");
    connect(m_signIn, &QAction::triggered, this, [this] {
        m_actions.open();
        m_model->signIn();
    });
    m_signOut = add(QStringLiteral("Sign Out"), "traySignOutAction");
    connect(m_signOut, &QAction::triggered, model, &BridgeModel::signOut);
    m_menu->addSeparator();

    m_checkForUpdates = add(QStringLiteral("Check for Updates…"), "trayCheckForUpdatesAction");
    connect(m_checkForUpdates, &QAction::triggered, model, &BridgeModel::checkForUpdates);
    connect(add(QStringLiteral("Show Log"), "trayShowLogAction"), &QAction::triggered, model,
            &BridgeModel::showLog);
    connect(add(QStringLiteral("Settings…"), "traySettingsAction"), &QAction::triggered, this,
            [this] { m_actions.openSettings(); });
    m_notify = add(QStringLiteral("Notify when the reader needs attention"), "trayNotifyAction");
    m_notify->setCheckable(true);
    connect(m_notify, &QAction::toggled, preferences, &Preferences::setNotifyWhenAttentionNeeded);
    m_menu->addSeparator();

    connect(add(QStringLiteral("About Kivu RFID Bridge"), "trayAboutAction"), &QAction::triggered, this,
            [this] { m_actions.about(); });
    connect(add(QStringLiteral("Quit Kivu RFID Bridge"), "trayQuitAction"), &QAction::triggered, this,
            [this] { m_actions.quit(); });
    // The tray icon does not take ownership of the menu, which is why m_menu holds it.
    m_tray->setContextMenu(m_menu.get());

    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    connect(model, &BridgeModel::changed, this, &TrayIcon::sync);
    connect(preferences, &Preferences::changed, this, &TrayIcon::sync);
    // Until this first call the status line is empty and the tray has no icon.
    sync();
}

// Defaulted here because the header only forward-declares QMenu, and the unique_ptr needs the
// complete type to delete it.
TrayIcon::~TrayIcon() = default;

QImage TrayIcon::image(const QIcon& base, Tone tone, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    base.paint(&painter, QRect(0, 0, size, size));
    if (showsDot(tone)) {
        // A dot in the badge's colour at the lower right, ringed so it reads on any panel.
        const qreal diameter = size * 0.44;
        const QRectF dot(size - diameter, size - diameter, diameter, diameter);
        painter.setPen(QPen(QColor(255, 255, 255, 230), size / 16.0));
        // Opaque, so that the grey of "Not set up" does not take the icon's blue through it.
        QColor colour = toneColor(tone, false);
        colour.setAlpha(255);
        painter.setBrush(colour);
        // Half the pen's width is taken off each side, because a stroke straddles its outline. At
        // size 64 the dot's box starts at 35.84 and is 28.16 wide; the ring is 4 wide, so an inset
        // of 2 keeps its outer edge inside the image.
        painter.drawEllipse(dot.adjusted(size / 32.0, size / 32.0, -size / 32.0, -size / 32.0));
    }
    return image;
}

QString TrayIcon::statusLine(const Verdict& verdict) {
    QString line = verdict.overall.badge;
    if (verdict.firstNotGreen)
        line +=
            QStringLiteral(" · %1: %2").arg(verdict.firstNotGreen->title, verdict.firstNotGreen->row.badge);
    return line;
}

void TrayIcon::sync() {
    const Verdict verdict = Verdict::of(*m_model);
    const QString status = statusLine(verdict);
    if (m_status->text() != status)
        m_status->setText(status);
    // As the window's actions row: sign in while nothing is signed in or the agent is signed
    // out, sign out while there is an account.
    const bool signedOutLayout = (!m_model->account() && !m_model->manualToken()) || m_model->signedOut();
    // At most one of the two entries shows. An account that is not signed out gets only Sign Out,
    // a signed-out state gets only Sign In even if an account is present, and a manual token
    // without an account gets neither.
    m_signIn->setVisible(signedOutLayout);
    m_signIn->setEnabled(!m_model->signingIn());
    m_signOut->setVisible(!signedOutLayout && m_model->account().has_value());
    QString tip = QStringLiteral("Kivu RFID Bridge: ") + verdict.overall.badge;
    // The same parts as statusLine(), with the row on a line of its own.
    if (verdict.firstNotGreen)
        tip += QStringLiteral("\n%1: %2").arg(verdict.firstNotGreen->title, verdict.firstNotGreen->row.badge);
    if (m_tray->toolTip() != tip)
        m_tray->setToolTip(tip);
    // Six pixmaps are painted for an icon, so that happens only when the tone changes. m_toneShown
    // covers the first call: m_tone starts as neutral, and a first verdict of neutral would
    // otherwise leave the tray without an icon.
    if (!m_toneShown || verdict.overall.tone != m_tone) {
        m_tone = verdict.overall.tone;
        m_toneShown = true;
        QIcon icon;
        for (const int size : {16, 22, 24, 32, 48, 64})
            icon.addPixmap(QPixmap::fromImage(image(QApplication::windowIcon(), m_tone, size)));
        m_tray->setIcon(icon);
    }
    m_checkForUpdates->setEnabled(!m_model->checkingForUpdates());
    // Without the blocker, setChecked() would emit toggled and write the value just read back into
    // the preferences, from a function that their changed signal itself calls.
    const QSignalBlocker quiet(m_notify);
    m_notify->setChecked(m_preferences->notifyWhenAttentionNeeded());
}

// Other reasons, such as a middle click or a context menu request, do nothing here;
// QSystemTrayIcon shows the menu by itself.
void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    // A left click, as on the Dock icon, opens the window or brings it forward.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        m_actions.open();
}
