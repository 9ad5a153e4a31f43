/*
 * Presses keys and clicks on AlertView and checks which button answers, where the buttons sit, how
 * wide the alert gets and what it blocks. An alert gets its texts and window first, then its
 * buttons, and present() comes last. The results are read from clickedButton(), from the finished
 * signal and from geometry mapped into the alert's coordinates.
 */
#include "WidgetTest.h"
#include "ui/controls/ProminentButton.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/views/AlertView.h"

#include <QPushButton>
#include <QSignalSpy>

using WidgetTest::child;

namespace {

// The Move to Applications question: a filled default button at the right, Quit beside it.
struct Question {
    // The order of the members matters: alert takes the window's address, and the two buttons come
    // from calls on alert. Destruction runs the other way, so the alert goes before its window.
    QWidget window;
    AlertView alert{QStringLiteral("Move Kivu RFID Bridge to Applications?"),
                    QStringLiteral("It needs to be in the Applications folder."), &window};
    QPushButton* move =
        alert.addButton(QStringLiteral("Move to Applications"), AlertView::Role::defaultAction);
    QPushButton* quit = alert.addButton(QStringLiteral("Quit"), AlertView::Role::cancel);
};

} // namespace

class TestAlertView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The last two rows have no cancel button, and there Escape is expected to press the single OK
    // just as Return does.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onlyOk");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Return presses the default button")
            << int(Qt::Key_Return) << false << "Move to Applications";
        QTest::newRow("Enter presses the default button")
            << int(Qt::Key_Enter) << false << "Move to Applications";
        QTest::newRow("Escape presses the cancel button") << int(Qt::Key_Escape) << false << "Quit";
        QTest::newRow("Return with a single OK") << int(Qt::Key_Return) << true << "OK";
        QTest::newRow("Escape with a single OK") << int(Qt::Key_Escape) << true << "OK";
    }

    // The key goes to the alert itself and not to a button, so the alert has to find the button
    // that stands for it.
    void keys() {
        QFETCH(int, key);
        QFETCH(bool, onlyOk);
        QFETCH(QString, pressed);
        QWidget window;
        AlertView alert(QStringLiteral("Title"), QStringLiteral("Body"), &window);
        if (onlyOk) {
            alert.addButton(QStringLiteral("OK"), AlertView::Role::defaultAction);
        } else {
            alert.addButton(QStringLiteral("Move to Applications"), AlertView::Role::defaultAction);
            alert.addButton(QStringLiteral("Quit"), AlertView::Role::cancel);
        }
        // Set up before the alert opens, so no signal is missed. Exactly one is expected: a key
        // that both pressed a button and rejected the dialog would give two.
        QSignalSpy finished(&alert, &QDialog::finished);
        alert.present();
        QTest::keyClick(&alert, Qt::Key(key));
        QCOMPARE(finished.size(), 1);
        QVERIFY(alert.clickedButton());
        QCOMPARE(alert.clickedButton()->text(), pressed);
        QVERIFY(!alert.isVisible());
    }

    void buttonsSitOnTheRightWithTheDefaultFilled() {
        Question q;
        q.alert.present();
        QVERIFY(qobject_cast<ProminentButton*>(q.move));
        QVERIFY(!qobject_cast<ProminentButton*>(q.quit));
        QCOMPARE(q.alert.defaultButton(), q.move);
        QCOMPARE(q.alert.cancelButton(), q.quit);
        // mapTo brings both buttons into the alert's coordinates, whatever containers lie between,
        // so their edges can be compared.
        const QRect move(q.move->mapTo(&q.alert, QPoint()), q.move->size());
        const QRect quit(q.quit->mapTo(&q.alert, QPoint()), q.quit->size());
        // QRect::right() is the last column inside the rectangle. With a margin of 20, an alert
        // 300 wide would have the button end at column 279.
        QCOMPARE(move.right(), q.alert.width() - 1 - 20);
        QVERIFY(quit.right() < move.left());
        QCOMPARE(quit.center().y(), move.center().y());
        // Nothing about a window opening draws a focus ring.
        QVERIFY(!q.quit->property("kivuKeyboardFocus").toBool());
    }

    // Between the narrowest and the widest a Mac alert gets, with every line of a long body,
    // even one made of a single unbroken word, inside the alert.
    void widthAndWrapping_data() {
        // A value streamed into a row must have exactly the column's type, hence the int() casts
        // around the width constants.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("width");
        QTest::newRow("short texts take the narrowest alert") << "OK?"
                                                              << "Yes." << int(AlertView::minimumWidth);
        QTest::newRow("a long sentence takes the widest and wraps")
            << "Reader connected"
            << "Front door reader for The Very Long Organisation Name of Somewhere Far Away is now checking "
               "people in to Evening Chess Club. Signed in as someone.with.a.long.address@example.org."
            << int(AlertView::maximumWidth);
        // 200 letters without a space leave no place to break between words.
        QTest::newRow("a long word wraps inside the widest")
            << "Couldn't sign in" << QStringLiteral("x").repeated(200) << int(AlertView::maximumWidth);
    }

    // The width is checked after present(), with the OK button already added.
    void widthAndWrapping() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(int, width);
        QWidget window;
        AlertView alert(title, body, &window);
        alert.addButton(QStringLiteral("OK"), AlertView::Role::defaultAction);
        alert.present();
        QCOMPARE(alert.width(), width);
        auto* shown = child<WrappingLabel>(&alert, "alertBody");
        const QRect inAlert(shown->mapTo(&alert, QPoint()), shown->size());
        QVERIFY(inAlert.right() <= alert.width() - 20);
        // The label must be at least as tall as its text needs at the width it really got; less
        // would cut off lines.
        QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
        // Every line shows: nothing below the body overlaps it, and the alert ends below it all.
        auto* buttons = child<QWidget>(&alert, "alertButtons");
        QVERIFY(buttons->mapTo(&alert, QPoint()).y() > inAlert.bottom());
        // The point at (0, height) is the first row below the buttons, so it compares with the
        // alert's height without the extra 1 that QRect edges need.
        QVERIFY(buttons->mapTo(&alert, QPoint(0, buttons->height())).y() <= alert.height() - 20);
        QCOMPARE(child<WrappingLabel>(&alert, "alertTitle")->font().weight(), QFont::DemiBold);
    }

    void blocksItsWindowNotTheApplication() {
        Question q;
        q.window.show();
        auto* inside = new QPushButton(QStringLiteral("Inside"), &q.window);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        inside->show();
        QSignalSpy clicks(inside, &QPushButton::clicked);
        q.alert.present();
        // Qt is told of no modality, so the blocked click below has to be the alert's own doing.
        QCOMPARE(q.alert.windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        // The event goes straight to the button, yet it must not count as a click while the alert
        // is open.
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(clicks.size(), 0);
        // Closing the alert has to lift the block: the same click now gets through.
        q.alert.reject();
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
    }
};

KIVU_WIDGET_TEST_MAIN(TestAlertView)
#include "tst_alertview.moc"
