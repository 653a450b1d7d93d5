#pragma once

#include "leave/leave_backend.h"

#include "section_head/section_screens.h"

namespace kuvra::testing {

// The leave section's screens over the owner's link to the test Head.
class LeaveScreens : public SectionScreens {
protected:
    // Builds the window around root (made by the caller, not yet shown) and shows it.
    void start(QWidget *root, bool canManage = false);

    std::shared_ptr<leave::LeaveBackend> backend;
};

} // namespace kuvra::testing
