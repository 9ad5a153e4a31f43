#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

// What a screen reader is told about the widgets the window draws itself. Buttons, switches and
// fields of the toolkit's own kinds answer for themselves; a widget that is only painted gets a
// role here, and a name and description that read as a sentence together ("Reader: Not
// connected" then "Plug the USB reader into this computer.").
namespace Accessible {

// The role a painted widget plays; set once, before anything asks for it.
void setRole(QWidget* widget, QAccessible::Role role);

// Sets both texts. The toolkit announces each text it is given to assistive technology, so only
// a text that changes is given: a refresh that changes nothing says nothing.
void describe(QWidget* widget, const QString& name, const QString& description);

// Hears of every change describe() announces, for tests; the window sets none.
using Listener = std::function<void(QWidget* widget, QAccessible::Event change)>;
void setListener(Listener listener);

} // namespace Accessible
