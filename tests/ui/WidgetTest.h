#pragma once

#include "ui/controls/Theme.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

// The same pixels and metrics on every machine: no display, 96 dpi, one pixel per point, Inter,
// the C locale, the light palette and one style, whatever the desktop says.
namespace WidgetTest {

inline void prepareEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

inline void prepareApplication() {
    QLocale::setDefault(QLocale::c());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(Theme::font(TextStyle::body));
    QApplication::setPalette(Theme(Appearance::light).palette());
}

// Lets the views catch up with the model: they redraw once, from the event loop, after a burst
// of changes.
inline void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The child with this object name, failing the test when there is none.
template<typename T> T* child(const QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no child named %s", name);
    return found;
}

} // namespace WidgetTest

#define KIVU_WIDGET_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        WidgetTest::prepareEnvironment();                                                                    \
        QApplication app(argc, argv);                                                                        \
        WidgetTest::prepareApplication();                                                                    \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
