/*
 * Runs ContentView against a BridgeModel on a FakeWorld and checks what it shows, how large it
 * gets and how much work it does. The model starts either from a ready-made Preview or from an
 * account and status written into the FakeWorld; in the second case later changes arrive when the
 * fake clock moves by one refresh interval. The view catches up from the event loop, so settle()
 * or drain() comes between a change and most checks. The world is created before the model and the
 * model before the window, so each outlives what uses it. Effects of clicks are read from the fake
 * agent, the fake desktop or the model.
 */
#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/Badge.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/views/ContentView.h"
#include "ui/views/NoticeAlert.h"
#include "ui/views/SignInSheet.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>

// These types are used as columns in the data tables, so they are declared at global scope before
// the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(BridgeModel::Preview)
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(std::optional<QString>)

using WidgetTest::child;
using WidgetTest::settle;

namespace {

// The argument separates two cases that actionLayouts treats differently: std::nullopt is an
// account without an e-mail, and QString() is one whose e-mail is empty.
Account account(std::optional<QString> email = QStringLiteral("ada@example.org")) {
    Account result;
    result.user_email = std::move(email);
    result.user_name = QStringLiteral("Ada Lovelace");
    result.organization_name = QStringLiteral("Analytical Society");
    return result;
}

// A healthy status with one reader. It has no last tap, so the last-tap block stays hidden unless
// a test adds a scan.
BridgeStatus running(const QString& auth = QStringLiteral("ok")) {
    BridgeStatus status;
    status.pid = 42;
    status.auth = auth;
    status.mode = QStringLiteral("door");
    status.readers = QStringList{QStringLiteral("ACS ACR122U PICC Interface 00 00")};
    return status;
}

// The pid is 42 as in running(), also when there is no status; that is how the "agent starting"
// row gets an agent without a status.
BridgeModel::Preview preview(std::optional<BridgeStatus> status, std::optional<Account> who,
                             Agent::Config config = {}) {
    BridgeModel::Preview result;
    result.status = std::move(status);
    result.account = std::move(who);
    result.config = std::move(config);
    result.loaded = true;
    result.pid = 42;
    return result;
}

const Agent::Config withToken{{QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("tok")}};

// Reads the text property through the meta-object, so it works for QLabel and WrappingLabel alike.
// A missing widget gives "<missing>", which differs from an empty label.
QString text(const QObject* parent, const char* name) {
    const QWidget* label = child<QWidget>(parent, name);
    return label ? label->property("text").toString() : QStringLiteral("<missing>");
}

// Shown as its own window, the way the shell shows it.
struct Window {
    ContentView view;
    explicit Window(BridgeModel* model)
        : view(model) {
        // A child's isVisible() is true only once its ancestors are shown too, so the visibility
        // checks need the window on screen.
        view.show();
    }
};

// Counts what a window does on its own: the paints of every widget in it, and the layout requests
// that a size change anywhere inside sends up to it.
class WorkCounter : public QObject {
public:
    // The filter goes on the window and the widgets in it at this moment; one created later is not
    // counted. Build the counter after drain(), or the window's first layout and paint count as
    // well.
    explicit WorkCounter(QWidget* window)
        : m_window(window) {
        window->installEventFilter(this);
        for (QWidget* widget : window->findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    // One entry per paint event, repeats included. A widget without an object name adds an empty
    // string, so a comparison with an empty list still notices it.
    QStringList painted;
    QRegion paintedArea; // in the window's coordinates
    int layoutRequests = 0;

protected:
    // The cast to QWidget holds because the constructor installs the filter on widgets only.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            painted << widget->objectName();
            // A paint event's region is in the widget's own coordinates; it is moved into the
            // window's before being added to the union.
            paintedArea +=
                static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_window, QPoint()));
        } else if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        // Returning false passes the event on, so the widgets still lay out and paint while they
        // are being counted.
        return false;
    }

private:
    QWidget* m_window;
};

// Everything the event loop owes the window, layouts and paints included, done now.
void drain() {
    // The first settle() delivers what is already posted, processEvents() handles window system
    // events and timers, and the second settle() takes what those posted in turn, deferred
    // deletions included.
    settle();
    QCoreApplication::processEvents();
    settle();
}

} // namespace

