#include "ui/app/LazyStandardIcons.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

// The style's standard icons are read when something draws them, not when a widget is built.
class TestLazyStandardIcons : public QObject {
    Q_OBJECT

    // Whether any image format plug-in has been loaded into this process.
    static bool imageFormatPluginLoaded() {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new LazyStandardIcons(QApplication::style())); }

    // A menu bar holds the icon of the button that shows the menus that do not fit; reading it
    // loaded every image format plug-in, for a button this window never shows.
    void aMenuBarReadsNoIconUntilOneIsDrawn() {
        QVERIFY2(!imageFormatPluginLoaded(), "this test must run before anything reads an image");
        QMainWindow window;
        QMenuBar* bar = window.menuBar();
        bar->addMenu(QStringLiteral("&File"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!imageFormatPluginLoaded());

        // Drawn, it is the style's own icon.
        auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(extension);
        QVERIFY(!extension->icon().isNull());
        const QPixmap drawn = extension->icon().pixmap(QSize(16, 16));
        QVERIFY(!drawn.isNull());
        const QIcon base = static_cast<QProxyStyle*>(QApplication::style())
                               ->baseStyle()
                               ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QCOMPARE(drawn.toImage(), base.pixmap(QSize(16, 16)).toImage());
    }
};

QTEST_MAIN(TestLazyStandardIcons)
#include "tst_lazystandardicons.moc"
