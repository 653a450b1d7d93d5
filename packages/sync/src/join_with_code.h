#pragma once

#include "clock.h"
#include "enrolment_qr.h"
#include "frame_channel.h"
#include "join_code.h"
#include "random_source.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace kuvra {

struct JoinOptions {
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
};

// What a short-code join gives: the enrolment code the Head sent, and the same relay channel,
// carried on, for the enrolment that follows.
struct JoinedByCode {
    EnrolmentQr code;
    std::unique_ptr<FrameChannel> channel;
};

inline constexpr std::chrono::seconds joinMessageLimit{30};

// Proves to the Head at the code's join point (channel, from joinAtRelay) that both hold the
// same short code, without either revealing it, and receives the enrolment code sealed under
// the key that proof produced. Every failure is JoinRefused, after the channel is closed.
QCoro::Task<JoinedByCode> joinWithCode(std::unique_ptr<FrameChannel> channel, JoinCode code,
                                       JoinOptions options = {});

} // namespace kuvra
