#include "SettingsView.h"

#include "CoalescedUpdate.h"
#include "ContentHeight.h"
#include "SettingsRules.h"
#include "model/BridgeModel.h"
#include "ui/controls/FocusRing.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/PushButton.h"
#include "ui/controls/ToggleSwitch.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Return in the token field uses the token, as "Use Token" would, and reaches nothing else: no
// default button of the window and no shortcut.
class ReturnUsesToken : public QObject {
public:
    ReturnUsesToken(QObject* parent, std::function<void()> use)
        : QObject(parent)
        , m_use(std::move(use)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                event->accept();
                if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                    m_use();
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_use;
};

} // namespace

SettingsView::SettingsView(BridgeModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("settingsView"));
    setFont(Theme::font(TextStyle::body));
    setAutoFillBackground(true);

    auto* reader = new FormSection(QStringLiteral("Reader"), QString(), this);
    reader->setObjectName(QStringLiteral("readerSection"));
    addSwitch(reader, QStringLiteral("Play a sound for each tap"), SettingsRules::soundKey,
              QStringLiteral("soundSwitch"));
    addSwitch(reader, QStringLiteral("Equipment checkout (tap an item, then a badge)"),
              SettingsRules::equipmentKey, QStringLiteral("equipmentSwitch"));
    m_equipmentBrowser =
        addSwitch(reader, QStringLiteral("Open the item's page on each equipment tap"),
                  SettingsRules::equipmentBrowserKey, QStringLiteral("equipmentBrowserSwitch"));

    auto* updates = new FormSection(QStringLiteral("Updates"),
                                    QStringLiteral("Updates install while nobody is tapping."), this);
    updates->setObjectName(QStringLiteral("updatesSection"));
    addSwitch(updates, QStringLiteral("Install updates automatically"), SettingsRules::autoUpdateKey,
              QStringLiteral("autoUpdateSwitch"));

    auto* advanced = new FormSection(
        QStringLiteral("Advanced"),
        QStringLiteral("For Kivu staff. A token is used as-is and never renewed; signing in is better."),
        this);
    advanced->setObjectName(QStringLiteral("advancedSection"));

    m_tokenEntry = new QWidget(this);
    m_tokenEntry->setObjectName(QStringLiteral("tokenEntryRow"));
    auto* tokenLabel = new QLabel(QStringLiteral("Access token"), m_tokenEntry);
    tokenLabel->setObjectName(QStringLiteral("tokenLabel"));
    m_token = new QLineEdit(m_tokenEntry);
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setAccessibleName(QStringLiteral("Access token"));
    m_token->setAccessibleDescription(
        QStringLiteral("For Kivu staff. A token is used as-is and never renewed; signing in is better."));
    m_token->installEventFilter(new ReturnUsesToken(m_token, [this] { useToken(); }));
    tokenLabel->setBuddy(m_token);
    m_useToken = new PushButton(QStringLiteral("Use Token"), m_tokenEntry);
    m_useToken->setObjectName(QStringLiteral("useTokenButton"));
    m_useToken->setAccessibleDescription(QStringLiteral("Uses the access token instead of a sign-in."));
    auto* entryLayout = new QHBoxLayout(m_tokenEntry);
    entryLayout->setContentsMargins(0, Theme::scaled(6), 0, Theme::scaled(6));
    entryLayout->addWidget(tokenLabel);
    entryLayout->addWidget(m_token, 1);
    entryLayout->addWidget(m_useToken);

    m_tokenInUse = new QWidget(this);
    m_tokenInUse->setObjectName(QStringLiteral("tokenInUseRow"));
    auto* inUse = new QLabel(QStringLiteral("Using an access token instead of a sign-in."), m_tokenInUse);
    inUse->setObjectName(QStringLiteral("tokenInUseLabel"));
    m_stopToken = new PushButton(QStringLiteral("Stop Using Token"), m_tokenInUse);
    m_stopToken->setObjectName(QStringLiteral("stopTokenButton"));
    m_stopToken->setAccessibleDescription(
        QStringLiteral("Goes back to signing in instead of the access token."));
    auto* inUseLayout = new QHBoxLayout(m_tokenInUse);
    inUseLayout->setContentsMargins(0, Theme::scaled(6), 0, Theme::scaled(6));
    inUseLayout->addWidget(inUse);
    inUseLayout->addStretch(1);
    inUseLayout->addWidget(m_stopToken);

    // Both forms of the row live in one row of the box; only one of them shows at a time.
    auto* tokenRow = new QWidget(this);
    auto* tokenRowLayout = new QVBoxLayout(tokenRow);
    tokenRowLayout->setContentsMargins(0, 0, 0, 0);
    tokenRowLayout->setSpacing(0);
    tokenRowLayout->addWidget(m_tokenEntry);
    tokenRowLayout->addWidget(m_tokenInUse);
    advanced->addRow(tokenRow);

    connect(m_token, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_useToken->setEnabled(!SettingsRules::trimmedToken(text).isEmpty());
    });
    connect(m_useToken, &QPushButton::clicked, this, &SettingsView::useToken);
    connect(m_stopToken, &QPushButton::clicked, this, [this] {
        m_model->setConfig(QLatin1String(SettingsRules::accessTokenKey), std::nullopt);
        // The field comes back at once, with the focus that was on the button.
        syncNow();
    });

    auto* layout = new QVBoxLayout(this);
    // The same 20 points from every edge of the window to the first and last content.
    const int edge = Theme::scaled(20);
    layout->setContentsMargins(edge, edge, edge, edge);
    layout->setSpacing(Theme::scaled(18));
    layout->addWidget(reader);
    layout->addWidget(updates);
    layout->addWidget(advanced);
    setFixedWidth(scaledFormWidth());

    auto* update = new CoalescedUpdate([this] { modelChanged(); }, this);
    connect(m_model, &BridgeModel::changed, update, &CoalescedUpdate::request);

    applyAppearance();
    m_useToken->setEnabled(false);
    syncNow();
}

