#include "previews/Screens.h"
#include "ui/app/KivuRFIDBridgeApp.h"

#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>

namespace {

// Ink in the side margins: a pixel there that stands out from the edge pixel of its own row
// (so a banner's tint or a divider that spans the width is not ink). Text that runs past the
// window's edge shows up here.
QString inkInMargins(const QImage& picture, int margin) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const auto differs = [](QRgb a, QRgb b) {
        return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))}) >
               24;
    };
    const int band = std::max(1, margin - 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb left = line[0];
        const QRgb right = line[image.width() - 1];
        for (int x = 0; x < band; ++x) {
            if (differs(line[x], left))
                return QStringLiteral("ink at %1,%2").arg(x).arg(y);
            if (differs(line[image.width() - 1 - x], right))
                return QStringLiteral("ink at %1,%2").arg(image.width() - 1 - x).arg(y);
        }
    }
    return {};
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        KivuRFIDBridgeApp::useApplicationFont();
    }

    // The detector itself: a line of text wider than its window, cut by the window's edge.
    void textPastTheEdgeIsCaught() {
        QWidget window;
        window.setFixedSize(300, 60);
        auto* label =
            new QLabel(QStringLiteral("Unknown badge ") + QStringLiteral("7").repeated(72), &window);
        label->setGeometry(20, 20, label->sizeHint().width(), 20);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QVERIFY(!inkInMargins(window.grab().toImage(), 20).isEmpty());
        label->setFixedWidth(260);
        QVERIFY(inkInMargins(window.grab().toImage(), 20).isEmpty());
    }

    // Every surface, light and dark, keeps its content inside its margins, and is drawn at two
    // pixels per point.
    void nothingRunsPastTheEdges_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("margin");
        const QList<Screens::Shot> shots = Screens::renderAll(2.0);
        QCOMPARE(shots.size(), 22);
        for (const Screens::Shot& shot : shots)
            QTest::newRow(qPrintable(shot.name)) << shot.image << shot.margin;
    }

    void nothingRunsPastTheEdges() {
        QFETCH(QImage, image);
        QFETCH(int, margin);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width() % 2, 0);
        const QString ink = inkInMargins(image, 2 * margin);
        QVERIFY2(ink.isEmpty(), qPrintable(ink));
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TestScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screens.moc"
