/*
 * Checks that symbol names resolve to icon resources, that rasterising them gives a tinted image
 * of the right size, and that the view paints that same image at the output's scale. The data
 * functions fill rows that QtTest feeds one by one to the test of the same name. The last test
 * uses the direct render as its reference for what the widget paints, so it relies on what the
 * first one establishes about size and tint.
 */
#include "WidgetTest.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/Symbols.h"

#include <QImage>

class TestSymbolView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySymbolHasAnIcon_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("file");
        QTest::newRow("bridge") << "dot.radiowaves.left.and.right"
                                << ":/icons/fill/broadcast-fill.svg";
        QTest::newRow("reader") << "wave.3.right.circle"
                                << ":/icons/regular/contactless-payment.svg";
        QTest::newRow("event") << "calendar"
                               << ":/icons/regular/calendar-dots.svg";
        QTest::newRow("account") << "person.crop.circle"
                                 << ":/icons/regular/user-circle.svg";
        QTest::newRow("tap accepted") << "checkmark.circle.fill"
                                      << ":/icons/fill/check-circle-fill.svg";
        QTest::newRow("tap refused") << "xmark.circle.fill"
                                     << ":/icons/fill/x-circle-fill.svg";
        QTest::newRow("update") << "arrow.down.circle.fill"
                                << ":/icons/fill/arrow-circle-down-fill.svg";
    }

    void everySymbolHasAnIcon() {
        QFETCH(QString, symbol);
        QFETCH(QString, file);
        QCOMPARE(Symbols::resourcePath(symbol), file);
        const QColor tint(255, 59, 48);
        // The size is in points and the scale multiplies it: 22 by 22 at 2.0 must give 44 by 44
        // pixels.
        const QImage image = Symbols::render(symbol, QSize(22, 22), 2.0, tint);
        QCOMPARE(image.size(), QSize(44, 44));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // Every drawn pixel is the tint, at some coverage; nothing else is drawn.
        int opaque = 0;
        // Unpremultiplied, so the colour channels can be read without the alpha mixed in. Only
        // pixels at full alpha are compared, as rounding can shift the channels at partial
        // coverage.
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < straight.height(); ++y) {
            for (int x = 0; x < straight.width(); ++x) {
                const QColor c = straight.pixelColor(x, y);
                if (c.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(c.rgb(), tint.rgb());
                }
            }
        }
        // A blank image would pass the loop without comparing anything, so some solid pixels are
        // required.
        QVERIFY(opaque > 50);
    }

    void unknownSymbolDrawsNothing() {
        QVERIFY(Symbols::resourcePath(QStringLiteral("star")).isEmpty());
        QVERIFY(Symbols::render(QStringLiteral("star"), QSize(22, 22), 1.0, Qt::black).isNull());
    }

    void rasterisedAtTheOutputScale_data() {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("one pixel per point") << 1.0;
        QTest::newRow("two pixels per point") << 2.0;
        QTest::newRow("fractional scale") << 1.5;
    }

    void rasterisedAtTheOutputScale() {
        QFETCH(qreal, scale);
        SymbolView view;
        view.setSymbol(QStringLiteral("calendar"));
        view.setTone(Tone::info);
        const QSize pixels(qRound(view.width() * scale), qRound(view.height() * scale));
        QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
        // Must be set before rendering: it makes the painter map the widget's points onto the
        // larger pixel grid.
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so pixels outside the icon stay
        // transparent and can match the empty reference.
        view.render(&drawn, {}, {}, QWidget::DrawChildren);

        // The icon drawn at the output's scale, pixel for pixel: an icon made for the widget's own
        // screen and stretched would differ.
        QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        const QImage icon = Symbols::render(QStringLiteral("calendar"), QSize(22, 22), scale, view.tint());
        // The icon is expected 4 points from the left and at the top. At 1.5 that is an offset of
        // 6 pixels and an icon 33 wide, so the view must be at least 39 pixels wide; rows are
        // bounded here, columns are not.
        for (int y = 0; y < icon.height() && y < expected.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                expected.setPixel(x + qRound(4 * scale), y, icon.pixel(x, y));
        int differing = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        QCOMPARE(differing, 0);
    }
};

KIVU_WIDGET_TEST_MAIN(TestSymbolView)
#include "tst_symbolview.moc"
