#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class BridgeModel;
class Preferences;

// "Start with the desktop": the application's own login entry, which starts it at login with no
// window, in the tray, beside the agent that the job runner starts. On by default once this
// reader is signed in (or has an access token); the user's own choice wins once made.
class DesktopStart : public QObject {
    Q_OBJECT

public:
    // The option that starts the application without opening its window.
    static constexpr char hiddenOption[] = "--hidden";

    struct Launch {
        QString executable;           // the program the desktop runs; empty: write no entry at all
        QString desktopId;            // the application's desktop entry id, for its icon
        std::optional<QString> label; // the job label to pass on, when the environment sets one
    };

    DesktopStart(const BridgeModel* model, Preferences* preferences, Launch launch,
                 QObject* parent = nullptr);

    // The switch as it shows: the user's choice, else whether the reader is signed in.
    [[nodiscard]] bool isOn() const;
    void setOn(bool on);

    // Why the entry could not be written or removed the last time it was tried; empty when it was.
    [[nodiscard]] QString problem() const { return m_problem; }

    // The entry's file name in the autostart folder, one per label.
    [[nodiscard]] static QString entryName(const std::optional<QString>& label);
    // Its whole text; absent when the program's path cannot be written in an Exec line.
    [[nodiscard]] static std::optional<QByteArray> entryText(const Launch& launch);

Q_SIGNALS:
    void changed();

private:
    void sync();

    const BridgeModel* m_model;
    Preferences* m_preferences;
    Launch m_launch;
    std::optional<bool> m_applied; // what the folder was last made to say
    QString m_problem;
};
