#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows a dialog the way a Mac shows a sheet or a window's alert: centred over the window it
// belongs to, or on the screen when that window is not open, and blocking that window's
// content while it is up. It does not block the application: the menu bar, application-wide
// shortcuts and other windows keep working.
class SheetPresentation : public QObject {
    Q_OBJECT

public:
    // Blocks `covered` (and everything inside it) for as long as `dialog` is visible. Owned by
    // the dialog.
    SheetPresentation(QWidget* dialog, QWidget* covered);

    // Puts the dialog where it belongs, at its present size.
    static void place(QWidget* dialog, const QWidget* over);

    [[nodiscard]] bool blocking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_dialog;
    QPointer<QWidget> m_covered;
};
