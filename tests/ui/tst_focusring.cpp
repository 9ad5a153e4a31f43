#include "WidgetTest.h"
#include "ui/controls/ProminentButton.h"
#include "ui/controls/ToggleSwitch.h"

#include <QVBoxLayout>

namespace {

int distance(QColor a, QColor b) {
    return std::max({qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())});
}

// A control in a window of its own, shown, with the keyboard's focus or not.
struct Shown {
    QWidget window;
    explicit Shown(QWidget* control) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(control);
        window.setPalette(Theme(Appearance::light).palette());
        window.setAutoFillBackground(true);
        window.show();
    }
};

QImage picture(QWidget* control, bool keyboardFocus) {
    if (keyboardFocus)
        control->setFocus(Qt::TabFocusReason);
    else
        control->clearFocus();
    return control->grab().toImage();
}

} // namespace

// The focus ring shows where the keyboard acts, on every control and in every state.
class TestFocusRing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // On a switch that is on, the ring is the track's own blue: it must stand apart from the
    // track, with the window's background between them, or it cannot be seen.
    void ringStandsApartFromASwitch_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void ringStandsApartFromASwitch() {
        QFETCH(bool, on);
        auto* toggle = new ToggleSwitch(QStringLiteral("Play a sound for each tap"));
        toggle->setChecked(on);
        Shown shown(toggle);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        const QImage plain = picture(toggle, false);
        const QImage ringed = picture(toggle, true);
        QVERIFY(toggle->property("kivuKeyboardFocus").toBool());

        const QRect track = toggle->trackRect();
        const int y = track.center().y();
        const QColor blue = Theme(Appearance::light).blue();
        const QColor background = plain.pixelColor(track.left() - 6, y);
        // Just outside the track: background, in both pictures.
        QVERIFY2(distance(ringed.pixelColor(track.left() - 1, y), background) < 40,
                 "no gap between the track and the ring");
        // Further out: the ring, in the accent colour, only when focused.
        QVERIFY(distance(plain.pixelColor(track.left() - 3, y), background) < 16);
        QVERIFY2(distance(ringed.pixelColor(track.left() - 3, y), blue) < 60, "no ring around the track");
        // The same on the right, where the track meets the control's edge.
        QVERIFY2(distance(ringed.pixelColor(track.right() + 3, y), blue) < 60,
                 "the ring is cut on the right");
    }

    // The filled button is the accent colour: its ring is a light line inside its edge.
    void ringShowsOnTheFilledButton() {
        auto* button = new ProminentButton(QStringLiteral("Sign in with Kivu\u2026"), 160);
        Shown shown(button);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        const QImage plain = picture(button, false);
        const QImage ringed = picture(button, true);
        const int y = button->rect().height() / 2;
        const int x = 2;
        QVERIFY(plain.pixelColor(x, y).lightness() < 160);
        QVERIFY2(ringed.pixelColor(x, y).lightness() > 200,
                 qPrintable(QStringLiteral("lightness %1").arg(ringed.pixelColor(x, y).lightness())));
    }

    // Tab with no other stop leaves focus where it is, with no focus event; the ring still shows.
    void tabOnTheOnlyStopShowsTheRing() {
        auto* button = new ProminentButton(QStringLiteral("Sign in with Kivu\u2026"), 160);
        Shown shown(button);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        button->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(!button->property("kivuKeyboardFocus").toBool());
        QTest::keyClick(button, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        QVERIFY(button->property("kivuKeyboardFocus").toBool());
    }
};

KIVU_WIDGET_TEST_MAIN(TestFocusRing)
#include "tst_focusring.moc"
