#pragma once

#include "fixtures/test_company.h"
#include "sync/clock.h"
#include "sync/frame_channel.h"
#include "sync/frame_reader.h"
#include "sync/random_source.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kuvra::testing {

// Ways the test Head can get its side of enrolment wrong, one switch each.
struct EnrolmentFaults {
    bool wrongHeadKey = false;       // proves itself with the branch Head's valid chain and key
    bool badSignature = false;       // its proof signature has one byte changed
    bool anotherDevice = false;      // issues the staff device's certificate instead
    bool approvalWithoutKey = false; // issues an approval certificate though none was asked for
    bool silentAtOffer = false;      // never answers the offer
    bool silentAtIssue = false;      // takes the device's answer and never issues
    // Issues the chain this makes of the leaf the Head would have issued (same device and key),
    // for certificates of another shape than the code's role asks for.
    std::function<CertificateChain(DeviceCertificate leaf)> reissue;
};

// The code the Head hands out and what it issues with it.
struct EnrolmentGrant {
    DeviceRole role = DeviceRole::staff;
    QByteArray token = QByteArray(32, '\x5a');
    QStringList addrs;
    std::optional<int> sessionPort;
    QString relay = QStringLiteral("wss://relay.invalid/");
    // Whom an owner's or member's certificate names, and an approval certificate with it.
    QString person = QStringLiteral("p-new");
};

// What the Head saw of one device's enrolment.
struct EnrolmentRecord {
    QByteArray offer;             // as the channel carried it
    QByteArray d1, d2, d3;
    nlohmann::json answer;        // the device's answer, opened
    bool deviceSignatureValid = false;
    CertificateChain issued;
    std::optional<std::string> refusal; // why the Head gave up
    bool ended = false;
};

// The Head's side of enrolment, written from the protocol on its own: it checks the offer id,
// proves itself with the company Head's key, opens and verifies the device's signed answer and
// issues a chain for the code's role.
class EnrolmentResponder {
public:
    EnrolmentResponder(const TestCompany &company, Clock &clock = Clock::system(),
                       RandomSource &random = RandomSource::secure());
    ~EnrolmentResponder();

    EnrolmentGrant grant;
    EnrolmentFaults faults;

    // The enrolment code for grant, as the Head writes it.
    nlohmann::json codeJson() const;
    QString codeText() const;

    // Listens on 127.0.0.1 for devices that enrol over TCP, on port (0: one the system picks);
    // gives the port it listens on.
    quint16 listen(quint16 port = 0);

    // Runs the Head's side on a channel that is already open (carried on after a join).
    QCoro::Task<void> respond(FrameChannel &channel, FrameReader &reader, EnrolmentRecord &record);

    // Records of TCP enrolments, in the order devices came.
    const std::vector<std::shared_ptr<EnrolmentRecord>> &records() const { return records_; }
    bool waitFor(const std::function<bool()> &condition);

    struct Connection;

private:
    const TestCompany &company_;
    Clock *clock_;
    RandomSource *random_;
    QTcpServer server_;
    std::vector<std::shared_ptr<EnrolmentRecord>> records_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

} // namespace kuvra::testing
