/*
 * Asks Qt's accessibility interfaces for the names, descriptions and roles that ContentView and
 * SettingsView give to assistive technology. A test builds a FakeWorld, then a BridgeModel on its
 * services, then the views on that model; locals die in reverse order, so a view never outlives
 * its model. Most tests start from the fixed state that attention() builds and compare the spoken
 * text with the model's own rows. The last one starts without a preview, moves the fake clock by
 * one refresh interval at a time and counts the announcements a listener receives.
 */
#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/Accessible.h"
#include "ui/controls/Badge.h"
#include "ui/views/ContentView.h"
#include "ui/views/SettingsView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>

using WidgetTest::child;
using WidgetTest::settle;

namespace {

// Without an interface the result is a visible placeholder instead of a null dereference, so a
// failed comparison says what was missing.
QString name(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Uses the same placeholder as name(). It is not empty and has no full stop, which the check over
// all the controls relies on.
QString description(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Description) : QStringLiteral("<no interface>");
}

// Gives attention() its signed-in account; the tree test expects this state to read as "Account:
// Signed in".
Account account() {
    Account result;
    result.user_email = QStringLiteral("ada@example.org");
    result.organization_name = QStringLiteral("Analytical Society");
    return result;
}

// A running agent with no reader, no current event and a refused last tap. The pid is 42 both in
// the status and in the preview, and the tests expect "Bridge: Running" and "Reader: Not
// connected" from it.
BridgeModel::Preview attention() {
    BridgeStatus status;
    status.pid = 42;
    status.auth = QStringLiteral("ok");
    status.mode = QStringLiteral("door");
    status.readers = QStringList{};
    status.now = QList<Occurrence>{};
    // The false is what turns the last tap's name into "Last tap failed"; the message becomes its
    // description.
    status.last_scan = LastScan{1'800'000'000.0 - 95, false, QStringLiteral("Unknown badge 04A1B2C3")};
    BridgeModel::Preview preview;
    preview.status = status;
    preview.account = account();
    preview.loaded = true;
    preview.pid = 42;
    return preview;
}

} // namespace

// What a screen reader finds in the window: each status line, the verdict and the last tap read as
// sentences, and every control has a name and a description.
class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with rowsReadAsSentences by its _data suffix and runs that test once
    // for each row added here. QFETCH finds the columns by these names.
    void rowsReadAsSentences_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::newRow("bridge") << "bridgeRow"
                                << "Bridge";
        QTest::newRow("reader") << "readerRow"
                                << "Reader";
        QTest::newRow("event") << "eventRow"
                               << "Event";
        QTest::newRow("account") << "accountRow"
                                 << "Account";
    }

    // The expected text comes from the model's row, not from literals, so the test checks how the
    // view builds its sentences and not the wording of the model.
    void rowsReadAsSentences() {
        QFETCH(QString, row);
        QFETCH(QString, title);
        FakeWorld world;
        BridgeModel model(world.services(), attention());
        ContentView view(&model);
        // Picks the model row that belongs to the widget under test. The last branch takes
        // whatever is left, so a new table row also needs a new branch here, or it is compared
        // with the account.
        const Row shown = row == QLatin1String("bridgeRow")   ? model.bridgeRow()
                          : row == QLatin1String("readerRow") ? model.readerRow()
                          : row == QLatin1String("eventRow")  ? model.eventRow()
                                                              : model.accountRow();
        auto* line = child<QWidget>(&view, qPrintable(row));
        QCOMPARE(QAccessible::queryAccessibleInterface(line)->role(), QAccessible::Grouping);
        // "Reader: Not connected", then the detail, "Plug the USB reader into …".
        QCOMPARE(name(line), title + QStringLiteral(": ") + shown.badge);
        QCOMPARE(description(line), shown.detail);
        // The search starts at the line and not at the view, because the rows name their parts
        // alike and a search from the top could return another row's badge.
        auto* badge = child<Badge>(line, "badge");
        QCOMPARE(QAccessible::queryAccessibleInterface(badge)->role(), QAccessible::StaticText);
        QCOMPARE(name(badge), shown.badge);
        // The title is lower-cased inside the sentence: "Reader" gives "Status of the reader."
        QCOMPARE(description(badge), QStringLiteral("Status of the ") + title.toLower() + QLatin1Char('.'));
    }

    // The verdict's description is a fixed sentence, while the last tap splits its data: the
    // outcome is the name and the agent's message is the description.
    void verdictAndLastTapReadAsSentences() {
        FakeWorld world;
        BridgeModel model(world.services(), attention());
        ContentView view(&model);
        auto* verdict = child<Badge>(&view, "overallBadge");
        QCOMPARE(name(verdict), model.overall().badge);
        QCOMPARE(description(verdict), QStringLiteral("Overall status of Kivu RFID Bridge."));
        auto* lastTap = child<QWidget>(&view, "lastTap");
        QCOMPARE(name(lastTap), QStringLiteral("Last tap failed"));
        QCOMPARE(description(lastTap), QStringLiteral("Unknown badge 04A1B2C3"));
    }

    // Found from the window down, as a screen reader walks it: each child knows its parent.
    void theTreeReachesEveryRow() {
        FakeWorld world;
        BridgeModel model(world.services(), attention());
        ContentView view(&model);
        view.show();
        QStringList names;
        // A std::function, because the lambda has to call itself through the captured reference.
        // The names gather in the outer list in depth-first order.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* face) {
            names << face->text(QAccessible::Name);
            for (int i = 0; i < face->childCount(); ++i) {
                QAccessibleInterface* child = face->child(i);
                // A failed check returns from this one call of walk, not from the test; the
                // callers go on with the siblings, and the test still counts as failed.
                QVERIFY(child);
                // Compares pointers, so the child has to lead back to the very interface object it
                // was reached from, not to an equal one.
                QCOMPARE(child->parent(), face);
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(&view));
        for (const QString& expected :
             {QStringLiteral("Bridge: Running"), QStringLiteral("Reader: Not connected"),
              QStringLiteral("Event: ") + model.eventRow().badge, QStringLiteral("Account: Signed in"),
              model.overall().badge, QStringLiteral("Last tap failed"), QStringLiteral("Sign Out")})
            QVERIFY2(names.contains(expected), qPrintable(expected));
    }

    // Every button, switch and field of both windows says what it is and what it does.
    void everyControlHasANameAndADescription() {
        FakeWorld world;
        BridgeModel::Preview preview = attention();
        BridgeModel model(world.services(), preview);
        ContentView view(&model);
        SettingsView settings(&model);
        QList<QWidget*> controls;
        // The casts give the braced list one element type; ContentView and SettingsView pointers
        // alone would not let it be deduced.
        for (QWidget* root : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&settings)}) {
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
                controls << button;
            for (QLineEdit* field : root->findChildren<QLineEdit*>())
                controls << field;
        }
        // Keeps the loop below from passing on an empty list, should the searches find nothing.
        QVERIFY(controls.size() >= 10);
        for (QWidget* control : controls) {
            QVERIFY2(!name(control).isEmpty(), qPrintable(control->objectName()));
            const QString said = description(control);
            // The full stop asks for a sentence and also rejects the "<no interface>" placeholder,
            // which is not empty.
            QVERIFY2(!said.isEmpty() && said.endsWith(QLatin1Char('.')),
                     qPrintable(control->objectName() + QStringLiteral(": ") + said));
        }
    }

    // A change of verdict is announced to assistive technology; a refresh that changes nothing
    // says nothing.
    void aChangeOfVerdictIsAnnounced() {
        std::vector<std::pair<QObject*, QAccessible::Event>> events;
        Accessible::setListener(
            [&events](QWidget* widget, QAccessible::Event change) { events.emplace_back(widget, change); });

        FakeWorld world;
        BridgeModel model(world.services());
        ContentView view(&model);
        auto* verdict = child<Badge>(&view, "overallBadge");
        const QString before = verdict->text();
        // Counts name changes of the verdict badge alone; events from other widgets land in the
        // same list and are ignored.
        const auto announced = [&] {
            return std::count(events.begin(), events.end(),
                              std::pair<QObject*, QAccessible::Event>{verdict, QAccessible::NameChanged});
        };
        // Drops whatever was announced while the view was being built, so the counts cover only
        // the refreshes that follow.
        events.clear();

        world.writeAccount();
        // The running agent's pid and the pid in the status written next are both 7, so the two
        // describe the same process.
        world.agent->state = {true, 7};
        world.writeStatus(7, 0, j("'readers':[],'now':[]"));
        // Moving the fake clock by one interval makes the model refresh; settle() then lets the
        // view redraw, and only after that is the badge's text current.
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        QVERIFY(verdict->text() != before);
        QCOMPARE(announced(), 1);

        // The second refresh reads the same account and status, so the total has to stay at one.
        world.time->advance(BridgeModel::refreshInterval);
        settle();
        QCOMPARE(announced(), 1);

        Accessible::setListener(nullptr);
    }
};

// The macro's main sets the QT_ variables before it creates the QApplication, because Qt reads
// them at that point. The .moc include after it is needed since the Q_OBJECT class is defined in a
// .cpp file.
KIVU_WIDGET_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
