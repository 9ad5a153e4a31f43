/*
 * Stores a role as a dynamic property on a widget and lets a factory registered with Qt turn that
 * property into an accessible interface when one is asked for.
 */
#include "Accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "kivuAccessibleRole";

Accessible::Listener& listener() {
    static Accessible::Listener instance;
    return instance;
}

QAccessibleInterface* painted(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    // Null means "not mine", so widgets without a role keep the interface Qt would give them.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

namespace Accessible {

void setRole(QWidget* widget, QAccessible::Role role) {
    // A static's initialiser runs once, so the factory is registered on the first call only,
    // however many widgets get a role.
    static const bool installed = [] {
        QAccessible::installFactory(painted);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
}

void describe(QWidget* widget, const QString& name, const QString& description) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
        // An empty std::function tests false, so nothing is called while no listener is set.
        if (listener())
            listener()(widget, QAccessible::NameChanged);
    }
    if (widget->accessibleDescription() != description) {
        widget->setAccessibleDescription(description);
        if (listener())
            listener()(widget, QAccessible::DescriptionChanged);
    }
}

void setListener(Listener heard) {
    listener() = std::move(heard);
}

} // namespace Accessible
