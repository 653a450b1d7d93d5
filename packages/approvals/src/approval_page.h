#pragma once

#include "approval/approval_request.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QStackedWidget;
class QTabBar;

namespace kuvra::approvals {

struct ApprovalLookup;
class ApprovalTab;

// The approval section's page: the lookup read from the Head, handed down through a
// LookupScope, and up to five tabs by what the device may do (the inbox and delegates when it
// can sign approvals, the flows for an owner, the approvers when it can configure, the requests
// always). The lookup and every shown tab load again on each change notice of the approval
// topic; writes show their result only when that notice comes. Place it under a provider scope
// that overrides approvalBackendProvider, on a page stack.
class ApprovalPage final : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalPage(QWidget *parent = nullptr);
    ~ApprovalPage() override;

    enum class Tab { inbox, requests, flows, delegates, approvers };

private:
    QWidget *build(const std::shared_ptr<const ApprovalLookup> &lookup);

    // Kept across builds, so that a tab keeps its list while the lookup reloads.
    QPointer<QStackedWidget> stack_;
    std::map<Tab, QPointer<ApprovalTab>> tabs_;
    Tab selected_ = Tab::requests;
    bool chosen_ = false;
};

// The row of one request in the inbox and requests tabs, with the names of lookup; a tap opens
// its request page.
class RequestTile final : public QWidget {
    Q_OBJECT
public:
    RequestTile(const ApprovalRequest &request, const ApprovalLookup &lookup, QWidget *parent = nullptr);

private:
    QString id_;
};

} // namespace kuvra::approvals