ToggleSwitch* SettingsView::addSwitch(FormSection* section, const QString& text, const char* key,
                                      const QString& name) {
    auto* toggle = new ToggleSwitch(text, section);
    toggle->setObjectName(name);
    // The section's own footer when it has one, else what the switch belongs to.
    toggle->setAccessibleDescription(
        section->footer().isEmpty()
            ? QStringLiteral("One of the reader's settings, kept by the bridge agent.")
            : section->footer());
    const QString configKey = QLatin1String(key);
    // clicked comes only from the user; the model's own changes move the switch through syncNow.
    connect(toggle, &ToggleSwitch::clicked, this,
            [this, configKey](bool on) { m_model->setConfig(configKey, SettingsRules::written(on)); });
    section->addRow(toggle);
    m_switches.push_back({toggle, configKey});
    return toggle;
}

void SettingsView::useToken() {
    const QString token = SettingsRules::trimmedToken(m_token->text());
    if (token.isEmpty())
        return;
    m_model->setConfig(QLatin1String(SettingsRules::accessTokenKey), token);
    // The row turns at once, taking the focus to "Stop Using Token" before the emptied field
    // disables "Use Token": focus must not drift to whatever control comes next, where the next
    // Space would flip a switch.
    syncNow();
    m_token->clear();
}

void SettingsView::modelChanged() {
    if (isVisible())
        syncNow();
    else
        m_behind = true;
}

void SettingsView::catchUp() {
    if (m_behind)
        syncNow();
}

void SettingsView::showEvent(QShowEvent* event) {
    // Shown some way other than its window's open(): late, but never out of date.
    catchUp();
    QWidget::showEvent(event);
}

void SettingsView::syncNow() {
    m_behind = false;
    // A switch the user moved shows what the user chose until the model says otherwise, so the
    // switches are always set; setting one to what it shows does nothing.
    const Agent::Config& config = m_model->config();
    for (const Setting& setting : m_switches)
        setting.toggle->setChecked(SettingsRules::readsOn(config, setting.key));
    m_equipmentBrowser->setEnabled(
        SettingsRules::readsOn(config, QLatin1String(SettingsRules::equipmentKey)));

    const bool manualToken = m_model->manualToken();
    if (manualToken == m_measuredForManualToken)
        return;
    QWidget* leaving = manualToken ? m_tokenEntry : m_tokenInUse;
    QWidget* arriving = manualToken ? m_tokenInUse : m_tokenEntry;
    QWidget* focus = QApplication::focusWidget();
    const bool focusLeaves = focus && leaving->isAncestorOf(focus);
    // Typing in the field, or a ring on the button, means the keyboard is in use: the control
    // that takes over shows its ring too.
    const bool byKeyboard = focusLeaves && (focus == m_token || FocusRing::shown(focus));
    arriving->setVisible(true);
    if (focusLeaves) {
        QWidget* next = manualToken ? static_cast<QWidget*>(m_stopToken) : m_token;
        next->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    leaving->setVisible(false);
    setFixedHeight(freshHeightForWidth(this, scaledFormWidth()));
    m_measuredForManualToken = manualToken;
}

void SettingsView::setAppearance(std::optional<Appearance> appearance) {
    m_forcedAppearance = appearance;
    applyAppearance();
}

void SettingsView::applyAppearance() {
    setPalette(Theme(m_forcedAppearance.value_or(Theme::systemAppearance())).palette());
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange && !m_forcedAppearance)
        applyAppearance();
}
