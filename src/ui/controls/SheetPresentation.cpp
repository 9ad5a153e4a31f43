#include "SheetPresentation.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

SheetPresentation::SheetPresentation(QWidget* dialog, QWidget* covered)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_covered(covered) {
    // Modality in the toolkit's sense would also stop the menu bar and the application's
    // shortcuts; the dialog is modeless and this filter keeps input from the covered content.
    dialog->setWindowModality(Qt::NonModal);
    qApp->installEventFilter(this);
}

bool SheetPresentation::blocking() const {
    return m_covered && m_dialog->isVisible();
}

void SheetPresentation::place(QWidget* dialog, const QWidget* over) {
    const QWidget* window = over ? over->window() : nullptr;
    QRect area;
    if (window && window->isVisible()) {
        area = window->frameGeometry();
    } else {
        const QScreen* screen =
            window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame(QPoint(), dialog->size());
    frame.moveCenter(area.center());
    dialog->move(frame.topLeft());
}

bool SheetPresentation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
        break;
    default:
        return false;
    }
    if (!blocking() || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != m_covered && !m_covered->isAncestorOf(target))
        return false;
    // A click on the covered window brings its sheet forward, as on a Mac.
    if (event->type() == QEvent::MouseButtonPress) {
        m_dialog->raise();
        m_dialog->activateWindow();
    }
    return true;
}
