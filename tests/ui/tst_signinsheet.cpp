#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/Logo.h"
#include "ui/views/SignInSheet.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

using WidgetTest::child;
using WidgetTest::settle;

namespace {

// A model in the middle of a sign-in, with the sheet shown for it.
struct SigningIn {
    FakeWorld world;
    BridgeModel model{world.services(), BridgeModel::Preview{}};
    SignInSheet sheet{&model};

    SigningIn() {
        model.signIn();
        sheet.show();
        settle();
    }
    void line(const char* json) {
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
        QCOMPARE(explanation->width(), SignInSheet::contentWidth - 2 * 28);
        QVERIFY(explanation->wordWrap());
        QVERIFY(explanation->height() >= explanation->heightForWidth(explanation->width()));
        QVERIFY(explanation->heightForWidth(explanation->width()) > explanation->fontMetrics().height());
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
        QVERIFY(s.world.agent->lastStream->terminated);
        QVERIFY(s.sheet.isVisible());
        QVERIFY(s.model.signingIn());
    }

    void closingTheWindowIsACancel() {
        SigningIn s;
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
            QVERIFY(!button->autoDefault());
        }
        QTest::keyClick(&s.sheet, Qt::Key_Return);
        QVERIFY(!s.world.agent->lastStream->terminated);
        QVERIFY(s.world.desktop->opened.isEmpty());
    }
};

KIVU_WIDGET_TEST_MAIN(TestSignInSheet)
#include "tst_signinsheet.moc"
