/*
 * Shows the sign-in sheet over a real model with a fake agent process and a fake desktop. The
 * SigningIn fixture starts the sign-in first and then shows the sheet; its line() passes agent
 * messages to the model, and these decide whether the page can be reopened and whether its address
 * is shown. Cancelling only asks the process to stop: the sheet stays up while the model still
 * counts as signing in.
 */
#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/Logo.h"
#include "ui/views/SignInSheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using WidgetTest::child;
using WidgetTest::settle;

namespace {

// A model in the middle of a sign-in, with the sheet shown for it.
struct SigningIn {
    FakeWorld world;
    BridgeModel model{world.services(), BridgeModel::Preview{}};
    SignInSheet sheet{&model};

    // signIn() comes first: it starts the agent stream that line() and the cancel tests use.
    // cancelWithoutAProcessDoesNothing builds the parts itself to leave that call out.
    SigningIn() {
        model.signIn();
        sheet.show();
        settle();
    }
    void line(const char* json) {
        // Hands the message straight to the agent's line callback. Settling afterwards means that
        // a test can check the sheet as soon as line() returns.
        world.agent->onLine(QJsonDocument::fromJson(j(json)).object());
        settle();
    }
};

} // namespace

class TestSignInSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts() {
        SigningIn s;
        QCOMPARE(child<QLabel>(&s.sheet, "sheetTitle")->text(),
                 QStringLiteral("Finish signing in in your browser"));
        QCOMPARE(
            child<QLabel>(&s.sheet, "sheetExplanation")->text(),
            QStringLiteral("Your browser opened Kivu. Sign in if it asks, choose what this reader checks "
                           "people in to, and click Connect reader."));
        QCOMPARE(child<QPushButton>(&s.sheet, "cancelButton")->text(), QStringLiteral("Cancel"));
        QCOMPARE(child<QPushButton>(&s.sheet, "openBrowserButton")->text(),
                 QStringLiteral("Open Browser Again"));
        QCOMPARE(child<Logo>(&s.sheet, "sheetLogo")->size(), QSize(56, 56));
        QVERIFY(child<QWidget>(&s.sheet, "sheetSpinner")->isVisible());
    }

    void explanationShowsInFullAtTheSheetsWidth() {
        SigningIn s;
        QCOMPARE(s.sheet.width(), SignInSheet::contentWidth);
        auto* explanation = child<QLabel>(&s.sheet, "sheetExplanation");
        // The sheet keeps a margin of 28 on both sides, so the label gets contentWidth less 56.
        QCOMPARE(explanation->width(), SignInSheet::contentWidth - 2 * 28);
        QVERIFY(explanation->wordWrap());
        QVERIFY(explanation->height() >= explanation->heightForWidth(explanation->width()));
        // The text has to need more than one line here; otherwise the height check above would say
        // nothing about wrapping.
        QVERIFY(explanation->heightForWidth(explanation->width()) > explanation->fontMetrics().height());
    }

    // When no browser took the page, the sheet says so and gives its address to select or copy;
    // once a browser has it, the sheet reads as usual again.
    void withoutABrowserTheAddressShows_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("reopenOutcome"); // -1: not pressed; 0: no browser; 1: a browser took it
        QTest::addColumn<bool>("shown");
        // A message without browser_opened counts as opened; it takes an explicit false in the
        // message to report that no browser was found.
        const QByteArray opened("{'url':'http://127.0.0.1:5000/s'}");
        const QByteArray notOpened("{'url':'http://127.0.0.1:5000/s','browser_opened':false}");
        QTest::newRow("the browser opened") << opened << -1 << false;
        QTest::newRow("the agent found no browser") << notOpened << -1 << true;
        // The latest outcome counts: a failed reopening replaces an earlier success, and the next
        // row has it the other way round.
        QTest::newRow("Open Browser Again found none") << opened << 0 << true;
        QTest::newRow("Open Browser Again worked") << notOpened << 1 << false;
    }

    void withoutABrowserTheAddressShows() {
        QFETCH(QByteArray, line);
        QFETCH(int, reopenOutcome);
        QFETCH(bool, shown);
        SigningIn s;
        s.line(line.constData());
        if (reopenOutcome >= 0) {
            s.world.desktop->opens = reopenOutcome == 1;
            child<QPushButton>(&s.sheet, "openBrowserButton")->click();
            settle();
        }
        auto* address = child<QLineEdit>(&s.sheet, "sheetAddress");
        auto* copy = child<QPushButton>(&s.sheet, "copyAddressButton");
        auto* explanation = child<QLabel>(&s.sheet, "sheetExplanation");
        QCOMPARE(address->isVisible(), shown);
        QCOMPARE(copy->isVisible(), shown);
        QCOMPARE(explanation->text(), shown ? SignInSheet::failedText : SignInSheet::openedText);
        // Showing the address adds to the content, so the sheet has to be tall enough for its new
        // layout and not keep the earlier height.
        QVERIFY2(s.sheet.height() >= s.sheet.heightForWidth(SignInSheet::contentWidth), "every line shows");
        if (!shown)
            return;
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:5000/s"));
        QVERIFY(address->isReadOnly());
        // mapTo turns the button's corner into sheet coordinates, so a button pushed past the edge
        // of the sheet fails.
        QVERIFY(s.sheet.rect().contains(QRect(copy->mapTo(&s.sheet, QPoint()), copy->size())));
        // The clipboard outlives a row of the table and may still hold this same address; without
        // clearing it, a button that copies nothing would pass.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:5000/s"));
    }

    void openBrowserAgainNeedsAnAddress_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing reported yet") << QByteArray() << false;
        QTest::newRow("page address reported") << QByteArray("{'url':'http://127.0.0.1:5000/s'}") << true;
        QTest::newRow("address that does not parse") << QByteArray("{'url':'not a url'}") << false;
        QTest::newRow("outcome without an address") << QByteArray("{'ok':false,'cancelled':true}") << false;
    }

    void openBrowserAgainNeedsAnAddress() {
        QFETCH(QByteArray, line);
        QFETCH(bool, enabled);
        SigningIn s;
        if (!line.isEmpty())
            s.line(line.constData());
        auto* reopen = child<QPushButton>(&s.sheet, "openBrowserButton");
        QCOMPARE(reopen->isEnabled(), enabled);
        // A simulated mouse click has no effect on a disabled button, so the count of opened pages
        // stays 0 in those rows.
        QTest::mouseClick(reopen, Qt::LeftButton);
        QCOMPARE(s.world.desktop->opened.size(), enabled ? 1 : 0);
        if (enabled)
            QCOMPARE(s.world.desktop->opened.first(), QUrl(QStringLiteral("http://127.0.0.1:5000/s")));
    }

    void cancelAsksTheProcessToStopAndStaysUp_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void cancelAsksTheProcessToStopAndStaysUp() {
        QFETCH(bool, escape);
        SigningIn s;
        if (escape)
            QTest::keyClick(&s.sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(&s.sheet, "cancelButton"), Qt::LeftButton);
        settle();
        // The process has been asked to stop but has not reported its end, so the sheet and
        // signingIn() both hold on.
        QVERIFY(s.world.agent->lastStream->terminated);
        QVERIFY(s.sheet.isVisible());
        QVERIFY(s.model.signingIn());
    }

    void closingTheWindowIsACancel() {
        SigningIn s;
        // The close has to be refused and turned into the same request to stop; an accepted close
        // would hide the sheet.
        s.sheet.close();
        QVERIFY(s.world.agent->lastStream->terminated);
        QVERIFY(s.sheet.isVisible());
    }

    void cancelWithoutAProcessDoesNothing() {
        FakeWorld world;
        BridgeModel model(world.services(), BridgeModel::Preview{});
        SignInSheet sheet(&model);
        sheet.show();
        QTest::mouseClick(child<QPushButton>(&sheet, "cancelButton"), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QVERIFY(world.agent->calls.isEmpty());
    }

    void noButtonIsTheDefault() {
        SigningIn s;
        for (auto* button : s.sheet.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            // Push buttons in a QDialog are autoDefault unless told otherwise, and Return could
            // then click one of them and cancel the sign-in or open the browser.
            QVERIFY(!button->autoDefault());
        }
        QTest::keyClick(&s.sheet, Qt::Key_Return);
        QVERIFY(!s.world.agent->lastStream->terminated);
        QVERIFY(s.world.desktop->opened.isEmpty());
    }
};

KIVU_WIDGET_TEST_MAIN(TestSignInSheet)
#include "tst_signinsheet.moc"
