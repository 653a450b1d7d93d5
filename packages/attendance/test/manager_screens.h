#pragma once

// The managers' attendance pages over the owner's link to the test Head, in a page stack whose
// scope holds a managing attendance backend, the clock, a store and, when set, a position source.
#include "attendance/ports/attendance_backend.h"
#include "attendance/position/position_source.h"

#include "section_head/section_screens.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace kuvra::testing {

// A position source that gives what the test sets, counting its reads.
class FakePositionSource final : public PositionSource {
public:
    std::optional<PositionFix> fix;
    int reads = 0;

    QCoro::Task<std::optional<PositionFix>> current() override
    {
        ++reads;
        co_return fix;
    }
};

// The shown widget of type W named name under root, or none.
template<typename W>
W *visible(const QWidget *root, const char *name)
{
    for (W *widget : root->findChildren<W *>(QString::fromLatin1(name))) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

class ManagerScreens : public SectionScreens {
protected:
    // Shows root at the bottom of the stack and waits until its first load ended.
    void start(QWidget *root, bool canManage = true);
    // The page on top of the stack, once its first load ended.
    QWidget *top();

    // Whether the page's watched view shows the outcome of a load: its failure panel or content.
    static bool settled(const QWidget *page);
    static bool failed(const QWidget *page);
    // The arguments of the calls or commands of name the Head received, in order.
    std::vector<Json> sent(const QString &name) const;
    // The text in the app's language.
    static QString say(const char *indonesian, const char *english);

    std::shared_ptr<AttendanceBackend> backend;
    std::shared_ptr<FakePositionSource> source;
};

} // namespace kuvra::testing
