#pragma once

#include "Services.h"
#include "status/BridgeStatus.h"
#include "status/Rows.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QUrl>

#include <limits>
#include <memory>
#include <optional>

// The one observable object behind the window: the agent's job, status, account and settings,
// the user's actions in progress, and the supervision that keeps the agent running.
// Every assignment of a published field emits changed(), whether or not the value differs.
class BridgeModel : public QObject {
    Q_OBJECT

public:
    struct Notice {
        QString title;
        QString message;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // Sample contents for a model that only shows a state and never runs anything.
    struct Preview {
        std::optional<BridgeStatus> status;
        std::optional<Account> account;
        Agent::Config config;
        bool loaded = false;
        std::optional<qint64> pid;
    };

    static constexpr double refreshInterval = 2.0;
    // A lone change to the agent's files this close before the tick is due carries the tick with
    // it, and the next is counted from there, this much more than a beat later, so that the
    // agent's next write comes first and carries it again; a lone change this close after a tick
    // has the next tick wait for the write after it, once.
    static constexpr double tickMergeWindow = 0.5;
    static constexpr double tickMergeLead = 0.2;
    static constexpr double maximumStatusAge = 30.0;
    // How far ahead of this machine's clock a status time may lie and still count as fresh.
    static constexpr double maximumStatusLead = 30.0;
    static constexpr double healGap = 20.0;
    static constexpr double noPidGrace = 15.0;
    static constexpr double staleGrace = 60.0;
    static constexpr double restartDelay = 1.5;
    static constexpr double configSetPatience = 30.0;
    // How long a job runner that gives no answer keeps what was known about the job.
    static constexpr double noAnswerPatience = 30.0;
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    // Refreshes once, then every two seconds for as long as the model lives. The first refresh
    // publishes once the job probe has answered or given up; firstRefreshDone() says so. Between
    // refreshes, a change to the agent's files on disk is read and published at once.
    explicit BridgeModel(Services services, QObject* parent = nullptr);
    // Shows the given state; no refresh, no timer, no agent command ever.
    BridgeModel(Services services, const Preview& preview, QObject* parent = nullptr);
    ~BridgeModel() override;

    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] std::optional<qint64> pid() const { return m_pid; }
    [[nodiscard]] const std::optional<BridgeStatus>& status() const { return m_status; }
    [[nodiscard]] const std::optional<Account>& account() const { return m_account; }
    [[nodiscard]] const Agent::Config& config() const { return m_config; }
    [[nodiscard]] std::optional<QString> updatedOnDisk() const { return m_updatedOnDisk; }
    [[nodiscard]] bool signingIn() const { return m_signingIn; }
    [[nodiscard]] std::optional<QUrl> signInURL() const { return m_signInURL; }
    // The browser could not be opened on the sign-in page, by the agent or by "Open Browser Again".
    [[nodiscard]] bool signInBrowserFailed() const { return m_signInBrowserFailed; }
    [[nodiscard]] bool checkingForUpdates() const { return m_checkingForUpdates; }
    [[nodiscard]] std::optional<Notice> notice() const { return m_notice; }
    [[nodiscard]] QString version() const { return m_version; }

    // Written by the window: the sheet's binding and the alert's dismissal.
    void setSigningIn(bool value);
    void setNotice(std::optional<Notice> value);

    [[nodiscard]] bool signedOut() const { return rowInputs().signedOut(); }
    [[nodiscard]] bool manualToken() const { return rowInputs().manualToken(); }

    [[nodiscard]] Row bridgeRow() const { return Rows::bridgeRow(rowInputs()); }
    [[nodiscard]] Row readerRow() const { return Rows::readerRow(rowInputs()); }
    [[nodiscard]] Row eventRow() const { return Rows::eventRow(rowInputs()); }
    [[nodiscard]] Row accountRow() const { return Rows::accountRow(rowInputs()); }
    [[nodiscard]] Row overall() const { return Rows::overall(rowInputs()); }
    [[nodiscard]] static QString clock(const QString& text);

    // Starts a refresh: asks about the job without blocking and, once that answers, re-reads the
    // agent's files and publishes. A refresh asked for while a probe is out runs after it.
    void refresh();
    [[nodiscard]] bool hasRefreshed() const { return m_hasRefreshed; }

    void signIn();
    void cancelSignIn();
    void reopenSignInPage();
    void signOut();

