#pragma once

#include "fixtures/test_company.h"
#include "head/test_head.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kuvra::testing {

// The Head's side of its own management, as the Head page and its updates card use it: the
// "head.*" and "update.*" calls and commands, answered from state the test sets and changed by
// the commands as the Head would change it. Enrolment offers hand out the codes of an enrolment
// responder for the test company. An owner's update approval or switch to automatic updates is
// refused unless its "sig" verifies with approverKey over the label and the canonical body.
// Everything it answered stays in received, in order.
class HeadAdmin {
public:
    explicit HeadAdmin(const TestCompany &company);

    // "head.status": an HQ head of the test company with two branches, nothing pending.
    nlohmann::json status;
    // "head.devices": the company's owner, admin and staff devices.
    nlohmann::json devices;
    // "update.status": a Head that manages its updates, with no release on offer.
    nlohmann::json updates;
    // "update.terms" texts by kind.
    std::map<std::string, std::string> terms;
    // What "head.backupNow" says it did.
    bool backupWritten = true;
    // The 65-byte key that signs update approvals: the test company owner's approver.
    QByteArray approverKey;

    // The codes "head.enrolOffer" answers for "till" and for "head".
    const QString &tillCode() const { return tillCode_; }
    const QString &headCode() const { return headCode_; }

    // Calls of these names get no answer until the test answers them on their connection.
    QSet<QString> holding;
    std::vector<ReceivedCall> held;

    // The next call of name is refused with code and message instead.
    void refuseNext(const std::string &name, const std::string &code, const std::string &message);
    // The answer to call, or nothing when it is not one of these calls.
    std::optional<CallAnswer> answer(const ReceivedCall &call);

    std::vector<ReceivedCall> received;
    std::size_t count(const QString &name) const;
    std::vector<nlohmann::json> argumentsOf(const QString &name) const;

private:
    CallAnswer head(const ReceivedCall &call);
    CallAnswer update(const ReceivedCall &call);
    bool approvalHolds(const nlohmann::json &arguments, const char *label) const;

    QString tillCode_;
    QString headCode_;
    std::map<std::string, std::pair<std::string, std::string>> refusals_;
};

} // namespace kuvra::testing
