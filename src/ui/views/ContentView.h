#pragma once

#include "status/BridgeStatus.h"
#include "status/Rows.h"
#include "ui/controls/Theme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BridgeModel;
class CoalescedUpdate;
class HeaderView;
class LastTapView;
class NoticeAlert;
class QShortcut;
class SignInActions;
class SignInSheet;
class StatusRow;
class UpdateBanner;

// The whole content of the main window: the update banner, the header with the verdict, the four
// status rows, the last tap, and the sign-in actions; it also presents the sign-in sheet and the
// notice alert. It holds no state of its own and follows the model after every change; a change
// that alters nothing it shows costs no measuring, layout or painting.
// It is 560 wide (grown with the text scale) and exactly as tall as its content; it keeps its fixed size up
// to date, so a window that follows its content's size needs nothing more.
class ContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 560;
    // The width at the present text scale.
    [[nodiscard]] static int scaledContentWidth() { return Theme::scaled(contentWidth); }

    // What it shows before the model's first refresh has published: the model as it is (a
    // preview, or a model that has refreshed), or nothing until then, for a window that is shown
    // only after it: laying out a state nobody sees costs a cold start its text and fonts twice.
    enum class FirstShown { modelNow, afterFirstRefresh };

    explicit ContentView(BridgeModel* model, QWidget* parent = nullptr,
                         FirstShown first = FirstShown::modelNow);
    ~ContentView() override;

    // Draws in the given appearance whatever the desktop uses; absent follows the desktop.
    void setAppearance(std::optional<Appearance> appearance);
    [[nodiscard]] Appearance appearance() const;

    // Where "now" comes from for the age of the last tap, in seconds since 1970-01-01 UTC.
    void setClock(std::function<double()> clock);
    // Off for a still image: the age stops counting on its own.
    void setLiveUpdates(bool live);

    // Brings everything up to the model's present state at once, without waiting for the
    // coalesced update.
    void syncNow();

    // Nothing high until it shows something: asked before the first refresh, it measures nothing.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Everything the banner, header, rows, last tap and actions show.
    struct Shown {
        std::optional<QString> updatedOnDisk;
        QString subtitle;
        Row verdict, bridge, reader, event, account;
        std::optional<LastScan> lastTap;
        bool signedOutLayout = true;
        bool canChange = false;
        bool canSignOut = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    [[nodiscard]] Shown shownFromModel() const;
    void applyShown(const Shown& shown);

    void applyAppearance();
    void syncPresentations();
    void syncSheet();
    void syncNotice();
    void activateDefaultButton();
    void syncDefaultKey();

    BridgeModel* m_model;
    std::optional<Appearance> m_forcedAppearance;

    UpdateBanner* m_banner;
    HeaderView* m_header;
    StatusRow* m_bridgeRow;
    StatusRow* m_readerRow;
    StatusRow* m_eventRow;
    StatusRow* m_accountRow;
    QWidget* m_lastTapBlock;
    LastTapView* m_lastTap;
    SignInActions* m_actions;
    QShortcut* m_returnKey;
    QShortcut* m_enterKey;
    CoalescedUpdate* m_update;

    std::optional<Shown> m_shown;
    bool m_waitingForFirstRefresh = false;
    QPointer<SignInSheet> m_sheet;
    QPointer<NoticeAlert> m_alert;
};
