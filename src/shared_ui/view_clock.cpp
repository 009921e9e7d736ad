/*
 * Stores a clock pointer as a widget property and finds it again by walking up the parents.
 */
#include "shared_ui/view_clock.h"

#include <QVariant>
#include <QWidget>

#include "core/async/clock.h"

namespace talvek {

namespace {
constexpr const char* kProperty = "talvekViewClock";
}

void setViewClock(QWidget* root, Clock* clock) {
    root->setProperty(kProperty, QVariant::fromValue(static_cast<void*>(clock)));
}

Clock& viewClock(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid()) {
            // A null clock counts as unset, so the search goes on to the next ancestor.
            if (auto* c = static_cast<Clock*>(v.value<void*>())) return *c;
        }
    }
    return Clock::system();
}

}  // namespace talvek
