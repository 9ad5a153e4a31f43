/*
 * Builds the list of desktop surfaces to picture, each with a name, a margin and a function that
 * makes its widget and passes it to the given shoot callback. Nothing is drawn until such a
 * function is called, and each call makes its model and widgets afresh and drops them after the
 * picture. The models stand on inert services; for the sign-in sheet the agent is wrapped in one
 * whose stream() reports straight away that no browser was opened.
 */
#include "DesktopScreens.h"

#include "InertServices.h"
#include "SampleStates.h"
#include "model/AttentionAlerts.h"
#include "model/BridgeModel.h"
#include "model/Preferences.h"
#include "ui/app/TrayIcon.h"
#include "ui/controls/Logo.h"
#include "ui/views/SignInSheet.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The inert world, except that a sign-in reports at once a page no browser could open.
class NoBrowserAgent final : public AgentControl {
public:
    // Shares ownership of the wrapped agent. Calls other than stream() are passed on to it
    // unchanged.
    explicit NoBrowserAgent(std::shared_ptr<AgentControl> inert)
        : m_inert(std::move(inert)) {}
    void probeLaunchState(const QObject* context, Agent::LaunchStateCallback done) override {
        m_inert->probeLaunchState(context, std::move(done));
    }
    std::optional<QString> launchAgentProgram() override { return m_inert->launchAgentProgram(); }
    QString agentExecutable() override { return m_inert->agentExecutable(); }
    std::optional<Agent::Config> readConfig() override { return m_inert->readConfig(); }
    std::optional<QByteArray> readSupportFile(const QString& name) override {
        return m_inert->readSupportFile(name);
    }
    QStringList logFiles() override { return m_inert->logFiles(); }
    void run(const QStringList& arguments, const QObject* context, Agent::RunCallback done) override {
        m_inert->run(arguments, context, std::move(done));
    }
    std::shared_ptr<Agent::RunningCommand> stream(const QStringList&, Agent::LineCallback onLine,
                                                  Agent::ExitCallback, Agent::StartFailureCallback) override {
        // The line is delivered before stream() returns, so the caller must be able to take it
        // while it holds no running command yet. The exit and start-failure callbacks are dropped
        // uncalled, and the returned handle is null.
        onLine(
            QJsonObject{{QStringLiteral("url"),
                         QStringLiteral("http://127.0.0.1:49321/"
                                        "6f1c2a9e0b7d4e8f3a5c6b1d2e9f0a7b8c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f")},
                        {QStringLiteral("browser_opened"), false}});
        return nullptr;
    }

private:
    std::shared_ptr<AgentControl> m_inert;
};

// Builds a fresh model from the sample state of this name. The result is null for a name that
// SampleStates::all() does not list, so the callers below have to use one of its names.
std::unique_ptr<BridgeModel> sample(const QString& name) {
    for (const auto& state : SampleStates::all(QDateTime::currentDateTimeUtc()))
        if (state.name == name)
            return std::make_unique<BridgeModel>(inertServices(), state.preview);
    return nullptr;
}

// A notice as a notification service draws one: the icon, the source, the title and the text.
// The service's own look differs from desktop to desktop; what the application sends does not.
class NoticeCard : public QWidget {
public:
    NoticeCard(const AttentionAlerts::Alert& alert, bool critical) {
        setFont(Theme::font(TextStyle::body));
        auto* logo = new Logo(this);
        logo->setFixedSize(48, 48);
        auto* source = new QLabel(QStringLiteral("Kivu RFID Bridge"), this);
        source->setFont(Theme::font(TextStyle::callout));
        auto* title = new QLabel(alert.title, this);
        title->setFont(Theme::font(TextStyle::headline, QFont::DemiBold));
        auto* body = new QLabel(alert.body, this);
        body->setWordWrap(true);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(source);
        texts->addWidget(title);
        texts->addWidget(body);
        auto* layout = new QHBoxLayout(this);
        // A critical card starts its content 20 points in instead of 16, which leaves 15 points
        // between the 5-point bar and the logo.
        layout->setContentsMargins(critical ? 20 : 16, 14, 16, 14);
        layout->setSpacing(14);
        layout->addWidget(logo, 0, Qt::AlignTop);
        layout->addLayout(texts, 1);
        m_critical = critical;
        // The height depends on how many lines the wrapped body needs at a width of 380, so this
        // comes last, when the labels, spacing and margins are all in place.
        setFixedSize(380, heightForWidth(380));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Critical notices are marked the way most services do: a bar in the alert colour.
        if (!m_critical)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 5, height()), toneColor(Tone::bad, false));
    }

private:
    bool m_critical = false;
};

} // namespace

namespace DesktopScreens {

QList<Surface> surfaces(const Shoot& shoot) {
    // The functions capture shoot by value because they are returned to the caller and may be
    // called after the reference passed in has ended.
    return {
        {QStringLiteral("tray-menu"), 0,
         [shoot](Appearance appearance, double scale) {
             const auto model = sample(QStringLiteral("attention"));
             Preferences preferences;
             // The tray icon gets plain pointers to the model and the preferences, so both are
             // declared before it and are destroyed after it. The four actions are empty: the menu
             // is only drawn.
             TrayIcon tray(model.get(), &preferences,
                           {[] {}, [] {}, [] {},
                            [] {
                            }});
             return shoot(*tray.menu(), appearance, scale);
         }},
        // The critical bar runs along the left edge: no margin is kept free.
        {QStringLiteral("notification"), 0,
         [shoot](Appearance appearance, double scale) {
             const auto model = sample(QStringLiteral("attention"));
             const Verdict verdict = Verdict::of(*model);
             // The card shows the first red row of the verdict: title and badge joined by a dot,
             // with the row's detail as the text. If no row is red, a default row is used and a
             // picture still results.
             const TitledRow red = verdict.firstRed.value_or(TitledRow{});
             NoticeCard card({AttentionAlerts::Alert::Kind::attention,
                              red.title + QStringLiteral(" · ") + red.row.badge, red.row.detail},
                             true);
             return shoot(card, appearance, scale);
         }},
        {QStringLiteral("sign-in-no-browser"), 28,
         [shoot](Appearance appearance, double scale) {
             Services services = inertServices();
             // Only the agent is replaced; the clock, scheduler and desktop stay inert. The old
             // agent is passed to the wrapper before the assignment, so it lives on inside it.
             // This has to happen before the model is given the services.
             services.agent = std::make_shared<NoBrowserAgent>(services.agent);
             BridgeModel model(services, BridgeModel::Preview{});
             // Called before the sheet is built, so whatever NoBrowserAgent reports from within
             // stream() has already arrived when the sheet first looks at the model.
             model.signIn();
             SignInSheet sheet(&model);
             return shoot(sheet, appearance, scale);
         }},
    };
}

} // namespace DesktopScreens
