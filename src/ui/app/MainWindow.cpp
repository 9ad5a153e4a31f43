#include "MainWindow.h"

#include "ui/views/ContentView.h"

#include <QEvent>
#include <QMenuBar>

MainWindow::MainWindow(BridgeModel* model, QWidget* parent)
    : QMainWindow(parent)
    , m_content(new ContentView(model, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    setCentralWidget(m_content);
    // The content sizes itself as rows, banner and last tap come and go; the window follows.
    m_content->installEventFilter(this);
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

void MainWindow::fitToContent() {
    const int menu = menuWidget() && !menuWidget()->isHidden() && !menuBar()->isNativeMenuBar()
                         ? menuWidget()->sizeHint().height()
                         : 0;
    setFixedSize(contentWidth, m_content->heightForWidth(contentWidth) + menu);
}

void MainWindow::open() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
