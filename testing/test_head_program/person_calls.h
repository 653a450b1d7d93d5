#pragma once

#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "head/test_head.h"

#include <QString>

#include <optional>

namespace kuvra::testing {

// The demo Head's side of a person's workspace: a member's enrolment code of its own, and answers
// to what a member's workspace asks: the Head's information (every service and the back office),
// the person's terms (to accept until accepted once), notices, push, no punches yet, two unread
// announcements, the back office console's start page, and approval rights: a member who asks
// to approve is certified at once, and then finds one leave request waiting for its decision,
// which the Head takes when it is signed with that approval key.
// Any other call gets the test Head's plain echo, as before.
class PersonCalls {
public:
    explicit PersonCalls(const TestCompany &company);

    // Listens for members' enrolments; their code names sessionPort when it is not the default.
    void listen(quint16 sessionPort);
    QString memberCode() const { return member_.codeText(); }

    CallAnswer answer(const ReceivedCall &call);

    bool termsAccepted() const { return termsAccepted_; }
    bool decided() const { return decided_; }

private:
    const TestCompany &company_;
    EnrolmentResponder member_;
    std::optional<ApprovalCertificate> approver_;
    bool decided_ = false;
    bool termsAccepted_ = false;
};

} // namespace kuvra::testing
