/*
 * Fills a menu from a static table of commands, which pair a test with an action for the two kinds
 * of text widget handled here, QLineEdit and WrappingLabel. The same test, through can(), sets the
 * enabled state of the items and guards perform(). Both look up the focused widget anew instead of
 * storing it, so a command acts on whatever has the focus when it is triggered.
 */
#include "EditCommands.h"

#include "ui/controls/WrappingLabel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include <functional>

namespace {

// One menu row. A null text marks a separator, and an empty labelCan means the command does not
// apply to labels. Where a test is set, its action must be set too, because perform() calls it
// unchecked.
struct Command {
    const char* objectName;
    const char* text;
    QKeySequence::StandardKey key;
    std::function<bool(QLineEdit*)> lineEditCan;
    std::function<void(QLineEdit*)> onLineEdit;
    std::function<bool(WrappingLabel*)> labelCan;
    std::function<void(WrappingLabel*)> onLabel;
};

const std::vector<Command>& commands() {
    // Built once and never changed, so fill() can keep pointers and references to its elements in
    // long-lived connections.
    static const std::vector<Command> all = {
        {"undoAction", "&Undo", QKeySequence::Undo,
         [](QLineEdit* e) { return !e->isReadOnly() && e->isUndoAvailable(); },
         [](QLineEdit* e) { e->undo(); }, nullptr, nullptr},
        {"redoAction", "&Redo", QKeySequence::Redo,
         [](QLineEdit* e) { return !e->isReadOnly() && e->isRedoAvailable(); },
         [](QLineEdit* e) { e->redo(); }, nullptr, nullptr},
        {nullptr, nullptr, QKeySequence::UnknownKey, nullptr, nullptr, nullptr, nullptr},
        {"cutAction", "Cu&t", QKeySequence::Cut,
         [](QLineEdit* e) {
             // The echo mode test excludes password fields, where hasSelectedText() can still be
             // true.
             return !e->isReadOnly() && e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
         },
         [](QLineEdit* e) { e->cut(); }, nullptr, nullptr},
        {"copyAction", "&Copy", QKeySequence::Copy,
         [](QLineEdit* e) { return e->hasSelectedText() && e->echoMode() == QLineEdit::Normal; },
         [](QLineEdit* e) { e->copy(); }, [](WrappingLabel* l) { return !l->selectedText().isEmpty(); },
         [](WrappingLabel* l) {
             l->copy();
         }},
        {"pasteAction", "&Paste", QKeySequence::Paste, [](QLineEdit* e) { return !e->isReadOnly(); },
         [](QLineEdit* e) { e->paste(); }, nullptr, nullptr},
        {"selectAllAction", "Select &All", QKeySequence::SelectAll,
         [](QLineEdit* e) { return !e->text().isEmpty(); }, [](QLineEdit* e) { e->selectAll(); },
         [](WrappingLabel* l) { return !l->text().isEmpty(); },
         [](WrappingLabel* l) {
             l->selectAll();
         }},
    };
    return all;
}

bool can(const Command& command) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        return command.lineEditCan && command.lineEditCan(edit);
    // Labels have no test for Undo, Redo, Cut or Paste, and calling an empty std::function throws,
    // so its presence is checked first.
    if (auto* label = qobject_cast<WrappingLabel*>(focus); label && label->isSelectable())
        return command.labelCan && command.labelCan(label);
    return false;
}

void perform(const Command& command) {
    // The text may have changed since the last refresh; passing this test also means the callback
    // used below is set.
    if (!can(command))
        return;
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        command.onLineEdit(edit);
    else if (auto* label = qobject_cast<WrappingLabel*>(focus))
        command.onLabel(label);
}

} // namespace

namespace EditCommands {

void fill(QMenu* menu) {
    QList<std::pair<QAction*, const Command*>> items;
    for (const Command& command : commands()) {
        if (!command.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(command.text));
        action->setObjectName(QString::fromLatin1(command.objectName));
        action->setShortcut(command.key);
        // A text field answers these keys itself; the items are for the mouse, and for the keys
        // wherever no field takes them.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The reference is to the table entry, not the loop variable, so it stays valid after
        // fill() returns.
        QObject::connect(action, &QAction::triggered, menu, [&command] { perform(command); });
        items.append({action, &command});
    }
    const auto refresh = [items] {
        for (const auto& [action, command] : items)
            action->setEnabled(can(*command));
    };
    // The state of the focused field changes with every key; it is read when the menu opens,
    // and whenever focus moves so that the shortcuts follow.
    QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
    QObject::connect(qApp, &QApplication::focusChanged, menu, refresh);
    // Covers the time before the first opening or focus change; with no text focused, the items
    // start disabled.
    refresh();
}

} // namespace EditCommands
