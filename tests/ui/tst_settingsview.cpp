/*
 * Drives the settings form with simulated clicks and keys, with a fake agent and a fake clock
 * behind a real BridgeModel. Config flows from the model into the switches and the token row, and
 * a click flows back as a config-set call that the tests read from the agent's recorded calls.
 * Many tests use the Settings fixture with a preset config; those about refreshing build the model
 * without a preview, change the agent's configFile and advance the clock. Updates of the view are
 * awaited with settle(), so checks made before it see only what happens at once.
 */
#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/ToggleSwitch.h"
#include "ui/views/ContentHeight.h"
#include "ui/views/SettingsView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WidgetTest::child;
using WidgetTest::settle;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The members are built in this order because each takes the one before it: the model gets the
// world's services and the view a pointer to the model. They are destroyed in reverse, so the view
// goes before the model it points to.
struct Settings {
    FakeWorld world;
    BridgeModel model;
    SettingsView view{&model};

    explicit Settings(const Agent::Config& config = {})
        : model(world.services(),
                BridgeModel::Preview{std::nullopt, std::nullopt, config, false, std::nullopt}) {
        world.agent->finishAtOnce = true;
        view.show();
    }

    // The config-set assignments sent to the agent, in order.
    [[nodiscard]] QStringList written() const {
        QStringList result;
        for (const FakeAgent::Call& call : world.agent->calls) {
            // value(0) gives an empty string for a call without arguments, where operator[] would
            // be out of range. Argument 1 is the whole assignment, such as KIVU_SOUND=1.
            if (call.arguments.value(0) == QLatin1String("config-set"))
                result << call.arguments.value(1);
        }
        return result;
    }
    ToggleSwitch* toggle(const QString& name) const { return view.findChild<ToggleSwitch*>(name); }
};

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sections() {
        Settings s;
        QCOMPARE(s.view.width(), SettingsView::formWidth);
        const QList<std::tuple<const char*, const char*, const char*>> sections = {
            {"readerSection", "Reader", nullptr},
            {"updatesSection", "Updates", "Updates install while nobody is tapping."},
            {"advancedSection", "Advanced",
             "For Kivu staff. A token is used as-is and never renewed; signing in is better."}};
        // Starts below zero so that a first section at y 0 passes; after that each section must
        // lie lower than the one before, which fixes their order on screen.
        int previousY = -1;
        for (const auto& [name, header, footer] : sections) {
            auto* section = child<QWidget>(&s.view, name);
            QVERIFY(section->y() > previousY);
            previousY = section->y();
            QCOMPARE(child<QLabel>(section, "sectionHeader")->text(), QString::fromUtf8(header));
            auto* note = section->findChild<QLabel*>(QStringLiteral("sectionFooter"));
            // A missing label counts as empty text, so this fails both when a footer is lost and
            // when the Reader section gains one.
            QCOMPARE(note ? note->text() : QString(), footer ? QString::fromUtf8(footer) : QString());
            if (note)
                QCOMPARE(note->foregroundRole(), QPalette::PlaceholderText);
        }
    }

    void switchesReadTheirOwnKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("section");
        QTest::newRow("sound") << "soundSwitch"
                               << "KIVU_SOUND"
                               << "Play a sound for each tap"
                               << "readerSection";
        QTest::newRow("equipment") << "equipmentSwitch"
                                   << "KIVU_EQUIPMENT"
                                   << "Equipment checkout (tap an item, then a badge)"
                                   << "readerSection";
        QTest::newRow("equipment browser") << "equipmentBrowserSwitch"
                                           << "KIVU_EQUIPMENT_OPEN_BROWSER"
                                           << "Open the item's page on each equipment tap"
                                           << "readerSection";
        QTest::newRow("auto update") << "autoUpdateSwitch"
                                     << "KIVU_AUTO_UPDATE"
                                     << "Install updates automatically"
                                     << "updatesSection";
    }

    void switchesReadTheirOwnKey() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, section);
        // Only this key is stored, and as off. The other switches find no key and read on, so
        // exactly one switch may be off; a switch bound to another's key breaks the loop below.
        Settings s({{key, QStringLiteral("off")}});
        for (ToggleSwitch* other : s.view.findChildren<ToggleSwitch*>())
            QCOMPARE(other->isChecked(), other->objectName() != name);
        ToggleSwitch* toggle = s.toggle(name);
        QCOMPARE(toggle->text(), label);
        QVERIFY(s.view.findChild<QWidget*>(section)->isAncestorOf(toggle));

        // Turning it on writes "1", turning it off again writes "0", each under its own key.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center());
        QVERIFY(toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->trackRect().center());
        QVERIFY(!toggle->isChecked());
        // The whole list is compared, so a write under a second key, a repeated write or a changed
        // order fails too.
        QCOMPARE(s.written(), (QStringList{key + QStringLiteral("=1"), key + QStringLiteral("=0")}));
        settle();
        QVERIFY(!toggle->isChecked());
    }

    void readingRule_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("on");
        using S = std::optional<QString>;
        QTest::newRow("absent") << S() << true;
        QTest::newRow("empty") << S(QString()) << true;
        QTest::newRow("0") << S(QStringLiteral("0")) << false;
        QTest::newRow("FALSE") << S(QStringLiteral("FALSE")) << false;
        QTest::newRow("No") << S(QStringLiteral("No")) << false;
        QTest::newRow("enabled") << S(QStringLiteral("enabled")) << true;
        QTest::newRow("space then 0") << S(QStringLiteral(" 0")) << true;
    }

    // These rows show that a switch applies the reading rule with a default of on; the longer list
    // of words is tested in TestSettingsRules.
    void readingRule() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, on);
        Agent::Config config;
        if (stored)
            config.insert(QStringLiteral("KIVU_SOUND"), *stored);
        Settings s(config);
        QCOMPARE(s.toggle(QStringLiteral("soundSwitch"))->isChecked(), on);
    }

    void switchFollowsARefresh() {
        FakeWorld world;
        world.agent->configFile = {{QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("1")}};
        // No preview is passed here, so the config comes from the agent's configFile and a later
        // change to it can reach the view.
        BridgeModel model(world.services());
        SettingsView view(&model);
        view.show();
        auto* toggle = view.findChild<ToggleSwitch*>(QStringLiteral("autoUpdateSwitch"));
        QVERIFY(toggle->isChecked());
        world.agent->configFile = {{QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("no")}};
        // The fake clock makes the next refresh due without real waiting; settle() then lets the
        // result reach the switch.
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        QVERIFY(!toggle->isChecked());
    }

    // The view is built but not shown. Refreshes during that time leave its switch as it was, and
    // catchUp() brings it to the model's current state before it appears.
    void hiddenItWaitsAndCatchesUpWhenShown() {
        FakeWorld world;
        world.agent->configFile = {{QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("1")}};
        BridgeModel model(world.services());
        SettingsView view(&model);
        auto* toggle = view.findChild<ToggleSwitch*>(QStringLiteral("autoUpdateSwitch"));
        auto* tokenInUse = view.findChild<QWidget*>(QStringLiteral("tokenInUseRow"));

        // Changes two things at once: a switch state, and the token row, whose swap can also
        // change the height of the form.
        world.agent->configFile = {{QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("no")},
                                   {QStringLiteral("KIVU_ACCESS_TOKEN"), QStringLiteral("tok")}};
        for (int tick = 0; tick < 3; ++tick) {
            world.time->advance(BridgeModel::refreshInterval);
            settle();
        }
        QVERIFY2(toggle->isChecked(), "a hidden view follows nothing");

        view.catchUp();
        view.show();
        QVERIFY(!toggle->isChecked());
        QVERIFY(!tokenInUse->isHidden());
        // A height left over from before the row swap could differ from one worked out anew for
        // this width.
        QCOMPARE(view.height(), freshHeightForWidth(&view, SettingsView::formWidth));
    }

    void shownWithoutCatchingUpItStillCatchesUp() {
        FakeWorld world;
        BridgeModel model(world.services());
        SettingsView view(&model);
        auto* toggle = view.findChild<ToggleSwitch*>(QStringLiteral("autoUpdateSwitch"));
        world.agent->configFile = {{QStringLiteral("KIVU_AUTO_UPDATE"), QStringLiteral("1")}};
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        view.show();
        QVERIFY(toggle->isChecked());
    }

    void equipmentBrowserNeedsEquipment_data() {
        QTest::addColumn<std::optional<QString>>("equipment");
        QTest::addColumn<bool>("enabled");
        using S = std::optional<QString>;
        QTest::newRow("equipment absent") << S() << true;
        QTest::newRow("equipment 0") << S(QStringLiteral("0")) << false;
        QTest::newRow("equipment off") << S(QStringLiteral("Off")) << false;
        QTest::newRow("equipment 1") << S(QStringLiteral("1")) << true;
    }

    void equipmentBrowserNeedsEquipment() {
        QFETCH(std::optional<QString>, equipment);
        QFETCH(bool, enabled);
        // Stored as off, the opposite of the default, so the last check shows that the switch
        // reads its own key even when equipment is on or missing.
        Agent::Config config{{QStringLiteral("KIVU_EQUIPMENT_OPEN_BROWSER"), QStringLiteral("0")}};
        if (equipment)
            config.insert(QStringLiteral("KIVU_EQUIPMENT"), *equipment);
        Settings s(config);
        ToggleSwitch* browser = s.toggle(QStringLiteral("equipmentBrowserSwitch"));
        QCOMPARE(browser->isEnabled(), enabled);
        // Disabled or not, it shows its own value.
        QVERIFY(!browser->isChecked());
    }

    void turningEquipmentOffDisablesTheBrowserSwitchAtOnce() {
        Settings s;
        ToggleSwitch* equipment = s.toggle(QStringLiteral("equipmentSwitch"));
        QTest::mouseClick(equipment, Qt::LeftButton, {}, equipment->trackRect().center());
        settle();
        QVERIFY(!s.toggle(QStringLiteral("equipmentBrowserSwitch"))->isEnabled());
    }

    void clickingTheLabelDoesNotToggle() {
        Settings s;
        ToggleSwitch* sound = s.toggle(QStringLiteral("soundSwitch"));
        // Five pixels from the left edge lies on the label, away from the track at which the other
        // tests aim. A click here must neither flip the switch nor send a write.
        QTest::mouseClick(sound, Qt::LeftButton, {}, QPoint(5, sound->height() / 2));
        QVERIFY(sound->isChecked());
        QVERIFY(s.written().isEmpty());
    }

    void useTokenIsEnabledByRealText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        // The button follows the trimmed text: blanks alone leave it disabled, because trimming
        // them would leave no token to send.
        QTest::newRow("spaces and tabs only") << " \t  " << false;
        QTest::newRow("a token") << "abc" << true;
        QTest::newRow("a token with spaces") << "  abc " << true;
    }

    void useTokenIsEnabledByRealText() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        Settings s;
        auto* field = child<QLineEdit>(&s.view, "tokenField");
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, typed);
        QCOMPARE(child<QPushButton>(&s.view, "useTokenButton")->isEnabled(), enabled);
    }

    void useAndStopUsingAToken() {
        Settings s;
        auto* field = child<QLineEdit>(&s.view, "tokenField");
        auto* entryRow = child<QWidget>(&s.view, "tokenEntryRow");
        auto* inUseRow = child<QWidget>(&s.view, "tokenInUseRow");
        QVERIFY(entryRow->isVisible());
        QVERIFY(!inUseRow->isVisible());
        QCOMPARE(child<QLabel>(&s.view, "tokenLabel")->text(), QStringLiteral("Access token"));

        QTest::keyClicks(field, QStringLiteral(" \tsecret-token  "));
        QTest::mouseClick(child<QPushButton>(&s.view, "useTokenButton"), Qt::LeftButton);
        QCOMPARE(s.written(), QStringList{QStringLiteral("KIVU_ACCESS_TOKEN=secret-token")});
        QVERIFY(field->text().isEmpty());
        // Read before settle(), so the model has to hold the token by the time the click returns.
        QCOMPARE(s.model.config().value(QStringLiteral("KIVU_ACCESS_TOKEN")), QStringLiteral("secret-token"));
        settle();
        // The row switches without waiting for the agent.
        QVERIFY(!entryRow->isVisible());
        QVERIFY(inUseRow->isVisible());
        QCOMPARE(child<QLabel>(&s.view, "tokenInUseLabel")->text(),
                 QStringLiteral("Using an access token instead of a sign-in."));
        auto* stop = child<QPushButton>(&s.view, "stopTokenButton");
        QCOMPARE(stop->text(), QStringLiteral("Stop Using Token"));

        QTest::mouseClick(stop, Qt::LeftButton);
        // last() skips the assignment from the first half of the test. Stopping sends the key with
        // nothing after the equals sign, and the model then has no such key.
        QCOMPARE(s.written().last(), QStringLiteral("KIVU_ACCESS_TOKEN="));
        QVERIFY(!s.model.config().contains(QStringLiteral("KIVU_ACCESS_TOKEN")));
        settle();
        QVERIFY(entryRow->isVisible());
        QVERIFY(field->text().isEmpty());
        QVERIFY(!child<QPushButton>(&s.view, "useTokenButton")->isEnabled());
    }

    // Return in the field does what "Use Token" does, and reaches nothing else: a default button
    // of the window stays untouched. A field of blanks still does nothing.
    void returnInTheTokenFieldUsesIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("Return") << " secret " << int(Qt::Key_Return)
                                << QStringList{QStringLiteral("KIVU_ACCESS_TOKEN=secret")};
        QTest::newRow("Enter on the keypad")
            << "secret" << int(Qt::Key_Enter) << QStringList{QStringLiteral("KIVU_ACCESS_TOKEN=secret")};
        QTest::newRow("blanks only") << " \t " << int(Qt::Key_Return) << QStringList{};
    }

    void returnInTheTokenFieldUsesIt() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QStringList, written);
        // Hosted in a dialog with a default button, as a settings window may be.
        FakeWorld world;
        world.agent->finishAtOnce = true;
        BridgeModel model(world.services(), BridgeModel::Preview{});
        // Declared after the model, so the dialog and the view it owns are destroyed before the
        // model that the view points to.
        QDialog window;
        auto* view = new SettingsView(&model, &window);
        auto* fallback = new QPushButton(QStringLiteral("Default"), &window);
        // A dialog clicks its default button when a Return key press reaches it. The click counter
        // shows whether the field let the key through.
        fallback->setDefault(true);
        int fallbackClicks = 0;
        connect(fallback, &QPushButton::clicked, this, [&fallbackClicks] { ++fallbackClicks; });
        window.show();

        auto* field = child<QLineEdit>(view, "tokenField");
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, static_cast<Qt::Key>(key));
        // Takes each call, not just the config-set ones, so an unrelated command also breaks the
        // comparison.
        QStringList sent;
        for (const FakeAgent::Call& call : world.agent->calls)
            sent << call.arguments.value(1);
        QCOMPARE(sent, written);
        QCOMPARE(fallbackClicks, 0);
        // The field is cleared exactly when a token was sent; blanks that were turned down stay in
        // it.
        QCOMPARE(field->text().isEmpty(), !written.isEmpty());
        QVERIFY(window.isVisible());
    }

    // The row that takes the field's place takes its focus too: the focus never drifts to a switch
    // further down (the notifications switch in the real window), where the next Space would flip
    // it. A keyboard user sees the ring where the focus went.
    void focusStaysWithTheTokenRow_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ring");
        QTest::newRow("Return in the field") << "return" << true;
        QTest::newRow("Space on Use Token, reached by Tab") << "space" << true;
        QTest::newRow("a click on Use Token") << "click" << false;
    }

    void focusStaysWithTheTokenRow() {
        QFETCH(QString, how);
        QFETCH(bool, ring);
        FakeWorld world;
        world.agent->finishAtOnce = true;
        BridgeModel model(world.services(), BridgeModel::Preview{});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Built without a parent; adding it to the layout makes the window its owner. The window
        // is declared after the model, so it goes first at the end of the test.
        auto* view = new SettingsView(&model);
        layout->addWidget(view);
        auto* below = new ToggleSwitch(QStringLiteral("Notify when the reader needs attention"));
        // Starts on, so that a Space landing here by mistake would turn it off and show in the
        // checks below.
        below->setChecked(true);
        layout->addWidget(below);
        window.show();
        // QApplication::focusWidget() reports a widget only while a window of the application is
        // active, so the focus checks depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto* field = child<QLineEdit>(view, "tokenField");
        auto* use = child<QPushButton>(view, "useTokenButton");
        auto* stop = child<QPushButton>(view, "stopTokenButton");
        // The focus arrives by mouse in all three rows, so a ring seen later has to come from the
        // way the token is used.
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, QStringLiteral("secret"));
        if (how == QLatin1String("return")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (how == QLatin1String("space")) {
            QTest::keyClick(field, Qt::Key_Tab);
            // Space is sent straight to the button below, so this line is what proves that Tab
            // leads there.
            QCOMPARE(QApplication::focusWidget(), use);
            QTest::keyClick(use, Qt::Key_Space);
        } else {
            QTest::mouseClick(use, Qt::LeftButton);
        }
        settle();
        QVERIFY(stop->isVisible());
        // The widget that had the focus has just been hidden, and Qt would by itself pass the
        // focus on to the next widget in the tab order. It has to land on the button that took the
        // row's place.
        QCOMPARE(QApplication::focusWidget(), stop);
        // An unset property reads as false, which is what the click row expects; the two keyboard
        // rows need it set to true.
        QCOMPARE(stop->property("kivuKeyboardFocus").toBool(), ring);
        QVERIFY(below->isChecked());

        // And back: stopping brings the field, with the focus in it.
        QTest::keyClick(stop, Qt::Key_Space);
        // Space on the stop button swaps the rows back; the checks on the field have to wait until
        // the view has followed.
        settle();
        QVERIFY(field->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(below->isChecked());
    }
};

KIVU_WIDGET_TEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
