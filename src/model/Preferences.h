#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

// The application's own preferences, kept by QSettings apart from the agent's config.env: they
// shape what this program does on the desktop, not what the agent does.
class Preferences : public QObject {
    Q_OBJECT

public:
    static constexpr char notifyKey[] = "notifyWhenReaderNeedsAttention";
    static constexpr char startWithDesktopKey[] = "startWithDesktop";

    explicit Preferences(QObject* parent = nullptr);

    // "Notify when the reader needs attention"; on unless the user turned it off.
    [[nodiscard]] bool notifyWhenAttentionNeeded() const { return m_notify; }
    void setNotifyWhenAttentionNeeded(bool on);

    // Where the main window was when the user last left it, as the window saved it; empty until
    // then.
    [[nodiscard]] static QByteArray mainWindowGeometry();
    static void setMainWindowGeometry(const QByteArray& geometry);

    // "Start with the desktop" as the user set it; absent until the user has chosen.
    [[nodiscard]] std::optional<bool> startWithDesktop() const { return m_startWithDesktop; }
    void setStartWithDesktop(bool on);

Q_SIGNALS:
    void changed();

private:
    bool m_notify = true;
    std::optional<bool> m_startWithDesktop;
};