    void setConfig(const QString& key, const std::optional<QString>& value);

    void checkForUpdates();
    void relaunch();
    void showLog();

Q_SIGNALS:
    void changed();
    // Once, when the first refresh has published what it read.
    void firstRefreshDone();

private:
    [[nodiscard]] RowInputs rowInputs() const { return {m_status, m_account, m_config}; }

    template<typename T, typename V> void publish(T& field, V&& value) {
        field = std::forward<V>(value);
        Q_EMIT changed();
    }

    // What the agent's files held at one reading; absent where a file could not be read or
    // decoded.
    struct FilesRead {
        std::optional<Agent::Config> config;
        std::optional<Account> account;
        std::optional<BridgeStatus> status;
    };
    // Which files a reading leaves as they were shown where it finds them missing.
    struct MissingKept {
        bool config = false;
        bool account = false;
        bool status = false;
    };

    void tick();
    void timerTick();
    void countTicksFrom(double firstIn);
    void tickNowAndCountFromHere();
    void publishRefresh(const Agent::LaunchState& reported);
    void publishChangedFiles(FilesRead files, MissingKept kept);
    [[nodiscard]] Agent::LaunchState judged(const Agent::LaunchState& job);
    [[nodiscard]] FilesRead readFiles() const;
    void publishFiles(const FilesRead& files, MissingKept kept);
    [[nodiscard]] static MissingKept foundIn(const FilesRead& files);
    void filesChanged();
    void refreshFiles();
    void jobChanged();
    [[nodiscard]] Agent::Config withChosenSettings(Agent::Config config) const;
    void heal();
    void restartSoon();
    void startCommand(const QString& word);
    void handleSignInLine(const QJsonObject& line);
    void handleSignInExit();
    void handleSignInStartFailure();
    void runNextConfigSet();
    [[nodiscard]] std::optional<BridgeStatus> statusOnDisk() const;
    [[nodiscard]] bool accepted(const BridgeStatus& status, qint64 jobPid) const;

    Services m_services;

    // Published.
    bool m_loaded = false;
    std::optional<qint64> m_pid;
    std::optional<BridgeStatus> m_status;
    std::optional<Account> m_account;
    Agent::Config m_config;
    std::optional<QString> m_updatedOnDisk;
    bool m_signingIn = false;
    std::optional<QUrl> m_signInURL;
    bool m_signInBrowserFailed = false;
    bool m_checkingForUpdates = false;
    std::optional<Notice> m_notice;

    // Private state.
    std::shared_ptr<ScheduledItem> m_timer;
    std::optional<double> m_lastTick;
    bool m_tickCarriedByChange = false;
    MissingKept m_foundAtLastTick; // which files the last full reading found
    bool m_nextTickByTheTimer = false;
    int m_changesSinceTick = 0;
    std::optional<double> m_changeAfterTick; // how long after the last tick the first change since came
    std::shared_ptr<Agent::RunningCommand> m_signInProcess;
    double m_lastHeal = distantPast;
    std::optional<double> m_noPidSince;
    std::optional<double> m_staleSince;
    std::optional<double> m_noAnswerSince;
    std::shared_ptr<ScheduledItem> m_restartQueued;
    QString m_version;
    // config-set commands run one at a time, in the order the changes were made.
    struct ConfigChange {
        QString key;
        std::optional<QString> value;
    };
    QQueue<ConfigChange> m_pendingConfigSets;
    // The value the user chose for each key whose change is not yet written (or failed): shown
    // over what config.env says until then, so that a re-read does not spring a switch back.
    QHash<QString, std::optional<QString>> m_chosenSettings;
    QHash<QString, int> m_unwrittenChanges;
    bool m_configSetRunning = false;
    quint64 m_configSetSerial = 0;
    std::shared_ptr<ScheduledItem> m_configSetWatchdog;
    // Each sign-in's callbacks carry its number; those of an earlier one are ignored.
    quint64 m_signInSerial = 0;
    // At most one job probe is out at a time.
    bool m_probing = false;
    bool m_refreshAgain = false;
    bool m_hasRefreshed = false;
    std::unique_ptr<FileWatch> m_filesWatch;
    std::shared_ptr<ScheduledItem> m_filesRead;
    std::unique_ptr<FileWatch> m_jobWatch;
    std::shared_ptr<ScheduledItem> m_jobLook;
};
