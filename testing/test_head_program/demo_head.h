#pragma once

#include "person_calls.h"

#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "head/sync_peer.h"
#include "head/test_head.h"

#include <QString>

#include <functional>

namespace kuvra::testing {

struct DemoHeadOptions {
    quint16 port = 7474;   // the Head's session port on 127.0.0.1
    QString folder;        // where the enrolment code's QR image goes
};

// The test company's branch Head serving the demo shop on 127.0.0.1, for trying a till by hand:
// the session port with a sync peer that holds the shop's catalogue, stock, cashiers and kiosk
// roster, and an enrolment responder (on a port of its own) that enrols tills as staff of b1.
// Everything it has to say goes to print, a line at a time: the code, the PINs, then each sale
// and kiosk punch as a till's exchange brings it.
class DemoHead {
public:
    using Print = std::function<void(const QString &line)>;

    DemoHead(DemoHeadOptions options, Print print);

    // Listens, writes the QR image and prints the code and the PINs. Throws std::runtime_error
    // when a port is taken or the image cannot be written.
    void start();

    QString codeText() const { return enrolment_.codeText(); }
    // The code a person's computer enrols with as a member of the company (person mode).
    QString memberCodeText() const { return person_.memberCode(); }
    QString qrImagePath() const;

private:
    void printIntroduction();
    void printTaken(const ChangeBatch &batch);

    DemoHeadOptions options_;
    Print print_;
    TestCompany company_;
    SyncPeer peer_;
    TestHead head_;
    EnrolmentResponder enrolment_;
    PersonCalls person_;
};

} // namespace kuvra::testing
