#pragma once

#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "head/test_head.h"
#include "section_head/demo_company.h"

#include <QString>

namespace kuvra::testing {

// The demo Head's side of people's workspaces: member codes of its own for the owner (Hendra), a
// manager (Citra, of Cabang Utama) and a staff member (Ani, of Cabang Utama), and the demo
// company answering what their workspaces ask. The owner's computer enrols with an approval key;
// a manager who asks to approve is certified at once and finds the branch's requests waiting,
// among them the leave request the back office's console asks about.
class PersonCalls {
public:
    explicit PersonCalls(const TestCompany &company);

    // Listens for enrolments; the members' codes name the branch Head's session port, the
    // owner's the company Head's, when it is not the default.
    void listen(quint16 branchPort, quint16 companyPort);
    QString ownerCode() const { return owner_.codeText(); }
    QString managerCode() const { return manager_.codeText(); }
    QString staffCode() const { return staff_.codeText(); }

    DemoCompany &company() { return demo_; }
    CallAnswer answer(const ReceivedCall &call);

private:
    EnrolmentResponder owner_;
    EnrolmentResponder manager_;
    EnrolmentResponder staff_;
    DemoCompany demo_;
};

} // namespace kuvra::testing
