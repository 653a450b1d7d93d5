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
// announcements, the approval lists (empty) and the back office console's start page.
// Any other call gets the test Head's plain echo, as before.
class PersonCalls {
public:
    explicit PersonCalls(const TestCompany &company);

    // Listens for members' enrolments; their code names sessionPort when it is not the default.
    void listen(quint16 sessionPort);
    QString memberCode() const { return member_.codeText(); }

    CallAnswer answer(const ReceivedCall &call);

    bool termsAccepted() const { return termsAccepted_; }

private:
    EnrolmentResponder member_;
    bool termsAccepted_ = false;
};

} // namespace kuvra::testing
