#include "SettingsWindow.h"

#include "ui/controls/FittingScrollArea.h"
#include "ui/controls/SheetPresentation.h"
#include "ui/views/SettingsView.h"

#include <QEvent>
#include <QShortcut>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(BridgeModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_page(new QWidget)
    , m_sections(new QVBoxLayout(m_page))
    , m_view(new SettingsView(model, m_page))
    , m_scroll(new FittingScrollArea(m_page, this)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    // Its size follows its sections, so a maximise button would do nothing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_page->setObjectName(QStringLiteral("settingsPage"));
    m_scroll->setObjectName(QStringLiteral("settingsScrollArea"));
    m_sections->setContentsMargins(0, 0, 0, 0);
    // Each section brings its own margins, the same gap as between the agent's sections.
    m_sections->setSpacing(0);
    m_sections->setSizeConstraint(QLayout::SetFixedSize);
    m_sections->addWidget(m_view);
    m_page->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scroll);

    auto* close = new QShortcut(this);
    close->setObjectName(QStringLiteral("closeSettingsShortcut"));
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(key))
            keys.append(key);
    close->setKeys(keys);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    fit();
}

void SettingsWindow::addSection(QWidget* section) {
    section->setParent(m_page);
    m_sections->addWidget(section);
    fit();
}

void SettingsWindow::adoptSections() {
    // Sections added straight to the window's own layout belong below the agent's settings, in
    // the part that scrolls. Taken from the last, each goes straight after those settings, so
    // their order is kept.
    QLayout* outer = layout();
    for (int i = outer->count() - 1; i >= 0; --i) {
        QWidget* widget = outer->itemAt(i)->widget();
        if (!widget || widget == m_scroll)
            continue;
        outer->removeWidget(widget);
        m_sections->insertWidget(m_sections->indexOf(m_view) + 1, widget);
    }
}

void SettingsWindow::fit() {
    m_sections->activate();
    m_scroll->fit(FittingScrollArea::roomOnScreen(this, 0));
    setFixedSize(m_scroll->size());
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    // Shown some way other than open(): late, but never out of date.
    adoptSections();
    m_view->catchUp();
    fit();
    QWidget::showEvent(event);
}

void SettingsWindow::open(const QWidget* over) {
    if (!isVisible()) {
        // Sized for what it will show before it appears, and put where it belongs at that size.
        adoptSections();
        m_view->catchUp();
        fit();
        SheetPresentation::place(this, over);
    }
    show();
    raise();
    activateWindow();
}
