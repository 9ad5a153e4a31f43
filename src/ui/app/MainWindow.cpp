#include "MainWindow.h"

#include "model/Preferences.h"
#include "ui/controls/FittingScrollArea.h"
#include "ui/views/ContentView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenuBar>
#include <QScreen>

MainWindow::MainWindow(BridgeModel* model, QWidget* parent)
    : QMainWindow(parent)
    , m_content(new ContentView(model, nullptr, ContentView::FirstShown::afterFirstRefresh))
    , m_scroll(new FittingScrollArea(m_content, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    // Its size follows its content, so a maximise button would do nothing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_scroll->setObjectName(QStringLiteral("mainScrollArea"));
    setCentralWidget(m_scroll);
    // The content sizes itself as rows, banner and last tap come and go; the window follows.
    m_content->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::rememberPlace);
    fitToContent();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::Resize)
        fitToContent();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
    // The menu bar may have been added since the last fit.
    fitToContent();
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    rememberPlace();
    QMainWindow::closeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Onto another screen, or framed by the window manager: the room may have changed.
    fitToContent();
}

void MainWindow::fitToContent() {
    const int menu = menuWidget() && !menuWidget()->isHidden() && !menuBar()->isNativeMenuBar()
                         ? menuWidget()->sizeHint().height()
                         : 0;
    const int width = ContentView::scaledContentWidth();
    const QSize content(width, m_content->heightForWidth(width));
    const QSize shown = m_scroll->sizeFor(content, FittingScrollArea::roomOnScreen(this, menu));
    const int previousHeight = height();
    m_scroll->setFixedSize(shown);
    setFixedSize(shown.width(), shown.height() + menu);
    keepOnScreen(previousHeight);
}

void MainWindow::keepOnScreen(int previousHeight) {
    // A window that grows downwards past the bottom of the screen moves up just enough; one the
    // user put partly off screen stays where it is.
    if (!isVisible() || !screen() || height() <= previousHeight)
        return;
    const QRect available = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int overflow = frame.bottom() - available.bottom();
    const int grownBy = height() - previousHeight;
    if (overflow > 0 && overflow <= grownBy)
        move(pos().x(), std::max(available.top(), pos().y() - overflow));
}

void MainWindow::rememberPlace() {
    if (m_placed && isVisible())
        Preferences::setMainWindowGeometry(saveGeometry());
}

void MainWindow::open() {
    if (!m_placed) {
        // Where the user left it last time; the toolkit brings a place that is no longer on any
        // screen back onto one.
        const QByteArray geometry = Preferences::mainWindowGeometry();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
        m_placed = true;
        fitToContent();
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
