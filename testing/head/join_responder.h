#pragma once

#include "head/enrolment_responder.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace kuvra::testing {

class TestRelay;

// Ways the test Head can get its side of a short-code join wrong, one switch each.
struct JoinFaults {
    bool wrongCode = false;  // runs the exchange with a code one symbol off
    bool offCurvePb = false; // its pB is moved off the curve
    bool wrongCb = false;    // its cB has one byte changed
    bool noOffer = false;    // its box holds no "offer"
    bool silent = false;     // never answers pA
};

// What the Head saw of one join.
struct JoinRecord {
    QByteArray pA;
    QByteArray transcript, ke;
    bool cAValid = false;
    std::optional<std::string> refusal;
    EnrolmentRecord enrolment;
    bool ended = false;
};

// The Head's side B of a short-code join at the test relay: it hosts the code's join point,
// runs SPAKE2 with its own code, checks the device's cA, sends the enrolment code of its
// enrolment responder in the offer box and then enrols the device on the same channel. The
// code's scalar and join point are derived here on their own.
class JoinResponder {
public:
    JoinResponder(QString code, EnrolmentResponder &enrolment, Clock &clock = Clock::system(),
                  RandomSource &random = RandomSource::secure());
    ~JoinResponder();

    JoinFaults faults;

    // The join point of a code's first three symbols, and the password scalar of a code.
    static QString joinPointOf(const QString &code);
    static QByteArray scalarOf(const QString &code);

    QString joinPoint() const { return joinPointOf(code_); }

    // Hosts the join point at the relay for one device and answers it when it comes.
    void hostAt(TestRelay &relay);

    const JoinRecord &record() const { return *record_; }
    bool waitForEnd();

    struct Connection;

private:
    QString code_;
    EnrolmentResponder &enrolment_;
    Clock *clock_;
    RandomSource *random_;
    std::shared_ptr<JoinRecord> record_ = std::make_shared<JoinRecord>();
    std::shared_ptr<Connection> connection_;
};

} // namespace kuvra::testing
