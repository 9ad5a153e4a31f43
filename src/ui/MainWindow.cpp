/*
 * Keeps a fixed-size window as tall as its content needs. The height is measured once at
 * construction and again after model changes, with m_fitQueued merging those that arrive together.
 */
#include "MainWindow.h"

#include "ContentView.h"
#include "model/BridgeModel.h"

#include <QMenuBar>
#include <QTimer>

MainWindow::MainWindow(BridgeModel* model, QWidget* parent)
    : QMainWindow(parent)
    , m_content(new ContentView(model, this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kivu RFID Bridge"));
    setCentralWidget(m_content);
    // Rows come and go with the model's state; the window follows, once per burst of changes.
    connect(model, &BridgeModel::changed, this, [this] {
        if (m_fitQueued)
            return;
        m_fitQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the fit, so a change raised during it queues another.
            m_fitQueued = false;
            fitToContent();
        });
    });
    fitToContent();
}

void MainWindow::fitToContent() {
    // A native menu bar takes no room in the window. menuWidget() is tested first because
    // menuBar() would create a bar where there is none.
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
