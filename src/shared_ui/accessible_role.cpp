/*
 * Gives widgets a chosen role towards assistive technology. The role is stored on the widget as a
 * dynamic property; when Qt asks for the widget's accessible interface, a factory reads the
 * property and returns one with that role, a press action and, for tabs, a selected state. Qt
 * caches these interfaces, so the role should be set before the widget's is first requested.
 */
#include "shared_ui/accessible_role.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace talvek {

namespace {

constexpr const char* kRoleProperty = "talvekAccessibleRole";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::PageTab) {
            const auto* button = qobject_cast<const QAbstractButton*>(widget());
            s.selectable = true;
            // A tab is selected when its button is checked; a widget that is no button is never
            // reported as selected.
            s.selected = button && button->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        // Press comes first; the base class may offer it too, hence the check for duplicates.
        for (const QString& name : QAccessibleWidget::actionNames()) {
            if (!names.contains(name)) names << name;
        }
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (!widget()->isEnabled()) return;
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            // Returns at once and clicks a moment later, so the assistive program does not wait
            // for the click's handlers.
            button->animateClick();
        } else {
            // Called by name, so the widget needs a slot or invokable method `click`.
            QMetaObject::invokeMethod(widget(), "click");
        }
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    // Null leaves unmarked widgets to Qt's other factories.
    if (!role.isValid()) return nullptr;
    return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
}

void setRole(QWidget* widget, QAccessible::Role role) {
    // The static runs its initialiser once, so the factory is installed a single time for all
    // widgets.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}

}  // namespace

void reportAsPageTab(QAbstractButton* button) {
    setRole(button, QAccessible::PageTab);
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        QAccessible::State changed;
        // Names the flag that changed, not its new value, so it is true for unchecking too; the
        // value comes from state().
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

void reportAsButton(QWidget* widget) {
    setRole(widget, QAccessible::Button);
}

}  // namespace talvek
