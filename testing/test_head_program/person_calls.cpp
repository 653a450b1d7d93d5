#include "person_calls.h"

#include "sync/enrolment_qr.h"
#include "sync/random_source.h"

#include <nlohmann/json.hpp>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

const Json personTerms = {
    {"version", "1"},
    {"texts",
     {{"id", "# Ketentuan penggunaan\n\nKetentuan percobaan dari kepala toko uji. Perusahaan menyimpan absensi, cuti "
             "dan klaim Anda untuk keperluan kerja."},
      {"en", "# Terms of use\n\nTrial terms of the test Head. The company keeps your attendance, leave and claims "
             "for work."}}}};

} // namespace

PersonCalls::PersonCalls(const TestCompany &company) : member_(company)
{
    member_.grant.role = DeviceRole::member;
    member_.grant.token = RandomSource::secure().bytes(32);
}

void PersonCalls::listen(quint16 sessionPort)
{
    member_.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(member_.listen())};
    if (sessionPort != EnrolmentQr::defaultSessionPort)
        member_.grant.sessionPort = sessionPort;
    else
        member_.grant.sessionPort.reset();
}

CallAnswer PersonCalls::answer(const ReceivedCall &call)
{
    const QString &name = call.name;
    if (name == QLatin1String("head.info")) {
        // The link itself asks with no arguments, for the company secret's generation.
        if (call.arguments.empty())
            return CallAnswer::withResult({{"secret", 0}});
        return CallAnswer::withResult({{"name", "Test Company"},
                                       {"services", {"attendance", "announcements", "leave", "expense", "people", "pos"}},
                                       {"backOffice", false}});
    }
    if (name == QLatin1String("terms.status"))
        return CallAnswer::withResult({{"needs", termsAccepted_ ? Json::array() : Json::array({"person"})}});
    if (name == QLatin1String("terms.current"))
        return CallAnswer::withResult({{"person", personTerms}});
    if (name == QLatin1String("terms.accept")) {
        termsAccepted_ = true;
        return CallAnswer::withResult(Json::object());
    }
    if (name == QLatin1String("notices.since"))
        return CallAnswer::withResult({{"latest", 0}});
    if (name.startsWith(QLatin1String("push.")))
        return CallAnswer::withResult(Json::object());
    if (name == QLatin1String("attendance.me"))
        return CallAnswer::withResult({{"punches", Json::array()}, {"in", false}, {"policy", Json::object()}});
    if (name == QLatin1String("announcements.unread"))
        return CallAnswer::withResult(2);
    if (name == QLatin1String("approval.myCertificate"))
        return CallAnswer::withResult(nullptr);
    for (const char *list : {"approval.inbox", "approval.requests", "approval.flows", "approval.approvers",
                             "approval.actions", "approval.delegates", "approval.asks"}) {
        if (name == QLatin1String(list))
            return CallAnswer::withResult(Json::array());
    }
    return CallAnswer::withResult({{"m", name.toStdString()}, {"a", call.arguments}});
}

} // namespace kuvra::testing
