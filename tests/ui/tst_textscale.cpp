/*
 * Checks how a desktop font and its dots per inch become one scale factor, and that fonts, views
 * and controls follow that factor. The first pair of functions tests the calculation alone,
 * against expected ratios. The second puts a scale in force, builds both views on a model backed
 * by fake services, and measures the widgets found in them by object name.
 */
#include "TextScale.h"
#include "WidgetTest.h"
#include "model/BridgeModel.h"
#include "model/FakeServices.h"
#include "ui/controls/Badge.h"
#include "ui/controls/ToggleSwitch.h"
#include "ui/views/ContentView.h"
#include "ui/views/SettingsView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

using WidgetTest::child;

// The window's sizes follow the desktop's text size: the usual 10 and 11 points keep the sizes
// the window was drawn for, larger text grows everything in proportion.
class TestTextScale : public QObject {
    Q_OBJECT

    static QFont points(double size) {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(size);
        return font;
    }

    // A font sized in pixels reports no point size, so this exercises a different path from
    // points().
    static QFont pixels(int size) {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(size);
        return font;
    }

private Q_SLOTS:
    void scaleFromTheDesktopFont_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("scale");
        QTest::newRow("9 pt: never smaller than usual") << points(9) << 96.0 << 1.0;
        // 11 points is the base of the ratio, and results below one are raised to one: 10 / 11
        // would be about 0.91, but 1.0 is expected.
        QTest::newRow("10 pt, the usual default") << points(10) << 96.0 << 1.0;
        QTest::newRow("11 pt, the other usual default") << points(11) << 96.0 << 1.0;
        QTest::newRow("12 pt") << points(12) << 96.0 << 12.0 / 11.0;
        QTest::newRow("18 pt") << points(18) << 96.0 << 18.0 / 11.0;
        // The size is first brought to 96 dpi: 10 * 144 / 96 = 15 points, hence 15 / 11.
        QTest::newRow("10 pt shown at 144 dpi") << points(10) << 144.0 << 15.0 / 11.0;
        // At 96 dpi, 24 pixels are 24 * 72 / 96 = 18 points, so this equals the 18 pt row.
        QTest::newRow("24 px") << pixels(24) << 96.0 << 24.0 / (11.0 * 96.0 / 72.0);
        // 200 / 11 is about 18.2, well over the upper limit of 4.
        QTest::newRow("an absurd 200 pt is held at four times") << points(200) << 96.0 << 4.0;
        QTest::newRow("no dots per inch known") << points(18) << 0.0 << 1.0;
    }

    void scaleFromTheDesktopFont() {
        QFETCH(QFont, font);
        QFETCH(double, dpi);
        QFETCH(double, scale);
        // The ratios are not exact in binary, hence the tolerance; on failure the computed scale
        // is printed.
        QVERIFY2(qAbs(Theme::textScaleFor(font, dpi) - scale) < 1e-9,
                 qPrintable(QString::number(Theme::textScaleFor(font, dpi))));
    }

    // Every type size and the sizes around it grow together, so text keeps its room: a button
    // is taller than its text, a switch row holds its label, the window is as much wider.
    void everythingGrowsWithTheText_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("usual") << 1.0;
        QTest::newRow("18 pt") << 18.0 / 11.0;
        QTest::newRow("twice") << 2.0;
    }

    void everythingGrowsWithTheText() {
        QFETCH(double, scale);
        // Created before any widget and kept until the test returns, so everything below is built
        // and measured under it. At 18 / 11 the body font is 21 pixels and title2 is 28.
        const TextScale textScale(scale);
        QCOMPARE(Theme::font(TextStyle::body).pixelSize(), qRound(13 * scale));
        QCOMPARE(Theme::font(TextStyle::title2).pixelSize(), qRound(17 * scale));

        FakeWorld world;
        BridgeModel model(world.services(), BridgeModel::Preview{});
        // The views take a pointer to the model, so they are declared after it and destroyed
        // before it.
        ContentView content(&model);
        content.syncNow();
        QCOMPARE(content.width(), qRound(ContentView::contentWidth * scale));
        auto* signIn = child<QPushButton>(&content, "signInButton");
        // Measured against the button's own font, so the check holds at every scale.
        QVERIFY(signIn->sizeHint().height() > QFontMetrics(signIn->font()).height());
        auto* badge = child<Badge>(&content, "overallBadge");
        QVERIFY(badge->sizeHint().height() > QFontMetrics(badge->font()).height());

        SettingsView settings(&model);
        QCOMPARE(settings.width(), qRound(SettingsView::formWidth * scale));
        auto* sound = child<ToggleSwitch>(&settings, "soundSwitch");
        QVERIFY(sound->trackRect().height() >= qRound(ToggleSwitch::trackHeight * scale));
        QVERIFY(sound->sizeHint().height() > QFontMetrics(sound->font()).height());
        auto* use = child<QPushButton>(&settings, "useTokenButton");
        QVERIFY(use->sizeHint().height() > QFontMetrics(use->font()).height());
    }
};

KIVU_WIDGET_TEST_MAIN(TestTextScale)
#include "tst_textscale.moc"