class TestContentView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The subtitle is the account's e-mail if it has one, even an empty one, else the access token
    // text, else "Not signed in". The sign-in button shows when there is neither account nor
    // token, or when the agent reports signed_out, and it then takes the place of the other two
    // buttons.
    void actionLayouts_data() {
        QTest::addColumn<BridgeModel::Preview>("state");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("signInShown");
        QTest::addColumn<bool>("changeShown");
        QTest::addColumn<bool>("changeEnabled");
        QTest::addColumn<bool>("signOutShown");

        QTest::newRow("nothing set up")
            << preview(std::nullopt, std::nullopt) << "Not signed in" << true << false << false << false;
        QTest::newRow("no account while the agent runs")
            << preview(running(), std::nullopt) << "Not signed in" << true << false << false << false;
        QTest::newRow("signed in") << preview(running(), account()) << "ada@example.org" << false << true
                                   << true << true;
        QTest::newRow("signed in, agent starting")
            << preview(std::nullopt, account()) << "ada@example.org" << false << true << true << true;
        // The e-mail stays in the subtitle although the agent is signed out; only the buttons
        // change.
        QTest::newRow("account but the agent reports signed out")
            << preview(running(QStringLiteral("signed_out")), account()) << "ada@example.org" << true << false
            << false << false;
        // A token disables Change even with an account present, while Sign Out depends on the
        // account alone and stays.
        QTest::newRow("account and an access token") << preview(running(), account(), withToken)
                                                     << "ada@example.org" << false << true << false << true;
        QTest::newRow("access token only") << preview(running(), std::nullopt, withToken)
                                           << "Using an access token" << false << true << false << false;
        QTest::newRow("access token only, agent signed out")
            << preview(running(QStringLiteral("signed_out")), std::nullopt, withToken)
            << "Using an access token" << true << false << false << false;
        QTest::newRow("account without e-mail")
            << preview(running(), account(std::nullopt)) << "Not signed in" << false << true << true << true;
        QTest::newRow("account without e-mail, with a token")
            << preview(running(), account(std::nullopt), withToken) << "Using an access token" << false
            << true << false << true;
        QTest::newRow("empty e-mail is still the e-mail")
            << preview(running(), account(QString())) << "" << false << true << true << true;
    }

    void actionLayouts() {
        QFETCH(BridgeModel::Preview, state);
        QFETCH(QString, subtitle);
        QFETCH(bool, signInShown);
        QFETCH(bool, changeShown);
        QFETCH(bool, changeEnabled);
        QFETCH(bool, signOutShown);
        FakeWorld world;
        BridgeModel model(world.services(), state);
        Window window(&model);

        QCOMPARE(text(&window.view, "subtitle"), subtitle);
        auto* signIn = child<QPushButton>(&window.view, "signInButton");
        auto* change = child<QPushButton>(&window.view, "changeButton");
        auto* signOut = child<QPushButton>(&window.view, "signOutButton");
        // Stops here if a button is missing, before the pointers are used below.
        QVERIFY(signIn && change && signOut);
        QCOMPARE(signIn->text(), QStringLiteral("Sign in with Kivu\u2026"));
        QCOMPARE(change->text(), QStringLiteral("Change Organization or Event\u2026"));
        QCOMPARE(signOut->text(), QStringLiteral("Sign Out"));
        QCOMPARE(signIn->isVisible(), signInShown);
        QCOMPARE(change->isVisible(), changeShown);
        // Where the button is hidden, the table's false in this column is only a filler, so it is
        // not checked.
        if (changeShown)
            QCOMPARE(change->isEnabled(), changeEnabled);
        QCOMPARE(signOut->isVisible(), signOutShown);
        if (signInShown) {
            // Centred: the same room on both sides.
            const QRect inRow = signIn->geometry();
            // The right edge is inclusive, hence the extra 1. A button 160 wide in a row of 520
            // spans 180 to 339, which leaves 180 on the left and 520 - 339 - 1 = 180 on the right.
            // One pixel of difference is allowed for an odd remainder.
            QVERIFY(qAbs(inRow.left() - (signIn->parentWidget()->width() - inRow.right() - 1)) <= 1);
            QVERIFY(signIn->width() >= 160);
        }
        if (changeShown && signOutShown)
            QVERIFY(change->geometry().right() < signOut->geometry().left());
    }

    void buttonsCallTheModel_data() {
        QTest::addColumn<BridgeModel::Preview>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");

        QTest::newRow("sign in") << preview(std::nullopt, std::nullopt) << "signInButton"
                                 << "signin --json";
        QTest::newRow("change organization or event signs in again")
            << preview(running(), account()) << "changeButton"
            << "signin --json";
        QTest::newRow("sign out") << preview(running(), account()) << "signOutButton"
                                  << "signout";
    }

    // Exactly one agent call is expected, so neither opening the window with a preview nor the
    // click may start anything else.
    void buttonsCallTheModel() {
        QFETCH(BridgeModel::Preview, state);
        QFETCH(QString, button);
        QFETCH(QString, command);
        FakeWorld world;
        BridgeModel model(world.services(), state);
        Window window(&model);

        auto* target = window.view.findChild<QPushButton*>(button);
        // Clicks only on a button that the state really shows, since the button exists in the
        // other layouts too.
        QVERIFY(target && target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(world.agent->calls.size(), 1);
        QCOMPARE(world.agent->calls.first().arguments.join(QLatin1Char(' ')), command);
    }

    void returnKey_data() {
        QTest::addColumn<BridgeModel::Preview>("state");
        QTest::addColumn<int>("streamsStarted");

        QTest::newRow("signed-out layout: Return signs in") << preview(std::nullopt, std::nullopt) << 1;
        QTest::newRow("signed out by the agent: Return signs in")
            << preview(running(QStringLiteral("signed_out")), account()) << 1;
        QTest::newRow("signed-in layout: Return does nothing") << preview(running(), account()) << 0;
    }

    // The key is sent to the view and not to a button, so it tests whether the layout has a
    // default button that Return reaches.
    void returnKey() {
        QFETCH(BridgeModel::Preview, state);
        QFETCH(int, streamsStarted);
        FakeWorld world;
        // Lets the sign-in process start, so that a press of Return shows up in streamsStarted.
        world.agent->streamFails = false;
        BridgeModel model(world.services(), state);
        Window window(&model);
        window.view.activateWindow();
        // Activation arrives through the event loop, so the test waits for it before sending the
        // key.
        QVERIFY(QTest::qWaitForWindowActive(&window.view));

        QTest::keyClick(&window.view, Qt::Key_Return);
        QCOMPARE(world.agent->streamsStarted, streamsStarted);
    }

    // Each row widget is compared with the model row of the same name, so a widget wired to
    // another row's data shows up as soon as the two differ.
    void rowsShowTheirOwnRow() {
        FakeWorld world;
        BridgeStatus status = running();
        status.readers = QStringList{};
        status.now = QList<Occurrence>{};
        status.next = Occurrence{QStringLiteral("Chess"), QStringLiteral("2030-01-01T10:00:00Z"), QString()};
        BridgeModel model(world.services(), preview(status, std::nullopt));
        Window window(&model);

        // The row names are searched from the view, but "title", "badge", "icon" and "detail" only
        // inside a row, because those names occur once in each of them.
        const QList<std::pair<const char*, Row>> rows = {{"bridgeRow", model.bridgeRow()},
                                                         {"readerRow", model.readerRow()},
                                                         {"eventRow", model.eventRow()},
                                                         {"accountRow", model.accountRow()}};
        QStringList titles;
        for (const auto& [name, row] : rows) {
            const QWidget* widget = child<QWidget>(&window.view, name);
            QVERIFY(widget);
            titles << text(widget, "title");
            QCOMPARE(child<Badge>(widget, "badge")->text(), row.badge);
            QCOMPARE(child<Badge>(widget, "badge")->tone(), row.tone);
            QCOMPARE(child<SymbolView>(widget, "icon")->tone(), row.tone);
            QCOMPARE(text(widget, "detail"), row.detail);
        }
        // This order is that of the list above, not of the screen; the y comparisons at the end
        // check the order on screen.
        QCOMPARE(titles, (QStringList{QStringLiteral("Bridge"), QStringLiteral("Reader"),
                                      QStringLiteral("Event"), QStringLiteral("Account")}));
        QCOMPARE(child<SymbolView>(child<QWidget>(&window.view, "bridgeRow"), "icon")->symbol(),
                 QStringLiteral("dot.radiowaves.left.and.right"));
        QCOMPARE(child<SymbolView>(child<QWidget>(&window.view, "readerRow"), "icon")->symbol(),
                 QStringLiteral("wave.3.right.circle"));
        QCOMPARE(child<SymbolView>(child<QWidget>(&window.view, "eventRow"), "icon")->symbol(),
                 QStringLiteral("calendar"));
        QCOMPARE(child<SymbolView>(child<QWidget>(&window.view, "accountRow"), "icon")->symbol(),
                 QStringLiteral("person.crop.circle"));
        QCOMPARE(child<Badge>(&window.view, "overallBadge")->text(), model.overall().badge);
        QCOMPARE(child<Badge>(&window.view, "overallBadge")->tone(), model.overall().tone);
        // The rows are stacked in that order, top to bottom.
        QVERIFY(child<QWidget>(&window.view, "bridgeRow")->y() <
                child<QWidget>(&window.view, "readerRow")->y());
        QVERIFY(child<QWidget>(&window.view, "readerRow")->y() <
                child<QWidget>(&window.view, "eventRow")->y());
        QVERIFY(child<QWidget>(&window.view, "eventRow")->y() <
                child<QWidget>(&window.view, "accountRow")->y());
    }

    // The model starts without a preview and the world has no account yet, so the first subtitle
    // is "Not signed in". The account reaches the view only through the refresh.
    void followsTheModelAfterARefresh() {
        FakeWorld world;
        BridgeModel model(world.services());
        Window window(&model);
        QCOMPARE(text(&window.view, "subtitle"), QStringLiteral("Not signed in"));

        world.writeAccount();
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        QCOMPARE(text(&window.view, "subtitle"), QStringLiteral("ada@example.org"));
        QVERIFY(!child<QPushButton>(&window.view, "signInButton")->isVisible());
        QVERIFY(child<QPushButton>(&window.view, "signOutButton")->isVisible());
    }

    // What counts is that the version on disk differs from the running one, not that it is newer:
    // with 2.0.0 running, 1.9.0-beta 3 is announced as well. An empty expected text stands for no
    // banner.
    void updateBanner_data() {
        QTest::addColumn<std::optional<QString>>("onDisk");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same version on disk: no banner")
            << std::optional<QString>(QStringLiteral("2.0.0")) << QString();
        QTest::newRow("nothing readable on disk: no banner") << std::optional<QString>() << QString();
        QTest::newRow("newer version")
            << std::optional<QString>(QStringLiteral("2.0.1")) << "Kivu RFID Bridge was updated to 2.0.1.";
        QTest::newRow("older version, shown as it is")
            << std::optional<QString>(QStringLiteral("1.9.0-beta 3"))
            << "Kivu RFID Bridge was updated to 1.9.0-beta 3.";
    }

    void updateBanner() {
        QFETCH(std::optional<QString>, onDisk);
        QFETCH(QString, expected);
        FakeWorld world;
        world.desktop->versionOnDisk = onDisk;
        // The argument is the version the running app takes itself to be, to be compared with
        // versionOnDisk.
        BridgeModel model(world.services(QStringLiteral("2.0.0")));
        Window window(&model);

        auto* banner = child<QWidget>(&window.view, "updateBanner");
        QCOMPARE(banner->isVisible(), !expected.isEmpty());
        // The checks below need a visible banner, so the rows without one end here.
        if (expected.isEmpty())
            return;
        QCOMPARE(text(banner, "updateText"), expected);
        // The banner sits at the very top and pushes the header below itself.
        QCOMPARE(banner->y(), 0);
        QVERIFY(banner->geometry().bottom() < child<QWidget>(&window.view, "header")->y());
        auto* relaunch = child<QPushButton>(banner, "relaunchButton");
        QCOMPARE(relaunch->text(), QStringLiteral("Relaunch"));
        QVERIFY(relaunch->geometry().right() > banner->width() / 2);

        QTest::mouseClick(relaunch, Qt::LeftButton);
        // Relaunching takes both halves: one new start and one termination of the running app.
        QCOMPARE(world.desktop->started.size(), 1);
        QCOMPARE(world.desktop->terminations, 1);
    }

    // Outside text holding a word longer than the line (an identifier, a long number, a
    // version) breaks inside the word: it stays within the window, which keeps its width and
    // grows in height instead.
    void aLongWordStaysInsideTheWindow_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("label");
        QTest::newRow("row detail") << QStringLiteral("eventRow") << QStringLiteral("detail");
        QTest::newRow("last-tap message")
            << QStringLiteral("lastTapBlock") << QStringLiteral("lastTapMessage");
        QTest::newRow("header e-mail") << QStringLiteral("header") << QStringLiteral("subtitle");
        QTest::newRow("update banner") << QStringLiteral("updateBanner") << QStringLiteral("updateText");
    }

    void aLongWordStaysInsideTheWindow() {
        QFETCH(QString, where);
        QFETCH(QString, label);
        // 72 digits with no place to break. The same word goes into the version, the e-mail, the
        // schedule error and the tap message, so one world serves all four rows of the table.
        const QString word = QStringLiteral("1234567890").repeated(7) + QStringLiteral("12");
        FakeWorld world;
        world.desktop->versionOnDisk = QStringLiteral("3.0.0-") + word;
        // The pid matches the one given to writeStatus below, so the status belongs to the running
        // agent.
        world.agent->state = {true, 42};
        const QByteArray quoted = word.toLatin1();
        world.writeAccount("{\"user_email\":\"" + quoted + "@example.org\"}");
        world.writeStatus(42, 0,
                          "\"auth\":\"ok\",\"readers\":[\"R\"],\"schedule_error\":\"Unknown badge " + quoted +
                              "\",\"last_scan\":{\"at\":1,\"ok\":false,\"message\":\"Unknown badge " +
                              quoted + "\"}");
        BridgeModel model(world.services(QStringLiteral("2.0.0")));
        Window window(&model);
        settle();

        auto* shown =
            child<WrappingLabel>(child<QWidget>(&window.view, qPrintable(where)), qPrintable(label));
        QVERIFY(shown);
        // Makes sure the word really reached this label; otherwise the geometry checks could pass
        // on a short text.
        QVERIFY2(shown->text().contains(word), qPrintable(shown->text()));
        QCOMPARE(window.view.width(), ContentView::contentWidth);
        const QRect inView(shown->mapTo(&window.view, QPoint()), shown->size());
        // With a content width of 560, the label has to lie within columns 20 to 539.
        QVERIFY2(inView.left() >= 20 && inView.right() < ContentView::contentWidth - 20,
                 qPrintable(QStringLiteral("%1..%2").arg(inView.left()).arg(inView.right())));
        // It took more than one line, and it has the height all of them need.
        QVERIFY(shown->sizeHint().width() > shown->width());
        QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
        // At least two lines tall, so the word was wrapped and not cut off on a single line.
        QVERIFY(shown->height() >= 2 * shown->fontMetrics().height());
    }

    void lastTap_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("checked in") << true << "checkmark.circle.fill" << Tone::good;
        QTest::newRow("refused") << false << "xmark.circle.fill" << Tone::bad;
    }

    void lastTap() {
        QFETCH(bool, ok);
        QFETCH(QString, symbol);
        QFETCH(Tone, tone);
        FakeWorld world;
        BridgeStatus status = running();
        // Holds tags and characters outside ASCII, and the label must give the same string back.
        const QString message = QStringLiteral("Grace Hopper checked in \u2014 <b>Club</b> \u00b7 Chess");
        status.last_scan = LastScan{1'000'000.0, ok, message};
        BridgeModel model(world.services(), preview(status, account()));
        Window window(&model);

        auto* block = child<QWidget>(&window.view, "lastTapBlock");
        QVERIFY(block->isVisible());
        QVERIFY(block->y() > child<QWidget>(&window.view, "accountRow")->y());
        QCOMPARE(text(block, "lastTapTitle"), QStringLiteral("Last tap"));
        QCOMPARE(child<SymbolView>(block, "lastTapMark")->symbol(), symbol);
        QCOMPARE(child<SymbolView>(block, "lastTapMark")->tone(), tone);
        auto* shown = child<WrappingLabel>(block, "lastTapMessage");
        QCOMPARE(shown->text(), message);
        QVERIFY(shown->isSelectable());
    }

    void noLastTapWithoutAScan_data() {
        QTest::addColumn<BridgeModel::Preview>("state");
        QTest::newRow("no status file yet") << preview(std::nullopt, account());
        QTest::newRow("status without a tap") << preview(running(), account());
    }

    // The first half checks that the hidden block leaves no gap: the view is exactly as tall as it
    // asks to be at its content width.
    void noLastTapWithoutAScan() {
        QFETCH(BridgeModel::Preview, state);
        FakeWorld world;
        BridgeModel model(world.services(), state);
        Window window(&model);
        QVERIFY(!child<QWidget>(&window.view, "lastTapBlock")->isVisible());
        QCOMPARE(window.view.height(), window.view.heightForWidth(ContentView::contentWidth));

        // The same state with a tap added. The status is replaced by running() because one of the
        // rows has none to add a tap to.
        BridgeModel::Preview tapped = state;
        tapped.status = running();
        // A time of zero still counts as a tap: the window has to grow for it.
        tapped.status->last_scan = LastScan{0, true, QStringLiteral("x")};
        BridgeModel withTap(world.services(), tapped);
        Window other(&withTap);
        QVERIFY(other.view.height() > window.view.height());
    }

    // The main window appears once the first refresh has published. Its content is laid out
    // once, for what that refresh brought, and not first for the empty state nobody sees; and it
    // is laid out when the refresh says so, before anyone who shows the window on that signal.
    void aWindowShownAfterTheFirstRefreshIsLaidOutOnceForIt() {
        FakeWorld world;
        // Holds back the answer about the agent, so the first refresh stays unfinished until
        // answerProbe() below.
        world.agent->holdProbes = true;
        world.writeAccount();
        BridgeModel model(world.services());
        ContentView view(&model, nullptr, ContentView::FirstShown::afterFirstRefresh);
        // Empty, not "Not signed in": before the first refresh the view has not even filled in the
        // signed-out state.
        QCOMPARE(text(&view, "subtitle"), QString());
        // Asked for its size meanwhile (a window fitting itself to it), it measures nothing.
        QCOMPARE(view.sizeHint().height(), 0);
        QCOMPARE(view.heightForWidth(560), 0);
        QCOMPARE(view.minimumSizeHint().height(), 0);
        QString subtitleWhenShown;
        // Direct slots run in the order they were connected, so this one comes after any that the
        // view connected in its constructor, and it sees what a window shown on this signal would
        // show.
        connect(&model, &BridgeModel::firstRefreshDone, &view,
                [&] { subtitleWhenShown = text(&view, "subtitle"); });
        // The signal arrives within this call, so the checks follow without settle().
        world.agent->answerProbe({true, 42});
        QCOMPARE(subtitleWhenShown, QStringLiteral("ada@example.org"));
        QVERIFY(view.height() > 0);
    }

    // The clock stands 95 seconds after the tap, which reads as 1 min, 35 sec. Time moves only
    // when the test changes now, so the texts and timer intervals are exact.
    void ageCountsUpWithTheClock() {
        FakeWorld world;
        BridgeStatus status = running();
        status.last_scan = LastScan{1'000'000.0, true, QStringLiteral("Ada checked in")};
        BridgeModel model(world.services(), preview(status, account()));
        double now = 1'000'095.0;
        Window window(&model);
        // The lambda holds a reference to now, so assigning to the variable is enough to move the
        // view's clock.
        window.view.setClock([&now] { return now; });

        auto* age = child<QLabel>(&window.view, "lastTapAge");
        QCOMPARE(age->text(), QStringLiteral("1 min, 35 sec ago"));

        auto* timer = child<QTimer>(&window.view, "ageTimer");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        now += 30.4;
        // Fires the timer by the name of its signal instead of waiting for it; QTimer::timeout is
        // a private signal and cannot be emitted from here.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(age->text(), QStringLiteral("2 min, 5 sec ago"));
        // The age is worked out by the view alone; the time stored in the model stays as it was.
        QCOMPARE(model.status()->last_scan->at, 1'000'000.0);
        // It wakes when the text changes, and only then: at the next second, and once it reads
        // in hours, at the next minute.
        QVERIFY(timer->isActive());
        // The age is now 125.4 seconds, and the text next changes at 126, so 0.6 seconds remain.
        QCOMPARE(timer->interval(), 600);
        now = 1'000'000.0 + 2 * 3600 + 5 * 60 + 9;
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCOMPARE(age->text(), QStringLiteral("2 hr, 5 min ago"));
        // 2 hr, 5 min and 9 sec have passed. Seconds are no longer shown, so the next change is a
        // full minute away from those 9 seconds: 51 seconds.
        QCOMPARE(timer->interval(), 51'000);

        window.view.setLiveUpdates(false);
        QVERIFY(!timer->isActive());
    }

    void sizeFollowsTheContent() {
        FakeWorld world;
        BridgeStatus status = running();
        // preview() takes the status by value, so the error added on the next line reaches only
        // the second model.
        BridgeModel shortModel(world.services(), preview(status, account()));
        status.schedule_error = QStringLiteral("A long explanation of what went wrong. ").repeated(8);
        BridgeModel longModel(world.services(), preview(status, account()));
        Window shortWindow(&shortModel);
        Window longWindow(&longModel);

        for (const ContentView* view : {&shortWindow.view, &longWindow.view}) {
            QCOMPARE(view->width(), 560);
            QCOMPARE(view->height(), view->heightForWidth(560));
        }
        // Asks for a clear gain of more than 36 pixels, not just a rounding difference.
        QVERIFY(longWindow.view.height() > shortWindow.view.height() + 3 * 12);
        // The whole detail is on screen: the label is as tall as its wrapped text needs.
        auto* detail = child<WrappingLabel>(child<QWidget>(&longWindow.view, "eventRow"), "detail");
        QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
    }

    void resizesWhenADetailGrows() {
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeAccount();
        world.writeStatus(42, 0, j("'auth':'ok','readers':['R'],'schedule_error':'Short.'"));
        BridgeModel model(world.services());
        Window window(&model);
        const int before = window.view.height();

        const QByteArray longError = QByteArray("Something went wrong with the schedule. ").repeated(6);
        world.writeStatus(42, 0,
                          "\"auth\":\"ok\",\"readers\":[\"R\"],\"schedule_error\":\"" + longError + "\"");
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        QCOMPARE(model.eventRow().detail, QString::fromLatin1(longError));
        // A view built from scratch for the new data is the yardstick: the window that grew must
        // end up as tall as one that never had the short text.
        ContentView fresh(&model);
        QCOMPARE(window.view.height(), fresh.heightForWidth(ContentView::contentWidth));
        QVERIFY(window.view.height() > before);
    }

    // Plays a whole sign-in by hand: the click starts the stream, onLine() delivers a line from
    // the agent, and onExit() ends the process. Sheet and alert are looked up again after each
    // step, because they are created and deleted from the event loop.
    void signInSheetFollowsSigningIn() {
        FakeWorld world;
        BridgeModel model(world.services(), preview(std::nullopt, std::nullopt));
        Window window(&model);
        QVERIFY(!window.view.findChild<SignInSheet*>());

        QTest::mouseClick(child<QPushButton>(&window.view, "signInButton"), Qt::LeftButton);
        settle();
        auto* sheet = window.view.findChild<SignInSheet*>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // The sheet blocks its window, not the application: the window's own buttons do nothing
        // while it is up, and Return no longer reaches the window's default button.
        QCOMPARE(sheet->windowModality(), Qt::NonModal);
        // Remembers the calls made so far, the sign-in's own included, so that the blocked key and
        // click can be shown to add none.
        const int calls = world.agent->calls.size();
        QTest::keyClick(&window.view, Qt::Key_Return);
        QTest::mouseClick(child<QPushButton>(&window.view, "signInButton"), Qt::LeftButton);
        QCOMPARE(world.agent->calls.size(), calls);

        // A successful sign-in keeps the sheet up until the process has exited; its notice waits
        // for the sheet to go rather than stacking a second modal on the window.
        world.agent->onLine(QJsonObject{{QStringLiteral("ok"), true}});
        settle();
        QVERIFY(sheet->isVisible());
        // The notice is already in the model at this point; only its alert is held back.
        QVERIFY(model.notice());
        QVERIFY(!window.view.findChild<NoticeAlert*>());
        world.agent->onExit(0);
        settle();
        // A null result means the sheet is deleted and not merely hidden; settle() also delivers
        // the deferred deletion.
        QVERIFY(!window.view.findChild<SignInSheet*>());
        auto* alert = window.view.findChild<NoticeAlert*>();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Reader connected"));
    }

    void failedStartShowsItsNoticeAtOnce() {
        FakeWorld world;
        // Makes the start of the stream fail, so no sheet is left to wait for and the notice can
        // show straight away.
        world.agent->streamFails = true;
        BridgeModel model(world.services(), preview(std::nullopt, std::nullopt));
        Window window(&model);
        QTest::mouseClick(child<QPushButton>(&window.view, "signInButton"), Qt::LeftButton);
        settle();
        QVERIFY(!window.view.findChild<SignInSheet*>());
        auto* alert = window.view.findChild<NoticeAlert*>();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Couldn't sign in"));
        QCOMPARE(alert->body(), QStringLiteral("The bridge agent inside the app couldn't start."));
    }

    // Sets the flag directly, with no agent process behind it: the sheet follows the model's state
    // and not the click.
    void sheetClosesWhenTheModelSaysSo() {
        FakeWorld world;
        BridgeModel model(world.services(), preview(running(), account()));
        Window window(&model);
        model.setSigningIn(true);
        settle();
        QVERIFY(window.view.findChild<SignInSheet*>());
        model.setSigningIn(false);
        settle();
        QVERIFY(!window.view.findChild<SignInSheet*>());
        QVERIFY(!model.signingIn());
    }

    void noticeAlert() {
        FakeWorld world;
        BridgeModel model(world.services(), preview(running(), account()));
        Window window(&model);
        QVERIFY(!window.view.findChild<NoticeAlert*>());

        // The line break and the angle brackets must come back from body() unchanged.
        model.setNotice(BridgeModel::Notice{QStringLiteral("Reader connected"),
                                            QStringLiteral("Front door\nSigned in as <ada>.")});
        settle();
        auto* alert = window.view.findChild<NoticeAlert*>(QStringLiteral("noticeAlert"));
        QVERIFY(alert);
        QVERIFY(alert->isVisible());
        QCOMPARE(alert->title(), QStringLiteral("Reader connected"));
        QCOMPARE(alert->body(), QStringLiteral("Front door\nSigned in as <ada>."));
        QCOMPARE(alert->findChildren<QPushButton*>().size(), 1);
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("OK"));

        // A newer notice replaces the texts of the open alert.
        model.setNotice(BridgeModel::Notice{QStringLiteral("Couldn't sign in"), QStringLiteral("Port busy")});
        settle();
        // Still one alert, and the next check reads it through the old pointer: the open alert is
        // updated, not replaced.
        QCOMPARE(window.view.findChildren<NoticeAlert*>().size(), 1);
        QCOMPARE(alert->title(), QStringLiteral("Couldn't sign in"));

        // Closing the alert also has to clear the model's notice. The old pointer is not used
        // after the settle() that follows, since the alert is deleted there.
        QTest::mouseClick(alert->defaultButton(), Qt::LeftButton);
        settle();
        QVERIFY(!model.notice());
        QVERIFY(!window.view.findChild<NoticeAlert*>());
        // Nothing comes back until a new notice is published.
        model.setSigningIn(false);
        settle();
        QVERIFY(!window.view.findChild<NoticeAlert*>());
        model.setNotice(BridgeModel::Notice{QStringLiteral("Again"), QString()});
        settle();
        QVERIFY(window.view.findChild<NoticeAlert*>());
    }

    // The alert has only an OK button, and Escape must clear the model's notice just as a click on
    // OK does.
    void escapeDismissesTheAlertToo() {
        FakeWorld world;
        BridgeModel model(world.services(), preview(running(), account()));
        Window window(&model);
        model.setNotice(BridgeModel::Notice{QStringLiteral("T"), QStringLiteral("M")});
        settle();
        auto* alert = window.view.findChild<NoticeAlert*>();
        QVERIFY(alert);
        QTest::keyClick(alert, Qt::Key_Escape);
        settle();
        QVERIFY(!model.notice());
    }

    void noticeWithdrawnByTheModelClosesQuietly() {
        FakeWorld world;
        BridgeModel model(world.services(), preview(running(), account()));
        Window window(&model);
        model.setNotice(BridgeModel::Notice{QStringLiteral("T"), QStringLiteral("M")});
        settle();
        QVERIFY(window.view.findChild<NoticeAlert*>());
        int changes = 0;
        // Connected only after the notice has been shown, so the count covers the withdrawal
        // alone. A second change would mean that the closing alert had reported back to the model
        // as if the user had dismissed it.
        connect(&model, &BridgeModel::changed, this, [&changes] { ++changes; });
        model.setNotice(std::nullopt);
        settle();
        QVERIFY(!window.view.findChild<NoticeAlert*>());
        QCOMPARE(changes, 1);
    }

    void forcedAppearance_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void forcedAppearance() {
        QFETCH(Appearance, appearance);
        FakeWorld world;
        BridgeModel model(world.services(), preview(running(), account()));
        Window window(&model);
        // Set on a window that is already shown, while the application palette is the light one;
        // the dark row therefore proves that the override reaches the children.
        window.view.setAppearance(appearance);
        QCOMPARE(window.view.appearance(), appearance);
        const Theme theme(appearance);
        auto* badge = child<Badge>(child<QWidget>(&window.view, "bridgeRow"), "badge");
        // The colour check below compares with green, so the row has to be in the good tone first.
        QCOMPARE(badge->tone(), Tone::good);
        QCOMPARE(badge->color(), theme.green());
        // The secondary text colour travels in the palette's PlaceholderText role, so the label is
        // asked for that role and not for its normal text colour.
        QCOMPARE(child<QWidget>(&window.view, "subtitle")->palette().color(QPalette::PlaceholderText),
                 theme.secondaryText());
        QCOMPARE(window.view.palette().color(QPalette::Window), theme.windowBackground());
    }

    void anUnchangedRefreshCostsNothing_data() {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("no tap shown") << j("'auth':'ok','readers':['R']");
        QTest::newRow("a tap shown") << j(
            "'auth':'ok','readers':['R'],'last_scan':{'at':1800000000,'ok':true,'message':'Ada "
            "checked in'}");
    }
    void anUnchangedRefreshCostsNothing() {
        // The agent rewrites its status every two seconds with nothing new but the time.
        QFETCH(QByteArray, status);
        FakeWorld world;
        world.agent->state = {true, 42};
        world.writeAccount();
        world.writeStatus(42, 0, status);
        BridgeModel model(world.services());
        Window window(&model);
        // Stops the age timer, whose repaints in the row with a tap would otherwise be counted as
        // work of the refresh.
        window.view.setLiveUpdates(false);
        // The first paint comes only with exposure. Waiting for it and draining afterwards gets
        // the initial work out of the way before the counter is attached.
        QVERIFY(QTest::qWaitForWindowExposed(&window.view));
        drain();

        WorkCounter counter(&window.view);
        // Three rounds of refresh and rewrite with the same content, each drained completely, so
        // that even delayed work would be counted.
        for (int tick = 0; tick < 3; ++tick) {
            world.time->advance(BridgeModel::refreshInterval);
            world.writeStatus(42, 0, status);
            drain();
        }
        QCOMPARE(counter.painted, QStringList());
        QCOMPARE(counter.layoutRequests, 0);

        // What does change still shows, and only its own part is painted again.
        world.writeStatus(42, 0, status + j(",'schedule_error':'No event today.'"));
        world.time->advance(BridgeModel::refreshInterval);
        drain();
        QCOMPARE(model.eventRow().detail, QStringLiteral("No event today."));
        QVERIFY(counter.painted.contains(QStringLiteral("detail")));
        // The logo stands for the parts that did not change; a repaint of the whole window would
        // include it.
        QVERIFY(!counter.painted.contains(QStringLiteral("logo")));
    }

    void theAgeMovesNothingButItself() {
        FakeWorld world;
        BridgeStatus status = running();
        status.last_scan = LastScan{1'000'000.0, true, QStringLiteral("Ada checked in")};
        BridgeModel model(world.services(), preview(status, account()));
        double now = 1'000'005.0;
        Window window(&model);
        window.view.setClock([&now] { return now; });
        QVERIFY(QTest::qWaitForWindowExposed(&window.view));
        drain();
        auto* age = child<QLabel>(&window.view, "lastTapAge");
        auto* timer = child<QTimer>(&window.view, "ageTimer");
        // The label's right edge is remembered because a longer text must not push it outwards.
        const int right = age->geometry().right();

        WorkCounter counter(&window.view);
        // From seconds to minutes to hours: the text grows, the layout stays.
        for (const double step : {1.0, 60.0, 3600.0, 1.0}) {
            // Time stands still between the steps, so a real timeout during drain() finds the same
            // age and does not disturb the result.
            now += step;
            QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
            drain();
        }
        // 5 + 1 + 60 + 3600 + 1 = 3667 seconds, which is 1 hr, 1 min and 7 sec, and the seconds
        // are left out.
        QCOMPARE(age->text(), QStringLiteral("1 hr, 1 min ago"));
        QCOMPARE(counter.layoutRequests, 0);
        // What lies under the label is drawn again for it, inside its rectangle and nowhere else.
        QVERIFY(counter.painted.contains(QStringLiteral("lastTapAge")));
        const QRect ageArea(age->mapTo(&window.view, QPoint()), age->size());
        // Takes the label's rectangle away from everything painted so far; anything left over
        // would be a paint outside it.
        QCOMPARE(counter.paintedArea - QRegion(ageArea), QRegion());
        QCOMPARE(age->geometry().right(), right);
        // The width stayed the same while the text grew, so it must have had room for the longer
        // text from the start.
        QVERIFY(age->width() >= age->fontMetrics().horizontalAdvance(age->text()));

        // A second that changes nothing on screen paints nothing.
        counter.painted.clear();
        // 3667.2 seconds still reads as 1 hr, 1 min. The list was cleared first, because it still
        // held the repaints of the loop.
        now += 0.2;
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        drain();
        QCOMPARE(counter.painted, QStringList());
    }
};

KIVU_WIDGET_TEST_MAIN(TestContentView)
#include "tst_contentview.moc"
