/*
 * Supplies the failure panel's two texts from the approval strings, message first.
 */
#include "watched.h"

#include "approval_strings.h"

namespace kuvra::approvals {

WatchedTexts approvalPanelTexts()
{
    return {approvalStrings().unreachable, approvalStrings().tryAgain};
}

} // namespace kuvra::approvals
