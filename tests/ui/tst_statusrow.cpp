/*
 * Checks how a status row shows its data and lays it out. setRow fills the badge and the detail
 * text, and the icon's tint has to match the badge's colour; the symbol and title come from the
 * constructor. The layout tests ask for the height at a width of 512, resize the row to it and
 * then read the geometry of the child widgets, so they depend on the row's exact frame sizes.
 */
#include "WidgetTest.h"
#include "ui/controls/Badge.h"
#include "ui/controls/SymbolView.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/views/StatusRow.h"

#include <QLabel>

using WidgetTest::child;

Q_DECLARE_METATYPE(Tone)

class TestStatusRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheRow_data() {
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("detail");
        QTest::newRow("good") << Tone::good << "Connected"
                              << "ACS ACR122U PICC Interface 00 00";
        QTest::newRow("waiting") << Tone::waiting << "Up next"
                                 << QStringLiteral("Club \u00b7 Chess \u00b7 Tue 5 Mar, 3:05 PM");
        QTest::newRow("neutral") << Tone::neutral << "Unknown"
                                 << "Shown once the bridge is running.";
        // The detail is plain text: its tags must come back unchanged.
        QTest::newRow("markup stays text") << Tone::bad << "Can't load events"
                                           << "<b>not bold</b>";
        QTest::newRow("empty detail") << Tone::good << "Connected"
                                      << "";
    }

    void showsTheRow() {
        QFETCH(Tone, tone);
        QFETCH(QString, badge);
        QFETCH(QString, detail);
        StatusRow row(QStringLiteral("wave.3.right.circle"), QStringLiteral("Reader"));
        row.setRow({tone, badge, detail});

        QCOMPARE(child<QLabel>(&row, "title")->text(), QStringLiteral("Reader"));
        QCOMPARE(child<Badge>(&row, "badge")->text(), badge);
        QCOMPARE(child<Badge>(&row, "badge")->tone(), tone);
        auto* icon = child<SymbolView>(&row, "icon");
        QCOMPARE(icon->symbol(), QStringLiteral("wave.3.right.circle"));
        // The tint is compared with the badge's own colour and not with a fixed one, so a new
        // palette passes as long as both change together.
        QCOMPARE(icon->tint(), child<Badge>(&row, "badge")->color());
        auto* shown = child<WrappingLabel>(&row, "detail");
        QCOMPARE(shown->text(), detail);
        QVERIFY(shown->isSelectable());
    }

    void longDetailWrapsAndTheIconStaysOnTop() {
        StatusRow shortRow(QStringLiteral("calendar"), QStringLiteral("Event"));
        shortRow.setRow({Tone::bad, QStringLiteral("Can't load events"), QStringLiteral("Short.")});
        const int shortHeight = shortRow.heightForWidth(512);
        StatusRow row(QStringLiteral("calendar"), QStringLiteral("Event"));
        row.setRow({Tone::bad, QStringLiteral("Can't load events"),
                    QStringLiteral("The schedule could not be loaded because the service answered with an "
                                   "error that goes on and on, long enough to need three lines or more at "
                                   "this width, and it must all be readable.")});
        const int longHeight = row.heightForWidth(512);
        // A detail of three lines adds two lines to the short one; 12 for each is a low bound that
        // does not depend on the exact font.
        QVERIFY(longHeight >= shortHeight + 2 * 12);

        // Asking for heightForWidth does not resize the widget, so the height is set here before
        // the positions are read.
        row.resize(512, longHeight);
        row.show();
        auto* icon = child<SymbolView>(&row, "icon");
        auto* detail = child<WrappingLabel>(&row, "detail");
        QCOMPARE(icon->x(), 0);
        QCOMPARE(icon->y(), 10);
        QCOMPARE(icon->width(), 30);
        // Guards against cut-off text: the label must get at least the height it needs at the
        // width it really has.
        QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
        // The texts start in one column after the icon's fixed frame.
        QCOMPARE(detail->x(), 30 + 14);
        QCOMPARE(child<QLabel>(&row, "title")->x(), 30 + 14);
        // The badge sits at the right end of the title line.
        auto* badge = child<Badge>(&row, "badge");
        // right() is x + width - 1, so the last pixel column of a row 512 wide is 511.
        QCOMPARE(badge->geometry().right(), 511);
    }

    void longBadgeWidensInsteadOfWrapping() {
        StatusRow row(QStringLiteral("calendar"), QStringLiteral("Event"));
        row.setRow({Tone::waiting, QStringLiteral("Ready, waiting for an event"), QString()});
        row.resize(512, row.heightForWidth(512));
        row.show();
        auto* badge = child<Badge>(&row, "badge");
        // The badge must get the full size it asks for; a narrower or taller one would mean that
        // its text was squeezed or wrapped.
        QCOMPARE(badge->size(), badge->sizeHint());
    }
};

KIVU_WIDGET_TEST_MAIN(TestStatusRow)
#include "tst_statusrow.moc"
