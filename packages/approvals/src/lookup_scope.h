#pragma once

#include <memory>

class QWidget;

namespace kuvra::approvals {

struct ApprovalLookup;

// Hands one ApprovalLookup down to every screen and dialog below a widget. A screen that shows
// names reads it when it builds; a new lookup comes with a new scope (and new screens).
class LookupScope {
public:
    // Replaces a lookup already attached to widget.
    static void attach(QWidget *widget, std::shared_ptr<const ApprovalLookup> lookup);
    // The lookup of the nearest scope at or above widget; StateError when there is none.
    static std::shared_ptr<const ApprovalLookup> of(const QWidget *widget);
};

} // namespace kuvra::approvals
