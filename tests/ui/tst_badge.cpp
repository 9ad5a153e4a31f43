/*
 * Checks the Badge control in three ways. Its colours are compared with literal values, its
 * drawing is rendered into an image and read back pixel by pixel, and its size is worked out again
 * from the Badge constants and the font's metrics. The drawing tests predict each pixel by
 * blending the tone over what lies beneath it, with a small tolerance for rounding.
 */
#include "WidgetTest.h"
#include "ui/controls/Badge.h"
#include "ui/controls/Theme.h"

#include <QImage>
#include <QPainter>

// Lets Tone be the type of a test data column. It has to stand at global scope, before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Tone)

namespace {

// The widget drawn at two pixels per point over an opaque white ground.
QImage paint(QWidget& widget, const QPalette& palette) {
    // The widget is never shown, so no layout sizes it; it gets the palette and its ideal size
    // here.
    widget.setPalette(palette);
    widget.resize(widget.sizeHint());
    // The image is made in device pixels and then given a ratio of 2, so the widget still paints
    // in points. A hint of 80 by 22 gives 160 by 44 pixels.
    QImage image(widget.size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    // DrawChildren alone leaves out the window background flag, so the white fill stays wherever
    // the widget paints nothing; the corner checks depend on that.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Coordinates are device pixels, which is why callers double the values they have in points.
QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// A colour laid at its own opacity over an opaque ground.
QColor over(const QColor& color, const QColor& ground = Qt::white) {
    // Each channel is c * a + ground * (1 - a). The light neutral tone (60, 60, 67) at 0.6 over
    // white gives (138, 138, 142).
    const double a = color.alphaF();
    return QColor(qRound(color.red() * a + ground.red() * (1 - a)),
                  qRound(color.green() * a + ground.green() * (1 - a)),
                  qRound(color.blue() * a + ground.blue() * (1 - a)));
}

// Each channel, alpha included, may differ by the tolerance itself but no more; the drawing test
// passes 2 instead of the default.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestBadge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toneColours_data() {
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        // QColor's integer constructor makes an opaque colour, so the translucent neutral tones
        // get their alpha in a second step.
        const auto rgba = [](int r, int g, int b, double a) {
            QColor c(r, g, b);
            c.setAlphaF(static_cast<float>(a));
            return c;
        };
        QTest::newRow("good, light") << Tone::good << false << QColor(52, 199, 89);
        QTest::newRow("good, dark") << Tone::good << true << QColor(48, 209, 88);
        QTest::newRow("waiting, light") << Tone::waiting << false << QColor(255, 149, 0);
        QTest::newRow("waiting, dark") << Tone::waiting << true << QColor(255, 159, 10);
        QTest::newRow("bad, light") << Tone::bad << false << QColor(255, 59, 48);
        QTest::newRow("bad, dark") << Tone::bad << true << QColor(255, 69, 58);
        QTest::newRow("neutral is the secondary text, light")
            << Tone::neutral << false << rgba(60, 60, 67, 0.6);
        QTest::newRow("neutral is the secondary text, dark")
            << Tone::neutral << true << rgba(235, 235, 245, 0.6);
        QTest::newRow("info, light") << Tone::info << false << QColor(0, 122, 255);
        QTest::newRow("info, dark") << Tone::info << true << QColor(10, 132, 255);
    }

    // Checks the colour twice: from toneColor() directly, then from a badge that is told the
    // appearance only through its palette.
    void toneColours() {
        QFETCH(Tone, tone);
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        QCOMPARE(toneColor(tone, dark), expected);

        // The badge takes the same colour from the appearance it is drawn in.
        Badge badge;
        badge.setPalette(Theme(dark ? Appearance::dark : Appearance::light).palette());
        badge.setRow({tone, QStringLiteral("Word"), QString()});
        QCOMPARE(badge.color(), expected);
    }

    void drawsACapsuleAtOpacity0_14_data() {
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<bool>("dark");
        QTest::newRow("good") << Tone::good << false;
        QTest::newRow("waiting, dark") << Tone::waiting << true;
        QTest::newRow("neutral: grey on a faint grey capsule") << Tone::neutral << false;
        QTest::newRow("info") << Tone::info << false;
    }

    void drawsACapsuleAtOpacity0_14() {
        QFETCH(Tone, tone);
        QFETCH(bool, dark);
        Badge badge;
        badge.setRow({tone, QStringLiteral("Connected"), QStringLiteral("ignored")});
        const QImage image = paint(badge, Theme(dark ? Appearance::dark : Appearance::light).palette());
        const QColor tint = toneColor(tone, dark);

        // Inside the capsule, away from dot and text: the tone at 14 % of its own opacity.
        QColor fill = tint;
        // The factor multiplies the tone's own alpha. An opaque tone ends at 0.14, while neutral,
        // at 0.6, ends at 0.084. The light green (52, 199, 89) becomes about (227, 247, 232) over
        // white.
        fill.setAlphaF(tint.alphaF() * 0.14f);
        const QColor capsule = at(image, 2 * 4, image.height() / 2);
        QVERIFY2(near(capsule, over(fill), 2), qPrintable(capsule.name()));
        // The rounded ends leave the corners empty.
        QCOMPARE(at(image, 0, 0), QColor(Qt::white));
        QCOMPARE(at(image, image.width() - 1, image.height() - 1), QColor(Qt::white));
        // The dot's centre is the tone itself.
        const int dotCentreX = 2 * (Badge::paddingX + Badge::dotSize / 2);
        // Two layers lie here, which matters for the translucent neutral tone: in light it gives
        // about (239, 239, 239) for the capsule and (132, 132, 136) for the dot on it.
        const QColor dot = at(image, dotCentreX, image.height() / 2);
        // The dot lies on the capsule.
        QVERIFY2(near(dot, over(tint, over(fill)), 2), qPrintable(dot.name()));
    }

    void keepsItsIdealSize_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("short") << "Live";
        QTest::newRow("long") << "Ready, waiting for an event";
    }

