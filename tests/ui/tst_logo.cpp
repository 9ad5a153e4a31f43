/*
 * Checks which picture a Logo draws: an AppIcon file from its resources folder, or the
 * application's window icon when that file is absent or unreadable. The drawing tests fill a
 * temporary folder, hand it to the logo and read one pixel from the middle of an offscreen render.
 * Qt Test runs init() before each test function and data row, so the fallback is red by then and
 * the colour tells which source was drawn.
 */
#include "WidgetTest.h"
#include "ui/controls/Logo.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

QColor centreOf(Logo& logo) {
    logo.resize(64, 64);
    // 64 logical units at a ratio of 2 fill 128 device pixels; pixelColor counts device pixels, so
    // (64, 64) is the middle.
    QImage image(128, 128, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so a spot the logo doesn't paint stays
    // transparent.
    logo.render(&image, {}, {}, QWidget::DrawChildren);
    return image.pixelColor(64, 64);
}

// The file is flushed and closed when it goes out of scope, so a logo loaded afterwards finds all
// the bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray greenSquare = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' "
                               "height='10' fill='#00ff00'/></svg>";

} // namespace

class TestLogo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // The application's own icon: plain red, easy to tell apart.
        QPixmap red(32, 32);
        red.fill(Qt::red);
        QApplication::setWindowIcon(QIcon(red));
    }

    void bundleResourcesAreBesideTheExecutable() {
        QVERIFY(Logo::bundleResources().endsWith(QStringLiteral("/Contents/Resources")));
    }

    void showsTheBundleIcon() {
        QTemporaryDir resources;
        writeFile(resources.filePath(QStringLiteral("AppIcon.svg")), greenSquare);
        Logo logo;
        logo.setResourcesFolder(resources.path());
        QCOMPARE(logo.source(), resources.filePath(QStringLiteral("AppIcon.svg")));
        QCOMPARE(centreOf(logo), QColor(0, 255, 0));
    }

    void rasterIconIsStretchedToTheFrame() {
        QTemporaryDir resources;
        QImage blue(4, 4, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(resources.filePath(QStringLiteral("AppIcon.png"))));
        Logo logo;
        logo.setResourcesFolder(resources.path());
        QCOMPARE(centreOf(logo), QColor(Qt::blue));
    }

    void fallsBackToTheApplicationIcon_data() {
        QTest::addColumn<QByteArray>("svg");
        QTest::newRow("no AppIcon in the bundle") << QByteArray();
        QTest::newRow("unreadable AppIcon") << QByteArray("not an image");
    }

    void fallsBackToTheApplicationIcon() {
        QFETCH(QByteArray, svg);
        QTemporaryDir resources;
        // The empty row writes nothing, leaving the folder without an icon; the other row leaves a
        // file that exists but can't be decoded.
        if (!svg.isEmpty())
            writeFile(resources.filePath(QStringLiteral("AppIcon.svg")), svg);
        Logo logo;
        logo.setResourcesFolder(resources.path());
        QVERIFY(logo.source().isEmpty());
        QCOMPARE(centreOf(logo), QColor(Qt::red));
    }

    void shippedIconIsAValidDrawing() {
        QTemporaryDir resources;
        QVERIFY(QFile::copy(QStringLiteral(KIVU_SOURCE_DIR "/assets/AppIcon.svg"),
                            resources.filePath(QStringLiteral("AppIcon.svg"))));
        Logo logo;
        logo.setResourcesFolder(resources.path());
        QVERIFY(!logo.source().isEmpty());
        // The middle of the icon is drawn, and not in the fallback's red.
        const QColor centre = centreOf(logo);
        // Full opacity rules out the transparent fill, but the red fallback is opaque too, hence
        // the next check.
        QCOMPARE(centre.alpha(), 255);
        QVERIFY(centre != QColor(Qt::red));
    }
};

KIVU_WIDGET_TEST_MAIN(TestLogo)
#include "tst_logo.moc"
