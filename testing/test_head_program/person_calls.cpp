/*
 * Hands out enrolment codes for three people of the demo company and answers the calls their
 * computers make. The constructor gives each responder its role, person and token; listen() then
 * adds the address and session port, so codes should be read only after it. answer() passes on
 * approval keys from the owner's enrolments before the demo company replies.
 */
#include "person_calls.h"

#include "sync/enrolment_qr.h"
#include "sync/random_source.h"

#include <nlohmann/json.hpp>

namespace kuvra::testing {
namespace {

void grant(EnrolmentResponder &responder, DeviceRole role, const char *person)
{
    responder.grant.role = role;
    responder.grant.person = QString::fromLatin1(person);
    // Random for each responder and each run, so a restarted Head hands out different codes.
    responder.grant.token = RandomSource::secure().bytes(32);
}

} // namespace

PersonCalls::PersonCalls(const TestCompany &company)
    : owner_(company), manager_(company), staff_(company), demo_(company)
{
    grant(owner_, DeviceRole::owner, DemoCompany::ownerId);
    grant(manager_, DeviceRole::member, DemoCompany::managerId);
    grant(staff_, DeviceRole::member, DemoCompany::staffId);
}

void PersonCalls::listen(quint16 branchPort, quint16 companyPort)
{
    for (EnrolmentResponder *responder : {&owner_, &manager_, &staff_}) {
        const quint16 sessionPort = responder == &owner_ ? companyPort : branchPort;
        responder->grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(responder->listen())};
        if (sessionPort != EnrolmentQr::defaultSessionPort)
            responder->grant.sessionPort = sessionPort;
        else
            responder->grant.sessionPort.reset();
    }
}

CallAnswer PersonCalls::answer(const ReceivedCall &call)
{
    // The owner's computer brought its approval key at enrolment; its decisions are signed with it.
    for (const auto &record : owner_.records()) {
        const nlohmann::json &answer = record->answer;
        // Checked in this order because get<std::string>() throws on another type. Records with
        // nothing issued are skipped, so only completed enrolments supply a key.
        if (record->issued.isEmpty() || !answer.is_object() || !answer.contains("approve") || !answer["approve"].is_string()
            || !answer.contains("device") || !answer["device"].is_string())
            continue;
        demo_.knowApprovalKey(QString::fromStdString(answer["device"].get<std::string>()), owner_.grant.person,
                              QByteArray::fromBase64(QByteArray::fromStdString(answer["approve"].get<std::string>()),
                                                     QByteArray::Base64UrlEncoding));
    }
    return demo_.answer(call);
}

} // namespace kuvra::testing