    void keepsItsIdealSize() {
        QFETCH(QString, word);
        Badge badge;
        badge.setRow({Tone::good, word, QString()});
        // The metrics must come from the style and weight the badge draws with; with others the
        // sums below would not match.
        const QFontMetrics metrics(Theme::font(TextStyle::callout, QFont::DemiBold));
        const QSize ideal = badge.sizeHint();
        // The width is only a lower bound, which leaves room for rounding up; the height below
        // must match exactly.
        QVERIFY(ideal.width() >=
                metrics.horizontalAdvance(word) + Badge::paddingX * 2 + Badge::dotSize + Badge::spacing);
        // The taller of dot and text sets the height, with the padding above and below.
        QCOMPARE(ideal.height(), Badge::paddingY * 2 + std::max(Badge::dotSize, metrics.height()));
        // Fixed both ways, and with a minimum equal to the ideal, so a layout neither stretches
        // the capsule nor squeezes the word.
        QCOMPARE(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(badge.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(badge.minimumSizeHint(), ideal);
    }

    // The word may change the width but not the height, so badges with different words line up in
    // a row.
    void longerWordsWidenTheCapsule() {
        Badge shortBadge;
        shortBadge.setRow({Tone::good, QStringLiteral("Live"), QString()});
        Badge longBadge;
        longBadge.setRow({Tone::good, QStringLiteral("Ready, waiting for an event"), QString()});
        QVERIFY(longBadge.sizeHint().width() > shortBadge.sizeHint().width() + 100);
        QCOMPARE(longBadge.sizeHint().height(), shortBadge.sizeHint().height());
    }

    // The size hint is asked for before and after the change, so a hint kept from the first word
    // would fail here.
    void changingTheWordResizes() {
        Badge badge;
        badge.setRow({Tone::good, QStringLiteral("Live"), QString()});
        const int before = badge.sizeHint().width();
        badge.setRow({Tone::bad, QStringLiteral("Needs attention"), QString()});
        QVERIFY(badge.sizeHint().width() > before);
        QCOMPARE(badge.text(), QStringLiteral("Needs attention"));
        QCOMPARE(badge.tone(), Tone::bad);
    }
};

KIVU_WIDGET_TEST_MAIN(TestBadge)
#include "tst_badge.moc"
