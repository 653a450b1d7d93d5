#pragma once

#include "person_calls.h"

#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "head/sync_peer.h"
#include "head/test_head.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kuvra::testing {

struct DemoHeadOptions {
    quint16 port = 7474;   // the Head's session port on 127.0.0.1
    QString folder;        // where the enrolment code's QR image goes
    // Empty: the introduction with every code. "till", "owner", "manager" or "staff": that code
    // alone, on a line of its own.
    QString only;
    // Failures to try by hand, by call name; none by default. A refused call gets the Head's
    // refusal ("forbidden"), a dropped one ends the device's session instead of an answer, a
    // slow one is answered after slowMs.
    QStringList refuse;
    QStringList drop;
    QStringList slow;
    int slowMs = 5000;
};

// The test company's branch Head serving the demo shop on 127.0.0.1, for trying a till by hand:
// the session port with a sync peer that holds the shop's catalogue, stock, cashiers and kiosk
// roster, and an enrolment responder (on a port of its own) that enrols tills as staff of b1.
// The owner's computer, which talks to the company's Head rather than a branch's, finds it on a
// second session port. Everything it has to say goes to print, a line at a time: the code, the PINs, then each sale
// and kiosk punch as a till's exchange brings it.
class DemoHead {
public:
    using Print = std::function<void(const QString &line)>;

    DemoHead(DemoHeadOptions options, Print print);

    // Listens, writes the QR image and prints the code and the PINs. Throws std::runtime_error
    // when a port is taken or the image cannot be written.
    void start();

    QString codeText() const { return enrolment_.codeText(); }
    // The codes people's computers enrol with (person mode): the owner's, a manager's and a
    // staff member's.
    QString ownerCodeText() const { return person_.ownerCode(); }
    QString managerCodeText() const { return person_.managerCode(); }
    QString staffCodeText() const { return person_.staffCode(); }
    QString qrImagePath() const;

private:
    void printIntroduction();
    void printTaken(const ChangeBatch &batch);
    CallAnswer answer(const ReceivedCall &call);
    // Ends the session of the device whose call this is.
    void drop(const ReceivedCall &call);

    DemoHeadOptions options_;
    Print print_;
    TestCompany company_;
    SyncPeer peer_;
    TestHead head_;
    // The company's own Head, which the owner's computer talks to (it answers the same).
    TestHead companyHead_;
    EnrolmentResponder enrolment_;
    PersonCalls person_;
};

} // namespace kuvra::testing
