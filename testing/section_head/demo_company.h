#pragma once

#include "head/test_head.h"

#include "sync/clock.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kuvra::testing {

// A whole company as its Head answers person mode, in memory, for trying every section by hand
// and for screens that want data which fits together: two branches, thirteen people (an owner,
// an administrator, a manager for each branch, staff), leave types, balances and requests,
// holidays, expense claims with receipts, posts (some unread), a month of punches with requests
// to correct them, work locations, kiosk PINs, a catalogue with stock and cashiers, a day of
// sales, approval flows with requests that wait for the managers and the owner, the Head's status
// and a backup. What a device sends is kept and shows wherever the Head would show it.
//
// Who calls is read from the calling device's certificate: its person, and its role (an owner's
// or administrator's device manages the company). A device whose person the company does not
// know is taken for the owner's when it is an owner's device, for a newcomer otherwise.
class DemoCompany {
public:
    // Moments are read on clock, in local time.
    // Approval certificates are signed with the company's root key.
    explicit DemoCompany(const TestCompany &company, Clock &clock = Clock::system());

    // The people whose member codes the demo hands out.
    static const char *const ownerId;   // Hendra, the owner
    static const char *const managerId; // Citra, manager of Cabang Utama (b1)
    static const char *const staffId;   // Ani, cashier of Cabang Utama
    QString nameOf(const QString &person) const;

    // The answer to one call or command; CallAnswer::none() never.
    CallAnswer answer(const ReceivedCall &call);
    // As a CallScript for TestHead::script or a CallBook's fallback.
    CallScript script();

    // The shop's catalogue, cashiers and their stock in branch b1, rows as "pos.products" and
    // "pos.cashiers" give them; seeds a day of sales from them (yesterday's and today's so far).
    void setShop(nlohmann::json products, nlohmann::json cashiers);
    // A sale a till sent: { "branchId", "number", "at", "cashierName", "method", "total",
    // "lines": [{ "name", "qty" }] }.
    void addSale(nlohmann::json sale);
    // A punch from the branch's kiosk.
    void addKioskPunch(const QString &person, const QString &kind, const QString &at);

    // What "head.enrolOffer" answers with: the code a till or branch Head enrols with.
    std::function<QString(const QString &kind, const QString &branch)> enrolOffer;
    // Called after each answer that changed what the Head holds, for the host to tell the
    // connected devices (an empty notice: anything may have changed).
    std::function<void()> changed;
    // An approval key a device holds from its enrolment (the owner's), for its decisions.
    void knowApprovalKey(const QString &device, const QString &person, const QByteArray &key);

    // What the tests and the program read back.
    bool termsAccepted(const QString &person) const;
    const nlohmann::json &leaveRequests() const { return leave_; }
    const nlohmann::json &claims() const { return claims_; }
    const nlohmann::json &approvalRequests() const { return requests_; }

private:
    struct Caller {
        QString person;
        QString device;
        bool manages = false; // an owner's or administrator's device
        bool owner = false;
    };
    Caller callerOf(const ReceivedCall &call) const;
    nlohmann::json answerTo(const QString &name, const nlohmann::json &arguments, const Caller &caller);

    std::int64_t nowMs() const { return clock_->nowMs(); }
    std::string nowText() const;
    std::string newId(const char *prefix);
    const nlohmann::json *person(const std::string &id) const;
    std::string personName(const std::string &id) const;
    std::string branchOf(const std::string &person) const;
    // Who decides a request of person: the branch's manager, the owner for managers and staff
    // without one.
    std::string deciderFor(const std::string &person) const;

    void seedPeople();
    void seedLeave();
    void seedClaims();
    void seedPosts();
    void seedPunches();
    void seedApprovals();
    void seedSales(std::int64_t dayStartMs, int count, bool upToNow);

    // A request in its approval flow, one step, assigned to the requester's decider.
    std::string openApproval(const std::string &entityType, const std::string &entityId,
                             const std::string &requester, const std::string &notes, nlohmann::json metadata);
    // Carries a decided request's outcome to what it was about.
    void settle(const nlohmann::json &request, const std::string &status);

    nlohmann::json leaveMe(const std::string &who) const;
    nlohmann::json feed(const std::string &who) const;
    bool reaches(const nlohmann::json &post, const std::string &who) const;
    nlohmann::json punchesOf(const std::string &who, std::int64_t sinceMs) const;
    bool clockedIn(const std::string &who) const;
    nlohmann::json salesReport(const std::string &branch, const std::string &day) const;
    nlohmann::json inboxOf(const Caller &caller) const;
    nlohmann::json decide(const nlohmann::json &arguments, const Caller &caller);
    nlohmann::json askToApprove(const nlohmann::json &arguments, const Caller &caller);

    const TestCompany *company_;
    Clock *clock_;
    int made_ = 0;
    nlohmann::json branches_;   // id → name
    nlohmann::json people_;     // Person rows
    std::map<std::string, nlohmann::json> phones_; // person → phones
    nlohmann::json leaveTypes_;
    nlohmann::json holidays_;
    nlohmann::json leave_;      // leave requests
    nlohmann::json claims_;
    std::map<std::string, std::pair<std::string, QByteArray>> files_; // hash → mime, bytes
    nlohmann::json posts_;
    std::map<std::string, std::set<std::string>> readBy_; // post → people
    nlohmann::json punches_;
    nlohmann::json attendanceRequests_;
    nlohmann::json locations_;
    nlohmann::json policy_;
    std::map<std::string, std::string> kioskPins_; // person → PIN
    nlohmann::json exports_;
    nlohmann::json exportAsks_;
    nlohmann::json products_;
    nlohmann::json cashiers_;
    nlohmann::json sales_;      // every branch, every day
    nlohmann::json flows_;
    nlohmann::json requests_;   // approval requests
    std::map<std::string, nlohmann::json> steps_;   // request → its steps
    std::map<std::string, nlohmann::json> actions_; // request → what was done to it
    nlohmann::json approvers_;  // approval certificates, with the holder's name
    nlohmann::json asks_;
    nlohmann::json delegates_;
    std::map<std::string, std::pair<std::string, QByteArray>> approvalKeys_; // device → person, key
    std::map<std::string, std::string> accepted_; // person → when they accepted the terms
    nlohmann::json devices_;    // devices seen by the Head
    nlohmann::json retention_;
    QByteArray backup_;
    std::string backupAt_;
    std::int64_t notices_ = 0;
};

} // namespace kuvra::testing
