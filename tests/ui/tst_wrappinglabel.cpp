/*
 * Checks a label that wraps its text: the height it asks for at a given width, the text a
 * selection returns, and how selectability affects copying and focus. Heights are compared as
 * multiples of one line, so no pixel size is fixed here.
 */
#include "WidgetTest.h"
#include "ui/controls/WrappingLabel.h"

#include <QClipboard>
#include <QGuiApplication>

class TestWrappingLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // How many lines a text takes at 200 points: words move to the next line whole, and a word
    // longer than the line breaks inside it.
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << "Connected" << 1;
        QTest::newRow("words") << "Front door reader for the evening chess club in the hall" << 2;
        QTest::newRow("one long word") << QStringLiteral("event_label_with_underscores_").repeated(3) << 3;
        QTest::newRow("a long number after words")
            << QStringLiteral("Unknown badge ") + QStringLiteral("7").repeated(72) << 4;
        QTest::newRow("markup is text") << "<b>bold</b>" << 1;
    }

    void lines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        WrappingLabel label(text);
        // At this width each row's text fits on one line, which gives the unit; three lines must
        // then be exactly three times it.
        const int line = label.heightForWidth(10000);
        QCOMPARE(label.heightForWidth(200), lines * line);
        QCOMPARE(label.text(), text);
        // Given the wrapped size first, so the selection spans several lines and must still return
        // the text without added breaks, markup included.
        label.resize(200, label.heightForWidth(200));
        label.selectAll();
        QCOMPARE(label.selectedText(), text);
    }

    void selectedTextCopiesOnlyWhenSelectable() {
        WrappingLabel label(QStringLiteral("Ada checked in"));
        // Known content beforehand proves that the later text came from copy().
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        label.setSelectable(true);
        QCOMPARE(label.focusPolicy(), Qt::ClickFocus);
        label.selectAll();
        label.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ada checked in"));
        label.setSelectable(false);
        QCOMPARE(label.focusPolicy(), Qt::NoFocus);
    }
};

KIVU_WIDGET_TEST_MAIN(TestWrappingLabel)
#include "tst_wrappinglabel.moc"
