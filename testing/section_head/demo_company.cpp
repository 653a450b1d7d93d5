/*
 * Answers the calls of the Head's protocol from an invented company kept in memory as JSON. The
 * constructor seeds people, leave, claims, posts, punches and approvals around the clock's current
 * time. The function from script passes a call to answer, which works out the caller, notes the
 * device and lets answerTo pick the branch by name. Refusals travel as exceptions and become error
 * answers. Requests for leave, claims, attendance and exports also open an approval; decide or a
 * cancel ends it, and settle copies the outcome back to the entry it was about.
 */
#include "demo_company.h"

#include "sync/canonical_json.h"
#include "sync/crypto_util.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <exception>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t minuteMs = 60'000;
constexpr std::int64_t hourMs = 60 * minuteMs;
constexpr std::int64_t dayMs = 24 * hourMs;

// A refusal as the Head gives it.
struct Refused {
    std::string code;
    std::string message;
};

// Throws a type that does not derive from std::exception, so answer can tell a deliberate refusal
// with its own code from an unexpected error. It does not return, which lets branches end with it.
[[noreturn]] void refuse(std::string code, std::string message) { throw Refused{std::move(code), std::move(message)}; }

// Reads a text field leniently: a missing key, a null, another type or a value that is no object
// gives an empty string. Callers therefore treat "absent" and "empty" alike.
std::string str(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Takes whole numbers alone; 1.5 or "3" gives the fallback, as a missing key does.
std::int64_t num(const Json &object, const char *key, std::int64_t fallback = 0)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : fallback;
}

std::string q(const QString &text) { return text.toStdString(); }

QString qs(const std::string &text) { return QString::fromStdString(text); }

// UTC with milliseconds, such as "2025-01-06T03:00:00.000Z". The fixed width makes comparing two
// such texts the same as comparing the times, which the sorting of the feed relies on.
std::string moment(std::int64_t ms) { return q(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs)); }

// The calendar day in the computer's time zone, while stored moments are UTC. Near midnight the
// day can therefore differ from the date written in the moment's text.
QDate localDay(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms).date(); }

std::string dayText(QDate day) { return q(day.toString(Qt::ISODate)); }

// Milliseconds of a local time of day.
std::int64_t at(QDate day, int hour, int minute) { return QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch(); }

// Qt numbers Monday as 1, so Saturday and Sunday are 6 and 7.
bool weekday(QDate day) { return day.dayOfWeek() <= 5; }

// A small picture of a paper receipt: grey lines of "text" and a total in bold, no fonts needed.
QByteArray receiptPicture(int seed)
{
    QImage image(240, 320, QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    // Draws a filled bar from column 20. setPixelColor needs coordinates inside the image, and the
    // widest bar of 200 ends at column 219 of 240.
    const auto bar = [&](int y, int width, int height, QColor colour) {
        for (int row = y; row < y + height; ++row)
            for (int column = 20; column < 20 + width; ++column)
                image.setPixelColor(column, row, colour);
    };
    bar(24, 200, 14, QColor(60, 60, 60));
    // The widths vary with the seed, so claims get different pictures and thus different hashes.
    // For seed 1 the first line is 80 + 37 = 117 wide.
    for (int line = 0; line < 8; ++line)
        bar(60 + line * 22, 80 + ((seed * 37 + line * 53) % 120), 6, QColor(150, 150, 150));
    bar(260, 200, 3, QColor(60, 60, 60));
    bar(276, 120 + seed % 60, 12, QColor(40, 40, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

std::string hashOf(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

// For keys and signatures, which use the URL alphabet. Anything but a string gives empty bytes,
// which the callers' length or signature checks then refuse.
QByteArray fromBase64Url(const Json &value)
{
    return value.is_string() ? QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()),
                                                      QByteArray::Base64UrlEncoding)
                             : QByteArray();
}

void eraseWhere(Json &list, const char *key, const Json &value)
{
    // erase returns the next position, so the iterator advances by one of the two ways and no
    // neighbour is skipped. An entry without the key compares as null.
    for (auto it = list.begin(); it != list.end();)
        it = it->is_object() && it->value(key, Json()) == value ? list.erase(it) : it + 1;
}

// The pointer leads into the array and holds until the array grows or loses an entry, so callers
// use it before they push to the same list.
Json *findIn(Json &list, const char *key, const std::string &value)
{
    for (Json &entry : list)
        if (str(entry, key) == value)
            return &entry;
    return nullptr;
}

const Json *findIn(const Json &list, const char *key, const std::string &value)
{
    for (const Json &entry : list)
        if (str(entry, key) == value)
            return &entry;
    return nullptr;
}

} // namespace

const char *const DemoCompany::ownerId = "p-owner";
const char *const DemoCompany::managerId = "p-c-citra";
const char *const DemoCompany::staffId = "p-c-ani";

DemoCompany::DemoCompany(const TestCompany &company, Clock &clock) : company_(&company), clock_(&clock)
{
    // The order of the seeds matters. Names come from the people, punches leave out the approved
    // leave and use the phones, and approvals are opened for the pending leave, claims and
    // attendance requests.
    branches_ = {{"b1", "Cabang Utama"}, {"b2", "Cabang Timur"}};
    seedPeople();
    seedLeave();
    seedClaims();
    seedPosts();
    seedPunches();
    seedApprovals();
    retention_ = {{"attendanceMonths", 24}, {"leaversYears", 5}, {"pending", false}};
    // 18 bytes repeated 4096 times make 73,728 bytes, more than one backup.read returns, so a
    // client has to join several pieces.
    backup_ = QByteArray("KUVRA-DEMO-BACKUP\n").repeated(4096);
    backupAt_ = moment(nowMs() - 6 * hourMs);
}

QString DemoCompany::nameOf(const QString &id) const { return qs(personName(q(id))); }

bool DemoCompany::termsAccepted(const QString &id) const { return accepted_.count(q(id)) > 0; }

CallScript DemoCompany::script()
{
    // The function holds this object by pointer, so the company must outlive whatever answers
    // calls with it.
    return [this](const ReceivedCall &call) { return answer(call); };
}

std::string DemoCompany::nowText() const { return moment(nowMs()); }

// One counter serves the different prefixes, so consecutive ids may read "leave-107" and
// "req-108". The 100 sets made ids apart from low seeded numbers such as "claim-1".
std::string DemoCompany::newId(const char *prefix) { return std::string(prefix) + "-" + std::to_string(++made_ + 100); }

const Json *DemoCompany::person(const std::string &id) const { return findIn(people_, "id", id); }

std::string DemoCompany::personName(const std::string &id) const
{
    // An unknown id is returned as it is, so lists still show something for someone who is not
    // among the people.
    const Json *found = person(id);
    return found ? str(*found, "name") : id;
}

std::string DemoCompany::branchOf(const std::string &id) const
{
    const Json *found = person(id);
    return found ? str(*found, "branch") : std::string();
}

// The person who decides for id: the first active manager of the same branch other than id, else
// the owner. Ani of b1 gets Citra; Citra, as the one manager of b1, gets the owner.
std::string DemoCompany::deciderFor(const std::string &id) const
{
    const std::string branch = branchOf(id);
    for (const Json &other : people_) {
        if (str(other, "id") == id || other.value("active", true) != true)
            continue;
        for (const Json &role : other.value("roles", Json::array()))
            if (role.is_string() && role.get<std::string>() == "manager@" + branch)
                return str(other, "id");
    }
    return ownerId;
}

void DemoCompany::seedPeople()
{
    struct Seed {
        const char *id, *name, *branch, *role, *phone, *joined;
        bool active;
    };
    // A null branch means the person belongs to none. Such people get no seeded punches, and their
    // requests go to the owner.
    const Seed seeds[] = {
        {ownerId, "Hendra Wijaya", nullptr, "owner", "+62 811 1000 001", "2019-02-01", true},
        {"p-rina", "Rina Kartika", nullptr, "admin", "+62 811 1000 002", "2020-06-15", true},
        {managerId, "Citra Lestari", "b1", "manager@b1", "+62 811 1000 003", "2020-09-01", true},
        {"p-joko", "Joko Santoso", "b2", "manager@b2", "+62 811 1000 004", "2022-01-10", true},
        {staffId, "Ani Rahayu", "b1", nullptr, "+62 811 1000 005", "2021-03-01", true},
        {"p-c-budi", "Budi Hartono", "b1", nullptr, "+62 811 1000 006", "2021-07-19", true},
        {"p-dodi", "Dodi Pratama", "b1", nullptr, "+62 811 1000 007", "2023-02-06", true},
        {"p-eka", "Eka Putri", "b1", nullptr, "+62 811 1000 008", "2023-08-14", true},
        {"p-fajar", "Fajar Nugroho", "b1", nullptr, "+62 811 1000 009", "2024-04-01", true},
        {"p-gita", "Gita Maharani", "b2", nullptr, "+62 811 1000 010", "2022-01-10", true},
        {"p-hadi", "Hadi Susilo", "b2", nullptr, "+62 811 1000 011", "2022-05-23", true},
        {"p-indah", "Indah Permata", "b2", nullptr, "+62 811 1000 012", "2024-11-04", true},
        {"p-kurnia", "Kurnia Sari", "b2", nullptr, "+62 811 1000 013", "2022-01-10", false},
    };
    people_ = Json::array();
    for (const Seed &seed : seeds) {
        std::string first = seed.name;
        // The first name in lower case serves as the mail name and the end of the device id: "Ani
        // Rahayu" gives "ani" and "phone-ani".
        first = first.substr(0, first.find(' '));
        std::string mail = first;
        std::transform(mail.begin(), mail.end(), mail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        people_.push_back({{"id", seed.id},
                           {"name", seed.name},
                           {"phone", seed.phone},
                           {"email", mail + "@kopi-demo.example"},
                           {"branch", seed.branch ? Json(seed.branch) : Json()},
                           {"roles", seed.role ? Json::array({seed.role}) : Json::array()},
                           {"active", seed.active},
                           {"joined", seed.joined},
                           {"left", seed.active ? Json() : Json("2025-12-31")}});
        const bool owner = std::string(seed.id) == ownerId;
        // A seeded person gets one phone, which seedPunches relies on when it reads the first
        // entry. The phone of someone who has left starts out revoked.
        phones_[seed.id] = Json::array({{{"device", (owner ? "owner-" : "phone-") + mail},
                                         {"role", owner ? "owner" : "member"},
                                         {"revoked", !seed.active}}});
        // The right side is evaluated before the new entry exists, so the first PIN is 5101, the
        // next 5212, then 5323. Owner, administrator and people who left get none.
        if (seed.active && !owner && std::string(seed.id) != "p-rina")
            kioskPins_[seed.id] = std::to_string(5101 + 111 * int(kioskPins_.size()) % 4000);
        // Everyone but the newest staff accepted the terms when they came.
        if (std::string(seed.id) != "p-indah")
            accepted_[seed.id] = std::string(seed.joined) + "T02:00:00.000Z";
    }
    // The phones the demo's member codes enrol are new devices of these people.
    accepted_.erase(ownerId);
    accepted_.erase(managerId);
    accepted_.erase(staffId);
    // The first two were seen minutes ago. The revoked phone has no lastSeen, so audit.access
    // leaves it out.
    devices_ = Json::array({{{"id", "till-b1-1"}, {"role", "staff"}, {"lastSeen", moment(nowMs() - 5 * minuteMs)}},
                            {{"id", "head-b2"}, {"role", "head"}, {"lastSeen", moment(nowMs() - 2 * minuteMs)}},
                            {{"id", "phone-kurnia"}, {"role", "member"}, {"revoked", true}}});
}

void DemoCompany::seedLeave()
{
    leaveTypes_ = Json::array({{{"id", "annual"}, {"name", "Cuti tahunan"}, {"days_per_year", 12}, {"paid", true}, {"active", true}},
                               {{"id", "sick"}, {"name", "Sakit"}, {"days_per_year", 0}, {"paid", true}, {"active", true}},
                               {{"id", "unpaid"}, {"name", "Cuti tanpa gaji"}, {"days_per_year", 0}, {"paid", false}, {"active", true}}});
    // This year's and next year's, so that some always lie ahead.
    holidays_ = Json::array();
    for (const int year : {localDay(nowMs()).year(), localDay(nowMs()).year() + 1}) {
        const auto y = [year](int month, int day) { return dayText(QDate(year, month, day)); };
        for (const Json &holiday : Json::array({{{"day", y(1, 1)}, {"name", "Tahun Baru"}},
                                                {{"day", y(3, 19)}, {"name", "Hari Raya Nyepi"}},
                                                {{"day", y(3, 20)}, {"name", "Idul Fitri"}},
                                                {{"day", y(3, 21)}, {"name", "Idul Fitri"}},
                                                {{"day", y(5, 1)}, {"name", "Hari Buruh"}},
                                                {{"day", y(8, 17)}, {"name", "Hari Kemerdekaan"}},
                                                {{"day", y(12, 25)}, {"name", "Hari Natal"}}}))
            holidays_.push_back(holiday);
    }
    leave_ = Json::array();
    const QDate today = localDay(nowMs());
    struct Seed {
        const char *id, *person, *type;
        int from, to;
        const char *status, *reason;
    };
    // Days are counted from today, so that the approved leave stays in the past and the pending
    // leave ahead, whenever the demo runs.
    const Seed seeds[] = {
        {"leave-1", staffId, "annual", -20, -19, "approved", "Acara keluarga"},
        {"leave-2", "p-c-budi", "annual", 7, 9, "pending", "Pulang kampung"},
        {"leave-9", "p-dodi", "annual", 14, 15, "pending", "Menikahkan adik"},
        {"leave-3", "p-gita", "sick", -5, -5, "approved", "Demam"},
        {"leave-4", "p-hadi", "annual", 3, 4, "pending", "Liburan"},
        {"leave-5", managerId, "annual", 21, 23, "pending", "Cuti tahunan"},
        {"leave-6", "p-eka", "unpaid", -40, -38, "rejected", "Urusan pribadi"},
    };
    for (const Seed &seed : seeds) {
        QDate start = today.addDays(seed.from);
        QDate end = today.addDays(seed.to);
        // A start on a weekend moves to Monday and the end moves along, which keeps the length. A
        // start on Saturday with an end on Monday becomes Monday to Wednesday.
        while (!weekday(start)) {
            start = start.addDays(1);
            end = end.addDays(1);
        }
        // Leave is counted in half days, 2 for a weekday and 0 for a weekend day. Friday to Sunday
        // gives 2, Monday to Wednesday 6. Holidays are not taken off for these seeds.
        int halfDays = 0;
        for (QDate day = start; day <= end; day = day.addDays(1))
            halfDays += weekday(day) ? 2 : 0;
        leave_.push_back({{"id", seed.id},
                          {"person", seed.person},
                          {"name", personName(seed.person)},
                          {"type", seed.type},
                          {"start", dayText(start)},
                          {"end", dayText(end)},
                          {"half_days", std::max(halfDays, 2)},
                          {"status", seed.status},
                          {"reason", seed.reason},
                          {"created_at", moment(nowMs() - 3 * dayMs)}});
    }
}

void DemoCompany::seedClaims()
{
    claims_ = Json::array();
    struct Seed {
        const char *id, *person;
        int daysAgo;
        std::int64_t amount;
        const char *category, *note, *status;
        bool receipt, paid;
    };
    const Seed seeds[] = {
        {"claim-1", staffId, 10, 45000, "Transport", "Taksi ke pemasok", "approved", true, true},
        {"claim-2", staffId, 3, 120000, "Makan", "Makan siang tim saat stok opname", "pending", true, false},
        {"claim-3", "p-c-budi", 6, 75000, "Bahan", "Gula dan susu darurat", "approved", true, false},
        {"claim-4", "p-joko", 2, 250000, "Perbaikan", "Servis mesin kopi", "pending", true, false},
        {"claim-5", "p-gita", 12, 30000, "Parkir", "Parkir bulanan", "rejected", false, false},
        {"claim-6", managerId, 8, 60000, "Transport", "Ojek ke bank", "approved", true, true},
    };
    int seedNumber = 0;
    for (const Seed &seed : seeds) {
        // The payment time lies two days after the claim: claim-1 was made ten days ago and paid
        // eight days ago.
        Json claim = {{"id", seed.id},
                      {"person", seed.person},
                      {"name", personName(seed.person)},
                      {"day", dayText(localDay(nowMs() - seed.daysAgo * dayMs))},
                      {"amount", seed.amount},
                      {"category", seed.category},
                      {"note", seed.note},
                      {"status", seed.status},
                      {"receipt", seed.receipt},
                      {"paid_at", seed.paid ? Json(moment(nowMs() - (seed.daysAgo - 2) * dayMs)) : Json()},
                      {"created_at", moment(nowMs() - seed.daysAgo * dayMs)}};
        if (seed.receipt) {
            // Stored under the hash of its bytes, as files.put does, so expense.receipt finds
            // seeded and uploaded pictures in the same way.
            const QByteArray picture = receiptPicture(++seedNumber);
            const std::string hash = hashOf(picture);
            files_[hash] = {"image/png", picture};
            claim["receipt_hash"] = hash;
        }
        claims_.push_back(claim);
    }
}

void DemoCompany::seedPosts()
{
    // An audience entry has a kind and a key; reaches matches "branch" against the person's branch
    // and "role" against the person's roles, while "all" needs no key.
    const Json everyone = Json::array({{{"kind", "all"}, {"key", nullptr}}});
    const std::string owner = personName(ownerId);
    posts_ = Json::array({
        {{"id", "post-1"}, {"title", "Selamat datang di Kuvra Work"},
         {"body", "Absen, cuti, klaim dan pengumuman sekarang ada di satu tempat. Tanyakan ke manajer cabang bila ada yang "
                  "belum jelas."},
         {"audiences", everyone}, {"pinned", true}, {"status", "published"},
         {"publishedAt", moment(nowMs() - 14 * dayMs)}, {"authorName", owner}, {"expiresAt", nullptr}},
        {{"id", "post-2"}, {"title", "Jadwal libur Nyepi dan Idul Fitri"},
         {"body", "Kedua cabang tutup pada hari libur nasional. Jadwal shift pengganti menyusul dari manajer cabang."},
         {"audiences", everyone}, {"pinned", false}, {"status", "published"},
         {"publishedAt", moment(nowMs() - 3 * dayMs)}, {"authorName", owner}, {"expiresAt", nullptr}},
        {{"id", "post-3"}, {"title", "Stok opname Sabtu ini"},
         {"body", "Semua staf Cabang Utama datang pukul 07.00. Sarapan disediakan."},
         {"audiences", Json::array({{{"kind", "branch"}, {"key", "b1"}}})}, {"pinned", false}, {"status", "published"},
         {"publishedAt", moment(nowMs() - dayMs)}, {"authorName", personName(managerId)}, {"expiresAt", nullptr}},
        {{"id", "post-4"}, {"title", "Rapat manajer bulanan"},
         {"body", "Kamis pukul 15.00 di Cabang Utama: penjualan, jadwal dan stok."},
         {"audiences", Json::array({{{"kind", "role"}, {"key", "manager@b1"}}, {{"kind", "role"}, {"key", "manager@b2"}}})},
         {"pinned", false}, {"status", "published"}, {"publishedAt", moment(nowMs() - 2 * dayMs)}, {"authorName", owner},
         {"expiresAt", nullptr}},
        {{"id", "post-5"}, {"title", "Promo bulan depan"}, {"body", "Beli dua kopi susu, gratis satu pisang goreng."},
         {"audiences", everyone}, {"pinned", false}, {"status", "draft"}, {"publishedAt", nullptr},
         {"authorName", owner}, {"expiresAt", nullptr}},
        {{"id", "post-6"}, {"title", "Libur Tahun Baru"}, {"body", "Kedua cabang tutup 1 Januari."},
         {"audiences", everyone}, {"pinned", false}, {"status", "archived"},
         {"publishedAt", moment(nowMs() - 60 * dayMs)}, {"authorName", owner}, {"expiresAt", nullptr}},
    });
    // The welcome was read by everyone who was there; the newer posts by a few.
    for (const Json &someone : people_) {
        const std::string id = str(someone, "id");
        // Leaves the demo's member phones and the newest person with an unread post.
        if (id != managerId && id != staffId && id != "p-indah")
            readBy_["post-1"].insert(id);
    }
    for (const char *id : {"p-rina", "p-joko", "p-gita"})
        readBy_["post-2"].insert(id);
    readBy_["post-3"].insert("p-c-budi");
    readBy_["post-4"].insert("p-joko");
    readBy_["post-6"].insert(ownerId);
}

void DemoCompany::seedPunches()
{
    // A computer seldom knows where it is: punches without a position are taken.
    policy_ = {{"offline_limit_hours", 12}, {"require_location", false}};
    locations_ = Json::array({{{"id", "loc-b1"}, {"name", "Cabang Utama, Jl. Sudirman 12"}, {"lat_e6", -6208800}, {"lng_e6", 106845600},
                               {"radius_m", 100}, {"branch", "b1"}, {"active", true}},
                              {{"id", "loc-b2"}, {"name", "Cabang Timur, Jl. Pemuda 7"}, {"lat_e6", -6193500}, {"lng_e6", 106889200},
                               {"radius_m", 80}, {"branch", "b2"}, {"active", true}},
                              {{"id", "loc-gudang"}, {"name", "Gudang"}, {"lat_e6", -6221000}, {"lng_e6", 106832000},
                               {"radius_m", 150}, {"branch", nullptr}, {"active", false}}});
    punches_ = Json::array();
    const QDate today = localDay(nowMs());
    int serial = 0;
    for (const Json &someone : people_) {
        const std::string id = str(someone, "id");
        const std::string branch = str(someone, "branch");
        if (branch.empty() || someone.value("active", true) != true)
            continue;
        // Spreads the punch times by the length of the id rather than by chance, so that each run
        // gives the same times. A 7-character id gives 49 % 13 = 10.
        const int jitter = int(id.size() * 7 % 13);
        // Runs from the oldest day to today, so a person's punches are stored in order of time.
        // clockedIn, the board and the report read them in stored order.
        for (int back = 30; back >= 0; --back) {
            const QDate day = today.addDays(-back);
            if (!weekday(day))
                continue;
            bool onLeave = false;
            // Days are compared as ISO text, where the order of the text is the order of the
            // dates. Both ends of the leave count as days off.
            for (const Json &leave : leave_)
                onLeave = onLeave
                          || (str(leave, "person") == id && str(leave, "status") == "approved"
                              && dayText(day) >= str(leave, "start") && dayText(day) <= str(leave, "end"));
            if (onLeave)
                continue;
            // For a jitter of 10 today comes in at 07:55 and leaves at 17:20. The ranges are 07:45
            // to 08:09 and 17:00 to 17:39, so the out follows the in.
            const std::int64_t in = at(day, 7, 45) + ((jitter + back * 3) % 25) * minuteMs;
            const std::int64_t out = at(day, 17, 0) + ((jitter * 2 + back) % 40) * minuteMs;
            for (const auto &[kind, when] : {std::pair{"in", in}, std::pair{"out", out}}) {
                // Today's later punches are left out. At noon a person has an in but no out, and
                // so shows as clocked in.
                if (when > nowMs())
                    continue;
                // One flagged punch, for the pages that show exceptions. It exists when the day
                // six days ago was a weekday.
                const bool outside = (back == 6 && id == "p-c-budi" && std::string(kind) == "in");
                punches_.push_back({{"id", "punch-" + std::to_string(++serial)},
                                    {"person", id},
                                    {"kind", kind},
                                    {"at", moment(when)},
                                    {"received", moment(when + 2000)},
                                    {"device", str(phones_[id][0], "device")},
                                    {"via", back % 5 == 0 ? "kiosk" : "shop"},
                                    {"location", "loc-" + branch},
                                    {"distance_m", outside ? 420 : 10 + (jitter + back) % 40},
                                    {"accuracy_m", 8 + back % 12},
                                    {"mocked", false},
                                    {"flags", outside ? Json::array({"outside"}) : Json::array()}});
            }
        }
    }
    // The pending overtime gets an approval in seedApprovals; the approved correction is history.
    // For overtime "at" repeats the date, so both kinds carry that field.
    attendanceRequests_ = Json::array(
        {{{"id", "att-1"}, {"person", staffId}, {"kind", "correction"}, {"punch", "out"},
          {"at", moment(at(today.addDays(-8), 17, 30))}, {"reason", "Lupa absen pulang"}, {"status", "approved"},
          {"created_at", moment(nowMs() - 7 * dayMs)}},
         {{"id", "att-2"}, {"person", "p-c-budi"}, {"kind", "overtime"}, {"date", dayText(today.addDays(-2))},
          {"at", dayText(today.addDays(-2))}, {"minutes", 90}, {"reason", "Menutup kasir setelah acara"},
          {"status", "pending"}, {"created_at", moment(nowMs() - dayMs)}}});
    exports_ = Json::array({{{"person", "p-rina"}, {"name", personName("p-rina")},
                             {"from", dayText(today.addDays(-45))}, {"to", dayText(today.addDays(-15))},
                             {"at", moment(nowMs() - 14 * dayMs)}}});
    exportAsks_ = Json::array();
}

void DemoCompany::seedApprovals()
{
    // Builds a flow of one step for the branch manager. The step's id is the flow's with "-s1",
    // which openApproval writes into the steps of its requests.
    const auto flow = [](const char *id, const char *name, const char *entity, const char *description) {
        return Json{{"id", id},
                    {"name", name},
                    {"code", id},
                    {"entity_type", entity},
                    {"description", description},
                    {"is_sequential", true},
                    {"on_reject_action", "reject_all"},
                    {"created_at", "2025-01-06T03:00:00.000Z"},
                    {"steps", Json::array({{{"id", std::string(id) + "-s1"},
                                            {"flow_id", id},
                                            {"step_order", 1},
                                            {"name", "Manajer cabang"},
                                            {"approver_type", "role"},
                                            {"approver_role", "manager"}}})},
                    {"rules", Json::array()}};
    };
    flows_ = Json::array({flow("flow-leave", "Cuti", "leave.request", "Cuti disetujui manajer cabang; cuti manajer oleh pemilik."),
                          flow("flow-expense", "Klaim", "expense.claim", "Klaim disetujui manajer cabang."),
                          flow("flow-attendance", "Koreksi absen dan lembur", "attendance.request",
                               "Koreksi dan lembur disetujui manajer cabang.")});
    // Emptied before the loops below, because openApproval appends to it.
    requests_ = Json::array();
    // The console's request first, with the ids its page names.
    for (const Json &leave : leave_) {
        // Just the pending entries need a decision. The metadata repeats the fields that
        // approval.actions labels for the request type, so a client can show them without loading
        // the entry.
        if (str(leave, "status") != "pending")
            continue;
        openApproval("leave.request", str(leave, "id"), str(leave, "person"),
                     personName(str(leave, "person")) + ": " + str(leave, "reason"),
                     {{"type", str(leave, "type")}, {"start", str(leave, "start")}, {"end", str(leave, "end")},
                      {"half_days", num(leave, "half_days")}});
    }
    for (const Json &claim : claims_) {
        if (str(claim, "status") == "pending")
            openApproval("expense.claim", str(claim, "id"), str(claim, "person"),
                         personName(str(claim, "person")) + ": " + str(claim, "category"),
                         {{"amount", num(claim, "amount")}, {"category", str(claim, "category")}});
    }
    for (const Json &request : attendanceRequests_) {
        if (str(request, "status") == "pending")
            openApproval("attendance.request", str(request, "id"), str(request, "person"),
                         personName(str(request, "person")) + ": " + str(request, "reason"),
                         {{"kind", str(request, "kind")}});
    }
    approvers_ = Json::array();
    asks_ = Json::array();
    delegates_ = Json::array();
}

// Adds the request, its single pending step and a first "submitted" action, and returns the
// request's id. Steps and actions are kept per request id, where approval.request and decide look
// them up.
std::string DemoCompany::openApproval(const std::string &entityType, const std::string &entityId,
                                      const std::string &requester, const std::string &notes, Json metadata)
{
    // A type other than leave and expense uses the attendance flow; this covers corrections,
    // overtime and exports.
    const std::string flowId = entityType == "leave.request"    ? "flow-leave"
                               : entityType == "expense.claim" ? "flow-expense"
                                                               : "flow-attendance";
    // The leave of Dodi is the one the back office's console asks about: "req-1" with step "rs-1".
    const std::string id = entityId == "leave-9" ? "req-1" : newId("req");
    // Takes the part after "req-", so "req-104" has the step "rs-104".
    const std::string stepId = id == "req-1" ? "rs-1" : "rs-" + id.substr(4);
    const std::string when = nowText();
    requests_.push_back({{"id", id},
                         {"status", "in_progress"},
                         {"flow_id", flowId},
                         {"entity_type", entityType},
                         {"entity_id", entityId},
                         {"requester_id", requester},
                         {"current_step", 1},
                         {"total_steps", 1},
                         {"notes", notes},
                         {"submitted_at", when},
                         {"created_at", when},
                         {"metadata", std::move(metadata)}});
    steps_[id] = Json::array({{{"id", stepId},
                               {"request_id", id},
                               {"step_id", flowId + "-s1"},
                               {"step_order", 1},
                               {"assigned_to", deciderFor(requester)},
                               {"status", "pending"},
                               {"created_at", when}}});
    actions_[id] = Json::array({{{"id", "ac-" + id},
                                 {"request_id", id},
                                 {"action", "submitted"},
                                 {"actor_id", requester},
                                 {"created_at", when}}});
    return id;
}

// Copies the end of an approval to the entry it was about, so that the person's own list shows it
// too. The entity type picks the list, and an entry that is gone is passed over.
void DemoCompany::settle(const Json &request, const std::string &status)
{
    const std::string entity = str(request, "entity_id");
    Json *list = str(request, "entity_type") == "leave.request"   ? &leave_
                 : str(request, "entity_type") == "expense.claim" ? &claims_
                 : str(request, "entity_type") == "attendance.request" ? &attendanceRequests_
                                                                       : &exportAsks_;
    if (Json *found = findIn(*list, "id", entity)) {
        (*found)["status"] = status;
        // An approved export also gets an end date, seven days from the decision.
        if (list == &exportAsks_ && status == "approved")
            (*found)["until"] = moment(nowMs() + 7 * dayMs);
    }
}

void DemoCompany::setShop(Json products, Json cashiers)
{
    products_ = std::move(products);
    cashiers_ = std::move(cashiers);
    sales_ = Json::array();
    const QDate today = localDay(nowMs());
    // Yesterday is a full day and today is filled up to now. Both depend on the products and
    // cashiers set just before, and earlier sales are replaced.
    seedSales(at(today.addDays(-1), 0, 0), 24, false);
    seedSales(at(today, 0, 0), 24, true);
}

void DemoCompany::seedSales(std::int64_t dayStartMs, int count, bool upToNow)
{
    // The loops take indexes modulo the two list sizes, so an empty list would divide by zero.
    if (products_.empty() || cashiers_.empty())
        return;
    static const char *const methods[] = {"cash", "cash", "qris", "card", "cash", "qris"};
    // A whole day from seven o'clock; today's so far, squeezed in before now however early it is.
    std::int64_t first = dayStartMs + 7 * hourMs;
    // 24 sales, 32 minutes apart from 07:00, put the last one at 19:16.
    std::int64_t step = 32 * minuteMs;
    // True until about 19:49, when the plain plan would reach past now; then start, count and step
    // are refitted.
    if (upToNow && nowMs() - minuteMs < first + count * step) {
        // Starts at least two hours back, but not before midnight. At 08:00 the day starts at
        // 06:00, at 12:00 it keeps 07:00, and at 01:00 it starts at 00:00.
        first = std::max(dayStartMs, std::min(first, nowMs() - 2 * hourMs));
        // As many sales as fit at the normal step, but at least three. At noon 300 / 32 gives 9;
        // at 01:00 the 60 minutes give 1, raised to 3.
        count = std::max(3, std::min(count, int((nowMs() - first) / step)));
        // Spreads the sales up to a minute before now: at noon 299 minutes / 9, about 33 minutes.
        // Just after midnight the quotient would be zero or negative, so a second is the least.
        step = std::max<std::int64_t>(1000, (nowMs() - minuteMs - first) / count);
    }
    for (int i = 0; i < count; ++i) {
        const std::int64_t when = first + i * step;
        // Needed when the one-second step runs past now, just after midnight.
        if (upToNow && when > nowMs())
            break;
        Json lines = Json::array();
        std::int64_t total = 0;
        // One to three lines per sale, taken from the product list by a fixed pattern, so the
        // totals are the same for the same products. Sale 1 takes products 5 and 8, modulo the
        // list's size, in quantities 2 and 1.
        for (int line = 0; line <= i % 3; ++line) {
            const Json &product = products_[std::size_t(i * 5 + line * 3) % products_.size()];
            const std::int64_t qty = 1 + (i + line) % 2;
            total += qty * num(product, "price");
            lines.push_back({{"name", str(product, "name")}, {"qty", qty}});
        }
        const Json &cashier = cashiers_[std::size_t(i) % cashiers_.size()];
        const std::string day = q(QDateTime::fromMSecsSinceEpoch(dayStartMs).date().toString(QStringLiteral("yyMMdd")));
        // The number is padded to two digits, as in "B1-250106-01", so that a day's numbers sort
        // as text.
        sales_.push_back({{"branchId", "b1"},
                          {"number", "B1-" + day + "-" + (i < 9 ? "0" : "") + std::to_string(i + 1)},
                          {"at", moment(when)},
                          {"cashierName", str(cashier, "name")},
                          {"method", methods[i % 6]},
                          {"total", total},
                          {"lines", lines}});
    }
}

// The report reads number, at, cashierName, method and total straight from the entry, so the sale
// must carry all five. It counts under its branchId and the local day of its at.
void DemoCompany::addSale(Json sale) { sales_.push_back(std::move(sale)); }

void DemoCompany::addKioskPunch(const QString &who, const QString &kind, const QString &when)
{
    // Appended at the end, so it becomes the person's latest punch for clockedIn and the board,
    // whatever its time. Device, distance and accuracy are null because a kiosk punch has none
    // here.
    punches_.push_back({{"id", newId("punch")},
                        {"person", q(who)},
                        {"kind", q(kind)},
                        {"at", q(when)},
                        {"received", nowText()},
                        {"device", nullptr},
                        {"via", "kiosk"},
                        {"location", "loc-" + branchOf(q(who))},
                        {"distance_m", nullptr},
                        {"accuracy_m", nullptr},
                        {"mocked", false},
                        {"flags", Json::array()}});
}

void DemoCompany::knowApprovalKey(const QString &device, const QString &who, const QByteArray &key)
{
    // Kept by the calling device's id; a second key for the same device replaces the first. The
    // person stored with it is the one whose steps the key can decide.
    approvalKeys_[q(device)] = {q(who), key};
}

DemoCompany::Caller DemoCompany::callerOf(const ReceivedCall &call) const
{
    Caller caller;
    caller.device = call.device.device;
    caller.owner = call.device.role == DeviceRole::owner;
    // The owner passes both checks of answerTo, an administrator just the one for managers of the
    // company.
    caller.manages = caller.owner || call.device.role == DeviceRole::admin;
    caller.person = call.device.person.value_or(QString());
    // An owner's device may carry no person or one unknown here; it then acts as the seeded owner,
    // so that lists and approvals have someone to belong to.
    if (!person(q(caller.person)) && caller.owner)
        caller.person = QString::fromLatin1(ownerId);
    return caller;
}

// The entry point for a call. It notes the device first, even when the call is then refused, and
// turns whatever answerTo throws into an error answer.
CallAnswer DemoCompany::answer(const ReceivedCall &call)
{
    const Caller caller = callerOf(call);
    // The devices the Head has seen, as its page lists them.
    if (!caller.device.isEmpty() && !findIn(devices_, "id", q(caller.device))) {
        devices_.push_back({{"id", q(caller.device)},
                            {"role", q(roleName(call.device.role))},
                            {"lastSeen", nowText()}});
        // A new device with a person also joins that person's phones, so that people.get shows it.
        // The inner check keeps a phone that is already listed from appearing twice.
        if (!caller.person.isEmpty()) {
            Json &phones = phones_[q(caller.person)];
            if (!findIn(phones, "device", q(caller.device)))
                phones.push_back({{"device", q(caller.device)}, {"role", q(roleName(call.device.role))}, {"revoked", false}});
        }
    } else if (Json *seen = findIn(devices_, "id", q(caller.device))) {
        (*seen)["lastSeen"] = nowText();
    }
    try {
        // Missing arguments become an empty object, so the branches can look up keys without
        // testing for null first.
        CallAnswer answer = CallAnswer::withResult(answerTo(call.name, call.arguments.is_null() ? Json::object() : call.arguments, caller));
        // A call counts as a write when it carries a command, or is one of two that change state
        // without one. The answer is finished before changed runs, so a listener that asks again
        // sees the new state.
        const bool wrote = call.cmd.has_value() || call.name == QLatin1String("announcements.read")
                           || call.name == QLatin1String("approval.decide");
        if (wrote && changed)
            changed();
        return answer;
    } catch (const Refused &refusal) {
        return CallAnswer::withError(refusal.code, refusal.message);
    } catch (const std::exception &error) {
        // JSON of an unexpected type makes the library throw; the client gets "invalid" with the
        // library's message instead of a broken connection.
        return CallAnswer::withError("invalid", error.what());
    }
}

// Compares the name with the known calls in turn. A branch makes its permission check before it
// reads or changes anything, and returns or refuses at its end, so no two branches run for one
// call.
Json DemoCompany::answerTo(const QString &name, const Json &a, const Caller &caller)
{
    const std::string me = q(caller.person);
    const auto manageOnly = [&] {
        if (!caller.manages)
            refuse("forbidden", "Only the owner and administrators");
    };
    const auto ownerOnly = [&] {
        if (!caller.owner)
            refuse("forbidden", "Only the owner");
    };
    const std::string n = q(name);
    // Turns a failure of the test's own code maker into an "unavailable" refusal. Callers check
    // first that enrolOffer is set.
    const auto offered = [&](const QString &kind, const QString &whom) {
        try {
            return q(enrolOffer(kind, whom));
        } catch (const std::exception &error) {
            refuse("unavailable", error.what());
        }
    };

    // The Head and the link.
    if (n == "head.info") {
        Json services = Json::array({"attendance", "announcements", "leave", "expense", "people", "pos"});
        // Clients learn from this list what to offer; backups are named to the owner alone, as the
        // backup calls refuse everyone else.
        if (caller.owner)
            services.push_back("backup");
        // The link reads the company secret's generation from it; the workspace the rest.
        return {{"secret", 0}, {"name", "Kopi Demo"}, {"services", services}, {"backOffice", true}};
    }
    if (n == "terms.status")
        return {{"needs", accepted_.count(me) ? Json::array() : Json::array({"person"})}};
    if (n == "terms.current")
        return {{"person",
                 {{"version", "1"},
                  {"texts",
                   {{"id", "# Ketentuan penggunaan\n\nKetentuan percobaan dari kepala toko uji. Perusahaan menyimpan "
                           "absensi, cuti dan klaim Anda untuk keperluan kerja."},
                    {"en", "# Terms of use\n\nTrial terms of the test Head. The company keeps your attendance, leave "
                           "and claims for work."}}}}}};
    if (n == "terms.accept") {
        accepted_[me.empty() ? q(caller.device) : me] = nowText();
        return Json::object();
    }
    if (n == "terms.people") {
        Json list = Json::array();
        for (const auto &[who, when] : accepted_)
            list.push_back({{"person", who}, {"versions", {"1"}}, {"at", when}});
        return {{"version", "1"}, {"people", list}};
    }
    if (n == "notices.since")
        return {{"latest", notices_}, {"notices", Json::array()}};
    // Answers the whole family of push calls with an empty success, so a client that registers for
    // push messages can carry on.
    if (n.rfind("push.", 0) == 0)
        return Json::object();

    // Announcements.
    if (n == "announcements.feed")
        return {{"posts", feed(me)}};
    // Counts over the feed, so drafts, archived posts and posts for other audiences do not add to
    // the number.
    const auto unread = [&] {
        std::int64_t count = 0;
        for (const Json &post : feed(me))
            count += post.value("read", false) ? 0 : 1;
        return count;
    };
    if (n == "announcements.unread")
        return unread();
    // The reader's unread posts once this one is read.
    if (n == "announcements.read") {
        // A set holds the readers, so reading a post twice changes nothing. Its new count is
        // returned, which saves the client a second call.
        readBy_[str(a, "id")].insert(me);
        return unread();
    }
    if (n == "announcements.all") {
        manageOnly();
        // Each post with how many of its audience have read it and how many that audience holds.
        Json all = Json::array();
        for (const Json &post : posts_) {
            // A copy, so the two counts do not end up in the stored post.
            Json shown = post;
            std::int64_t audience = 0, read = 0;
            const auto readers = readBy_.find(str(post, "id"));
            for (const Json &someone : people_) {
                if (!reaches(post, str(someone, "id")))
                    continue;
                ++audience;
                read += readers != readBy_.end() && readers->second.count(str(someone, "id")) > 0 ? 1 : 0;
            }
            shown["readCount"] = read;
            shown["audienceSize"] = audience;
            all.push_back(std::move(shown));
        }
        return all;
    }
    if (n == "announcements.options") {
        Json branches = Json::array();
        for (const auto &[id, label] : branches_.items())
            branches.push_back({{"key", id}, {"label", label}});
        Json roles = Json::array({{{"key", "admin"}}});
        // Builds the same "manager@b1" form that the people's roles use, because reaches compares
        // the two for equality.
        for (const auto &[id, label] : branches_.items())
            roles.push_back({{"key", "manager@" + id}});
        return {{"branches", branches}, {"roles", roles}};
    }
    if (n == "announcements.post" || n == "announcements.update") {
        manageOnly();
        Json *post = nullptr;
        if (n == "announcements.update") {
            post = findIn(posts_, "id", str(a, "id"));
            if (!post)
                refuse("not_found", "No such post");
        } else {
            posts_.push_back({{"id", newId("post")}, {"status", "draft"}, {"publishedAt", nullptr},
                              {"authorName", personName(me)}});
            // The pointer is taken after the push, which may move the array's entries.
            post = &posts_.back();
        }
        // Only these fields come from the client. Id, author and state stay with the Head, and on
        // an update a field that is not sent keeps its value.
        for (const char *key : {"title", "body", "audiences", "pinned", "expiresAt"})
            if (a.contains(key))
                (*post)[key] = a[key];
        if (a.value("publish", false) == true) {
            (*post)["status"] = "published";
            (*post)["publishedAt"] = nowText();
        }
        return {{"id", (*post)["id"]}};
    }
    if (n == "announcements.publish" || n == "announcements.pin" || n == "announcements.archive"
        || n == "announcements.remove") {
        manageOnly();
        Json *post = findIn(posts_, "id", str(a, "id"));
        if (!post)
            refuse("not_found", "No such post");
        if (n == "announcements.publish") {
            (*post)["status"] = "published";
            (*post)["publishedAt"] = nowText();
        } else if (n == "announcements.pin") {
            (*post)["pinned"] = a.value("pinned", true);
        } else if (n == "announcements.archive") {
            (*post)["status"] = "archived";
        } else {
            eraseWhere(posts_, "id", a["id"]);
        }
        return Json::object();
    }
    if (n == "announcements.receipts") {
        manageOnly();
        const Json *post = findIn(posts_, "id", str(a, "id"));
        if (!post)
            refuse("not_found", "No such post");
        Json receipts = Json::array();
        for (const Json &someone : people_) {
            const std::string id = str(someone, "id");
            // People who have left are not listed. Reading stores no time of its own, so the
            // receipt of a reader shows when the post was published, and null means unread.
            if (someone.value("active", true) != true || !reaches(*post, id))
                continue;
            const bool read = readBy_[str(*post, "id")].count(id) > 0;
            receipts.push_back({{"personId", id}, {"name", str(someone, "name")},
                                {"readAt", read ? Json(str(*post, "publishedAt")) : Json()}});
        }
        return receipts;
    }

    // Leave.
    if (n == "leave.me")
        return leaveMe(me);
    if (n == "leave.types")
        return leaveTypes_;
    if (n == "leave.holidays")
        return holidays_;
    if (n == "leave.requests" || n == "leave.list") {
        manageOnly();
        return leave_;
    }
    if (n == "leave.request") {
        const QDate start = QDate::fromString(qs(str(a, "start")), Qt::ISODate);
        const QDate end = QDate::fromString(qs(str(a, "end")), Qt::ISODate);
        if (!start.isValid() || !end.isValid() || end < start)
            refuse("invalid", "The leave needs a first and a last day, in order");
        if (!findIn(leaveTypes_, "id", str(a, "type")))
            refuse("invalid", "No such leave type");
        // A working day counts 2 half days; weekends and holidays count 0. Friday to Monday
        // without a holiday gives 2 + 0 + 0 + 2 = 4, and a half day gives 1.
        int halfDays = 0;
        for (QDate day = start; day <= end; day = day.addDays(1))
            halfDays += weekday(day) && !findIn(holidays_, "day", dayText(day)) ? 2 : 0;
        if (a.value("half", false) == true)
            halfDays = 1;
        if (halfDays == 0)
            refuse("invalid", "Those days are no working days");
        const std::string id = newId("leave");
        leave_.push_back({{"id", id}, {"person", me}, {"name", personName(me)}, {"type", str(a, "type")},
                          {"start", dayText(start)}, {"end", dayText(end)}, {"half_days", halfDays},
                          {"status", "pending"}, {"reason", str(a, "reason")}, {"created_at", nowText()}});
        // The leave is stored as pending first and the approval refers to it by id; settle uses
        // that id to write the decision back.
        openApproval("leave.request", id, me, personName(me) + ": " + str(a, "reason"),
                     {{"type", str(a, "type")}, {"start", dayText(start)}, {"end", dayText(end)}, {"half_days", halfDays}});
        return {{"id", id}};
    }
    if (n == "leave.approve") {
        manageOnly();
        Json *leave = findIn(leave_, "id", str(a, "id"));
        if (!leave)
            refuse("not_found", "No such leave request");
        (*leave)["status"] = a.value("approve", true) == false ? "rejected" : "approved";
        return Json::object();
    }
    if (n == "leave.saveType") {
        ownerOnly();
        // Accepts the type under "type" or as the arguments themselves. A known id replaces the
        // whole entry, so fields that are not sent are lost; an empty id makes a new one.
        Json type = a.contains("type") ? a["type"] : a;
        if (str(type, "id").empty())
            type["id"] = newId("type");
        if (Json *found = findIn(leaveTypes_, "id", str(type, "id")))
            *found = type;
        else
            leaveTypes_.push_back(type);
        return Json::object();
    }
    if (n == "leave.saveHoliday") {
        manageOnly();
        // Removing the day first leaves one name per day, so saving also serves as renaming. The
        // sort then puts the day back in calendar order.
        eraseWhere(holidays_, "day", a["day"]);
        holidays_.push_back({{"day", str(a, "day")}, {"name", str(a, "name")}});
        std::sort(holidays_.begin(), holidays_.end(), [](const Json &x, const Json &y) { return str(x, "day") < str(y, "day"); });
        return Json::object();
    }
    if (n == "leave.removeHoliday") {
        manageOnly();
        eraseWhere(holidays_, "day", a["day"]);
        return Json::object();
    }

    // Expenses.
    if (n == "expense.me") {
        Json mine = Json::array();
        for (const Json &claim : claims_)
            if (str(claim, "person") == me)
                mine.push_back(claim);
        return mine;
    }
    if (n == "expense.claims") {
        manageOnly();
        return claims_;
    }
    if (n == "files.put") {
        // Standard Base64, unlike the URL form used for keys. Undecodable or missing data ends up
        // empty and is refused.
        const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(str(a, "data")));
        if (data.isEmpty())
            refuse("invalid", "The file is empty");
        // The hash is the file's name, so uploading the same bytes twice keeps one copy. The
        // client passes this hash as the receipt of its claim.
        const std::string hash = hashOf(data);
        files_[hash] = {str(a, "mime"), data};
        return {{"hash", hash}};
    }
    if (n == "expense.claim") {
        if (num(a, "amount") <= 0)
            refuse("invalid", "A claim needs an amount");
        const std::string receipt = str(a, "receipt");
        // The picture has to be uploaded with files.put before the claim, since the claim stores
        // just its hash.
        if (!receipt.empty() && !files_.count(receipt))
            refuse("invalid", "No such receipt");
        const std::string id = newId("claim");
        Json claim = {{"id", id}, {"person", me}, {"name", personName(me)}, {"day", str(a, "day")},
                      {"amount", num(a, "amount")}, {"category", str(a, "category")}, {"note", str(a, "note")},
                      {"status", "pending"}, {"receipt", !receipt.empty()}, {"paid_at", nullptr},
                      {"created_at", nowText()}};
        if (!receipt.empty())
            claim["receipt_hash"] = receipt;
        claims_.push_back(claim);
        openApproval("expense.claim", id, me, personName(me) + ": " + str(a, "category"),
                     {{"amount", num(a, "amount")}, {"category", str(a, "category")}});
        return {{"id", id}};
    }
    if (n == "expense.receipt") {
        const Json *claim = findIn(claims_, "id", str(a, "id"));
        // Someone else's claim gets the same answer as a missing one, so an id tells a member
        // nothing about other people's claims.
        if (!claim || (str(*claim, "person") != me && !caller.manages))
            refuse("not_found", "No such claim");
        const auto file = files_.find(str(*claim, "receipt_hash"));
        if (file == files_.end())
            refuse("not_found", "The claim has no receipt");
        return {{"mime", file->second.first}, {"data", file->second.second.toBase64().toStdString()}};
    }
    if (n == "expense.markPaid") {
        manageOnly();
        Json *claim = findIn(claims_, "id", str(a, "id"));
        if (!claim)
            refuse("not_found", "No such claim");
        // Payment follows approval: a pending or rejected claim is refused, and the status stays
        // "approved" when paid_at is set.
        if (str(*claim, "status") != "approved")
            refuse("invalid", "Only an approved claim is paid");
        (*claim)["paid_at"] = nowText();
        return Json::object();
    }

    // People.
    if (n == "people.list")
        return {{"people", people_}, {"branches", branches_}};
    if (n == "people.get") {
        manageOnly();
        const Json *found = person(str(a, "id"));
        if (!found)
            refuse("not_found", "No such person");
        return {{"person", *found}, {"phones", phones_[str(a, "id")]}};
    }
    if (n == "people.me") {
        const Json *found = person(me);
        return {{"person", found ? *found : Json()}, {"phones", phones_[me]}, {"branches", branches_}};
    }
    if (n == "people.save") {
        manageOnly();
        Json saved = a.value("person", Json::object());
        // Without an id this is a new person: roles, active state and dates are set here over
        // whatever was sent, and an empty phone list is made.
        if (str(saved, "id").empty()) {
            saved["id"] = newId("p");
            saved["roles"] = Json::array();
            saved["active"] = true;
            saved["joined"] = dayText(localDay(nowMs()));
            saved["left"] = nullptr;
            people_.push_back(saved);
            phones_[str(saved, "id")] = Json::array();
        } else if (Json *found = findIn(people_, "id", str(saved, "id"))) {
            // Merges key by key, so a form may send the changed fields and leave the rest as they
            // are.
            for (const auto &[key, value] : saved.items())
                (*found)[key] = value;
        } else {
            refuse("not_found", "No such person");
        }
        return {{"id", saved["id"]}};
    }
    if (n == "people.setRoles") {
        ownerOnly();
        Json *found = findIn(people_, "id", str(a, "id"));
        if (!found)
            refuse("not_found", "No such person");
        (*found)["roles"] = a.value("roles", Json::array());
        return Json::object();
    }
    if (n == "people.deactivate") {
        manageOnly();
        Json *found = findIn(people_, "id", str(a, "id"));
        if (!found)
            refuse("not_found", "No such person");
        (*found)["active"] = false;
        (*found)["left"] = dayText(localDay(nowMs()));
        return Json::object();
    }
    if (n == "people.enrolPhone" || n == "people.joinCode") {
        manageOnly();
        if (!person(str(a, "id")))
            refuse("not_found", "No such person");
        // enrolOffer is supplied from outside and may be unset, in which case no code can be made.
        if (!enrolOffer)
            refuse("unavailable", "This Head hands out no codes");
        if (n == "people.joinCode")
            refuse("unavailable", "Short codes need the relay, which the test Head has none of");
        return {{"code", offered(QStringLiteral("member"), qs(str(a, "id")))}};
    }
    if (n == "people.revokePhone") {
        manageOnly();
        // Searches the phones of everyone, since the call names just the device. An unknown device
        // still gets a success, so revoking twice does no harm.
        for (auto &[who, phones] : phones_)
            for (Json &phone : phones)
                if (str(phone, "device") == str(a, "device"))
                    phone["revoked"] = true;
        return Json::object();
    }

    // Attendance.
    if (n == "attendance.me") {
        const QDate today = localDay(nowMs());
        Json mine = Json::array();
        // Today means the local day, so the stored UTC moment is converted before comparing. At
        // UTC+7 a punch at 23:30Z belongs to the next day.
        for (const Json &punch : punches_)
            if (str(punch, "person") == me
                && localDay(QDateTime::fromString(qs(str(punch, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch()) == today)
                mine.push_back(punch);
        return {{"punches", mine}, {"in", clockedIn(me)}, {"policy", policy_}};
    }
    if (n == "attendance.punch") {
        const std::string kind = str(a, "kind");
        if (kind != "in" && kind != "out")
            refuse("invalid", "A punch is in or out");
        // The client may choose the id. A punch sent again with the same id is then recognised
        // below and answered with success instead of being stored twice.
        const std::string id = str(a, "id").empty() ? newId("punch") : str(a, "id");
        if (findIn(punches_, "id", id))
            return Json::object(); // sent again after a lost answer
        const Json position = a.value("position", Json());
        const std::string branch = branchOf(me);
        // "at" may be the client's own time, for a punch made earlier, while "received" is the
        // Head's. Without a position the punch is still taken, but gets the flag "noLocation".
        punches_.push_back({{"id", id},
                            {"person", me},
                            {"kind", kind},
                            {"at", str(a, "at").empty() ? nowText() : str(a, "at")},
                            {"received", nowText()},
                            {"device", q(caller.device)},
                            {"via", "shop"},
                            {"location", branch.empty() ? Json() : Json("loc-" + branch)},
                            {"distance_m", position.is_object() ? Json(25) : Json()},
                            {"accuracy_m", position.is_object() ? position.value("accuracy_m", Json()) : Json()},
                            {"mocked", position.is_object() && position.value("mocked", false) == true},
                            {"flags", position.is_object() ? Json::array() : Json::array({"noLocation"})}});
        return Json::object();
    }
    if (n == "attendance.punches") {
        manageOnly();
        // A missing or unreadable time gives an invalid date, and the last seven days are returned
        // instead.
        const QDateTime since = QDateTime::fromString(qs(str(a, "since")), Qt::ISODateWithMs);
        return punchesOf({}, since.isValid() ? since.toMSecsSinceEpoch() : nowMs() - 7 * dayMs);
    }
    if (n == "attendance.board") {
        manageOnly();
        Json board = Json::array();
        const QDate today = localDay(nowMs());
        for (const Json &someone : people_) {
            const std::string id = str(someone, "id");
            // Keeps overwriting, so it ends at the last stored punch of today. People without a
            // punch today do not appear on the board.
            const Json *last = nullptr;
            for (const Json &punch : punches_)
                if (str(punch, "person") == id
                    && localDay(QDateTime::fromString(qs(str(punch, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch()) == today)
                    last = &punch;
            if (last)
                board.push_back({{"person", id}, {"name", str(someone, "name")}, {"in", str(*last, "kind") == "in"},
                                 {"since", str(*last, "at")}, {"branch", str(someone, "branch")}});
        }
        return board;
    }
    if (n == "attendance.myRequests") {
        Json mine = Json::array();
        for (const Json &request : attendanceRequests_)
            if (str(request, "person") == me)
                mine.push_back(request);
        return mine;
    }
    if (n == "attendance.request") {
        const std::string kind = str(a, "kind");
        Json request = {{"id", newId("att")}, {"person", me}, {"kind", kind}, {"reason", str(a, "reason")},
                        {"status", "pending"}, {"created_at", nowText()}};
        if (kind == "correction") {
            request["punch"] = str(a, "punch");
            request["at"] = str(a, "at");
        } else if (kind == "overtime") {
            request["date"] = str(a, "date");
            request["at"] = str(a, "date");
            request["minutes"] = num(a, "minutes");
        } else {
            // The request is stored after this check, so an unknown kind leaves nothing behind.
            refuse("invalid", "A request is a correction or overtime");
        }
        attendanceRequests_.push_back(request);
        openApproval("attendance.request", str(request, "id"), me, personName(me) + ": " + str(a, "reason"),
                     {{"kind", kind}});
        return {{"id", request["id"]}};
    }
    if (n == "attendance.locations") {
        manageOnly();
        return {{"locations", locations_}, {"branches", branches_}, {"policy", policy_}};
    }
    if (n == "attendance.saveLocation") {
        manageOnly();
        // Replaces the whole place when the id is known, so the client has to send all of its
        // fields. The policy below is merged key by key instead.
        Json location = a.value("location", Json::object());
        if (str(location, "id").empty())
            location["id"] = newId("loc");
        if (Json *found = findIn(locations_, "id", str(location, "id")))
            *found = location;
        else
            locations_.push_back(location);
        return Json::object();
    }
    if (n == "attendance.savePolicy") {
        manageOnly();
        for (const auto &[key, value] : a.value("policy", Json::object()).items())
            policy_[key] = value;
        return Json::object();
    }
    if (n == "attendance.kioskRoster") {
        manageOnly();
        Json roster = Json::array();
        // Goes by who holds a PIN, so a person without one is missing from the roster. The PIN
        // itself is not sent.
        for (const auto &[who, pin] : kioskPins_)
            roster.push_back({{"person", who}, {"name", personName(who)}, {"branch", branchOf(who)}});
        return roster;
    }
    if (n == "attendance.setKioskPin") {
        manageOnly();
        const std::string pin = str(a, "pin");
        if (!person(str(a, "person")))
            refuse("not_found", "No such person");
        if (pin.size() < 4 || pin.size() > 8 || !std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            refuse("invalid", "A PIN is 4 to 8 digits");
        // PINs need to differ within a branch. Another branch may use the same one, and the
        // person's own old PIN does not count against the new one.
        for (const auto &[who, held] : kioskPins_)
            if (held == pin && who != str(a, "person") && branchOf(who) == branchOf(str(a, "person")))
                refuse("conflict", "Someone of the branch has that PIN");
        kioskPins_[str(a, "person")] = pin;
        return Json::object();
    }
    if (n == "attendance.clearKioskPin") {
        manageOnly();
        kioskPins_.erase(str(a, "person"));
        return Json::object();
    }
    // Works through the punches in stored order and adds up minutes per day and person. Days
    // compare as ISO text with both ends included; an empty "to" leaves no day in range.
    if (n == "attendance.report") {
        manageOnly();
        const std::string from = str(a, "from");
        const std::string to = str(a, "to");
        Json rows = Json::array();
        std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>> days; // in, flagged
        std::map<std::pair<std::string, std::string>, std::int64_t> minutes;
        for (const Json &punch : punches_) {
            const std::int64_t when = QDateTime::fromString(qs(str(punch, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch();
            const std::string day = dayText(localDay(when));
            if (day < from || day > to)
                continue;
            // Holds the time of the latest in and the number of flagged punches. An out before any
            // in adds no time, because the in is still 0.
            auto &open = days[{day, str(punch, "person")}];
            if (str(punch, "kind") == "in")
                open.first = when;
            else if (open.first)
                minutes[{day, str(punch, "person")}] += (when - open.first) / minuteMs;
            if (!punch.value("flags", Json::array()).empty())
                open.second += 1;
            // Makes a row of 0 minutes for someone with just an in, who would otherwise be
            // missing. In at 07:55 and out at 17:20 give 565 minutes.
            minutes[{day, str(punch, "person")}] += 0;
        }
        // The map's key orders the rows by day, then by person id. Both maps have the same keys,
        // since the loop touches both for a punch in range.
        for (const auto &[key, total] : minutes)
            rows.push_back({{"day", key.first}, {"name", personName(key.second)}, {"minutes", total},
                            {"flagged", days[key].second}});
        return rows;
    }
    if (n == "attendance.exports") {
        manageOnly();
        return exports_;
    }
    if (n == "attendance.exportAsks") {
        manageOnly();
        Json mine = Json::array();
        for (const Json &ask : exportAsks_)
            if (str(ask, "person") == me)
                mine.push_back(ask);
        return mine;
    }
    if (n == "attendance.export" || n == "attendance.download") {
        manageOnly();
        Json period = a;
        if (n == "attendance.download") {
            // The client may send the ask as its id or as the whole object.
            const Json *ask = findIn(exportAsks_, "id", a["ask"].is_string() ? a["ask"].get<std::string>() : str(a["ask"], "id"));
            if (!ask || str(*ask, "status") != "approved")
                refuse("forbidden", "The export is not approved");
            // The dates come from the approved ask and not from this call, so the download covers
            // just what the owner agreed to.
            period = {{"from", str(*ask, "from")}, {"to", str(*ask, "to")}};
        } else if (!caller.owner) {
            // An administrator's export waits for the owner.
            const std::string id = newId("export");
            // The ask is stored before the approval that refers to it. The client gets the
            // approval's id under "pending" and fetches the file with attendance.download once it
            // is approved.
            exportAsks_.push_back({{"id", id}, {"person", me}, {"from", str(a, "from")}, {"to", str(a, "to")},
                                   {"status", "pending"}});
            return {{"pending", openApproval("attendance.export", id, me, personName(me) + ": ekspor absensi", {{"from", str(a, "from")}, {"to", str(a, "to")}})}};
        }
        // Reuses the report branch with the same caller, who has already passed its permission
        // check, so file and page show the same numbers.
        const Json report = answerTo(QStringLiteral("attendance.report"), period, caller);
        std::string csv = "day,name,minutes,flagged\n";
        for (const Json &row : report)
            csv += str(row, "day") + "," + str(row, "name") + "," + std::to_string(num(row, "minutes")) + ","
                   + std::to_string(num(row, "flagged")) + "\n";
        // The log behind attendance.exports: it records who took which period, after the rows were
        // made.
        exports_.push_back({{"person", me}, {"name", personName(me)}, {"from", str(period, "from")},
                            {"to", str(period, "to")}, {"at", nowText()}});
        return {{"csv", csv}, {"rows", std::int64_t(report.size())}};
    }

    // The catalog, cashiers and sales.
    if (n == "pos.branches") {
        manageOnly();
        Json list = Json::array();
        for (const auto &[id, label] : branches_.items())
            list.push_back({{"id", id}, {"name", label}});
        return list;
    }
    if (n == "pos.products") {
        manageOnly();
        return products_;
    }
    if (n == "pos.cashiers") {
        manageOnly();
        return cashiers_;
    }
    if (n == "pos.salesReport") {
        manageOnly();
        return salesReport(str(a, "branchId"), str(a, "day"));
    }
    if (n == "pos.saveProduct") {
        manageOnly();
        Json draft = a.value("draft", Json::object());
        Json *found = str(draft, "id").empty() ? nullptr : findIn(products_, "id", str(draft, "id"));
        if (!found) {
            // A new product starts active and with no stock; the opening quantity below applies
            // here alone, so editing an existing product cannot change its stock.
            products_.push_back({{"id", newId("i")}, {"variantId", nullptr}, {"active", true}, {"stock", Json::object()}});
            found = &products_.back();
            const Json opening = draft.value("opening", Json());
            if (opening.is_object())
                (*found)["stock"][str(opening, "branchId")] = num(opening, "qty");
        }
        for (const char *key : {"name", "price", "sku", "barcode", "category", "unit"})
            if (draft.contains(key))
                (*found)[key] = draft[key];
        return Json::object();
    }
    if (n == "pos.moveStock" || n == "pos.setProductActive") {
        manageOnly();
        const Json product = a.value("product", Json::object());
        for (Json &row : products_) {
            // Id and variant together name a row. Two missing variants compare as null and match,
            // so a product without variants is found by its id.
            if (str(row, "id") != str(product, "id") || row.value("variantId", Json()) != product.value("variantId", Json()))
                continue;
            if (n == "pos.moveStock")
                row["stock"][str(a, "branchId")] = num(row["stock"], str(a, "branchId").c_str()) + num(a, "delta");
            else
                row["active"] = a.value("active", true);
            return Json::object();
        }
        refuse("not_found", "No such product");
    }
    if (n == "pos.saveCashier") {
        manageOnly();
        const Json draft = a.value("draft", Json::object());
        Json *found = str(draft, "id").empty() ? nullptr : findIn(cashiers_, "id", str(draft, "id"));
        if (!found) {
            cashiers_.push_back({{"id", newId("c")}, {"active", true}});
            found = &cashiers_.back();
        }
        // The id stays as it is, and the PIN's hash is dropped, so that pos.cashiers does not hand
        // it out again.
        for (const auto &[key, value] : draft.items())
            if (key != "id" && key != "pinHash")
                (*found)[key] = value;
        // Name and branch fall back to those of the linked person, because reports need a name and
        // a cashier belongs to a branch. Someone without a branch gets b1.
        const std::string who = str(*found, "personId");
        if (str(*found, "name").empty())
            (*found)["name"] = personName(who);
        if (str(*found, "branchId").empty())
            (*found)["branchId"] = branchOf(who).empty() ? "b1" : branchOf(who);
        return Json::object();
    }
    if (n == "pos.importCatalog") {
        manageOnly();
        refuse("conflict", "The catalog is already there");
    }

    // The Head's page.
    if (n == "head.status") {
        manageOnly();
        Json branches = Json::array();
        for (const auto &[id, label] : branches_.items())
            branches.push_back({{"id", id}, {"name", label}});
        // The backup time follows head.backupNow; the checks are fixed values for the page to draw
        // and measure nothing.
        return {{"company", "Kopi Demo"}, {"hq", true}, {"branches", branches}, {"pending", Json::array()},
                {"backup", {{"last", backupAt_}}}, {"checks", {{"runsAsRoot", false}, {"dataEncrypted", true}, {"vaultSealed", true}}}};
    }
    if (n == "head.devices") {
        manageOnly();
        return devices_;
    }
    if (n == "head.enrolOffer") {
        ownerOnly();
        if (!enrolOffer)
            refuse("unavailable", "This Head hands out no codes");
        return {{"code", offered(qs(str(a, "kind")), qs(str(a, "branch")))}};
    }
    if (n == "head.revokeDevice") {
        ownerOnly();
        // Marks the entry in the list and keeps it, so the page can show it as revoked. An unknown
        // device is passed over.
        if (Json *device = findIn(devices_, "id", str(a, "device")))
            (*device)["revoked"] = true;
        return Json::object();
    }
    if (n == "head.backupNow") {
        ownerOnly();
        // Moves just the time forward. The backup's bytes stay the same, and so do the hash and
        // size that backup.latest gives.
        backupAt_ = nowText();
        return {{"written", true}};
    }
    if (n == "head.setRelay" || n == "head.nextSecret" || n == "head.endSecret" || n == "head.announceMove"
        || n == "head.rootJob") {
        // The role check comes first, so others get "forbidden" and the owner "unavailable".
        ownerOnly();
        refuse("unavailable", "The test Head keeps its keys and its place");
    }
    if (n == "heads.asks")
        return {{"asks", Json::array()}};
    if (n == "retention.status")
        return retention_;
    if (n == "retention.preview") {
        ownerOnly();
        return {{"punches", 0}, {"people", 0}};
    }
    if (n == "retention.set") {
        ownerOnly();
        // Takes these two keys alone; "pending" and other keys cannot be set by a client.
        for (const char *key : {"attendanceMonths", "leaversYears"})
            if (a.contains(key))
                retention_[key] = a[key];
        return Json::object();
    }
    if (n == "audit.access") {
        ownerOnly();
        Json entries = Json::array();
        // Derived from the device list: one entry per device that has been seen, with the time of
        // its latest call.
        for (const Json &device : devices_)
            if (device.contains("lastSeen"))
                entries.push_back({{"at", device["lastSeen"]}, {"device", device["id"]}, {"what", "session"}});
        return entries;
    }
    if (n == "browser.invites")
        return {{"invites", Json::array()}};
    if (n == "update.status")
        return {{"automatic", true}, {"releases", Json::array()}};

    // Backup copies on the owner's computer.
    if (n == "backup.latest") {
        ownerOnly();
        return {{"name", "kopi-demo-backup.kbk"}, {"sha256", hashOf(backup_)}, {"size", std::int64_t(backup_.size())},
                {"at", backupAt_}};
    }
    if (n == "backup.read") {
        ownerOnly();
        const std::int64_t offset = num(a, "offset");
        // An offset equal to the size is allowed and gives empty data, so a client that reads
        // until nothing comes ends without an error.
        if (offset < 0 || offset > backup_.size())
            refuse("invalid", "Beyond the backup");
        // Up to 16,384 bytes per call. The 73,728 bytes take five reads, the last from offset
        // 65,536 with 8,192 bytes.
        return {{"data", backup_.mid(offset, 16384).toBase64().toStdString()}};
    }
    if (n == "backup.kept")
        return Json::object();

    // The back office's console.
    if (n == "console.fetch") {
        if (str(a, "path") != "/head/")
            refuse("unknown", "No such page");
        // Reads the leave as it is now, so the page shows the dates seeded for this run.
        const Json *leave = findIn(leave_, "id", "leave-9");
        const std::string about = leave ? personName(str(*leave, "person")) + ", " + str(*leave, "start") + " – " + str(*leave, "end") : "";
        // The page asks the app that shows it to decide on req-1 as soon as it loads. The reply is
        // written into the text and the title, as "reply:ask-1:ok", where a test can read the
        // outcome.
        const std::string html = std::string(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>console</title>
<style>body{font-family:sans-serif;margin:32px;color:#1f2933}h1{font-size:22px}
.card{border:1px solid #cbd2d9;border-radius:8px;padding:16px;max-width:520px}
#reply{margin-top:12px;color:#52606d}</style></head>
<body><h1>Kopi Demo back office</h1>
<div class="card"><b>Leave request req-1</b><p>Annual leave: )") + about + R"(</p>
<p id="reply">Asking this device to decide&hellip;</p></div>
<script>
window.kuvraShellReply = function (id, result) {
  var outcome = result.ok ? 'ok' : (result.code || 'failed');
  document.title = 'reply:' + id + ':' + outcome;
  document.getElementById('reply').textContent =
      'Reply to ' + id + ': ' + outcome + (result.message ? ' (' + result.message + ')' : '');
};
KuvraShell.postMessage(JSON.stringify({id: 'ask-1', type: 'decide', request: 'req-1', input: {action: 'approved'}}));
</script></body></html>
)";
        return {{"status", 200},
                {"headers", {{"content-type", "text/html; charset=utf-8"}}},
                {"body", QByteArray::fromStdString(html).toBase64().toStdString()}};
    }

    // Approvals.
    if (n == "approval.askToApprove")
        return askToApprove(a, caller);
    if (n == "approval.myCertificate") {
        // Looks for the certificate of the calling device. Null tells the client that it has none
        // yet and needs to ask.
        for (const Json &approver : approvers_)
            if (str(approver, "device") == q(caller.device))
                return approver;
        return nullptr;
    }
    if (n == "approval.inbox")
        return inboxOf(caller);
    if (n == "approval.requests") {
        // Everyone's for the owner and administrators, else the caller's own.
        const bool mine = a.value("mine", false) == true || !caller.manages;
        Json list = Json::array();
        for (const Json &request : requests_)
            if (!mine || str(request, "requester_id") == me)
                list.push_back(request);
        return list;
    }
    if (n == "approval.request") {
        const Json *request = findIn(requests_, "id", str(a, "id"));
        if (!request)
            refuse("unknown", "No such request");
        return {{"request", *request}, {"steps", steps_[str(a, "id")]}, {"actions", actions_[str(a, "id")]}};
    }
    if (n == "approval.actions")
        return Json::array({{{"method", "leave.request"}, {"label", "Cuti"}, {"context_fields", {{"type", "Jenis"}, {"start", "Mulai"}, {"end", "Sampai"}}}},
                            {{"method", "expense.claim"}, {"label", "Klaim"}, {"context_fields", {{"amount", "Jumlah"}, {"category", "Kategori"}}}},
                            {{"method", "attendance.request"}, {"label", "Koreksi absen"}, {"context_fields", {{"kind", "Jenis"}}}},
                            {{"method", "attendance.export"}, {"label", "Ekspor absensi"}, {"context_fields", {{"from", "Dari"}, {"to", "Sampai"}}}}});
    if (n == "approval.flows")
        return flows_;
    if (n == "approval.approvers")
        return approvers_;
    if (n == "approval.asks")
        return asks_;
    if (n == "approval.delegates")
        return delegates_;
    if (n == "approval.decide")
        return decide(a, caller);
    if (n == "approval.comment" || n == "approval.cancel") {
        // The request's id may come as "id" or as "request".
        Json *request = findIn(requests_, "id", str(a, "id").empty() ? str(a, "request") : str(a, "id"));
        if (!request)
            refuse("unknown", "No such request");
        if (n == "approval.cancel") {
            // Checked against the requester, so neither the decider nor the owner can cancel for
            // someone else.
            if (str(*request, "requester_id") != me)
                refuse("forbidden", "Only who asked cancels");
            (*request)["status"] = "cancelled";
            // Carries the cancellation to the leave, claim, attendance request or export ask as
            // well.
            settle(*request, "cancelled");
        }
        actions_[str(*request, "id")].push_back({{"id", newId("ac")}, {"request_id", (*request)["id"]},
                                                 {"action", n == "approval.cancel" ? "cancelled" : "commented"},
                                                 {"actor_id", me}, {"comments", str(a, "comments")},
                                                 {"created_at", nowText()}});
        return Json::object();
    }
    if (n == "approval.saveDelegate") {
        Json delegation = a.value("delegate", Json::object());
        // Id, delegator and time are written over what was sent, so nobody can delegate in
        // another's name.
        delegation["id"] = newId("dl");
        delegation["delegator_id"] = me;
        delegation["created_at"] = nowText();
        delegates_.push_back(delegation);
        return Json::object();
    }
    if (n == "approval.deleteDelegate") {
        eraseWhere(delegates_, "id", a["id"]);
        return Json::object();
    }
    if (n == "approval.saveFlow" || n == "approval.deleteFlow" || n == "approval.certify") {
        ownerOnly();
        if (n == "approval.deleteFlow") {
            eraseWhere(flows_, "id", a["id"]);
        } else if (n == "approval.certify") {
            // The ask is answered by the certificate, so it leaves the waiting list as the
            // certificate joins the approvers.
            eraseWhere(asks_, "device", a["certificate"]["device"]);
            approvers_.push_back(a["certificate"]);
        } else {
            Json flow = a.value("flow", Json::object());
            flow["id"] = str(a, "id").empty() ? newId("flow") : str(a, "id");
            flow["created_at"] = nowText();
            if (!flow.contains("code"))
                flow["code"] = flow["id"];
            // Saving replaces a flow of the same id and moves it to the end; without an id a new
            // one is made.
            eraseWhere(flows_, "id", flow["id"]);
            flows_.push_back(flow);
        }
        return Json::object();
    }
    // A misspelt or new call ends here with its name in the message, so a test sees what is not
    // answered.
    refuse("unknown", "The test Head does not answer " + n);
}

Json DemoCompany::leaveMe(const std::string &who) const
{
    Json mine = Json::array();
    Json balances = Json::object();
    // Balances are in half days: 12 days a year start at 24. A type with 0 days has no entry,
    // which means it is not counted.
    for (const Json &type : leaveTypes_)
        if (num(type, "days_per_year") > 0)
            balances[str(type, "id")] = num(type, "days_per_year") * 2;
    for (const Json &leave : leave_) {
        if (str(leave, "person") != who)
            continue;
        mine.push_back(leave);
        // Pending leave is taken off too, so that a second request cannot count on the same days.
        // A balance of 24 with a two-day request shows 20; rejected or cancelled leave gives the
        // days back.
        const std::string status = str(leave, "status");
        if (balances.contains(str(leave, "type")) && (status == "approved" || status == "pending"))
            balances[str(leave, "type")] = balances[str(leave, "type")].get<std::int64_t>() - num(leave, "half_days");
    }
    const std::string today = dayText(localDay(nowMs()));
    // From today on; the ISO text compares like the date.
    Json coming = Json::array();
    for (const Json &holiday : holidays_)
        if (str(holiday, "day") >= today)
            coming.push_back(holiday);
    return {{"types", leaveTypes_}, {"balances", balances}, {"requests", mine}, {"holidays", coming}};
}

// Tells whether one of the post's audiences includes the person. "all" is tested before the person
// is needed, so someone unknown still gets posts for everyone.
bool DemoCompany::reaches(const Json &post, const std::string &who) const
{
    const Json *someone = person(who);
    for (const Json &audience : post.value("audiences", Json::array())) {
        const std::string kind = str(audience, "kind");
        if (kind == "all")
            return true;
        if (!someone)
            continue;
        if (kind == "branch" && str(audience, "key") == str(*someone, "branch"))
            return true;
        if (kind == "role")
            for (const Json &role : someone->value("roles", Json::array()))
                if (role == audience.value("key", Json()))
                    return true;
    }
    // The owner sees a post whatever its audience is.
    return who == ownerId;
}

Json DemoCompany::feed(const std::string &who) const
{
    std::vector<Json> posts;
    for (const Json &post : posts_) {
        if (str(post, "status") != "published" || !reaches(post, who))
            continue;
        // A copy with the reader's own mark; the stored post knows nothing of who has read it.
        Json shown = post;
        const auto read = readBy_.find(str(post, "id"));
        shown["read"] = read != readBy_.end() && read->second.count(who) > 0;
        posts.push_back(shown);
    }
    // Pinned posts come first, then the newest. The text comparison works because the moments are
    // UTC in one fixed format, and posts with equal times keep their stored order.
    std::stable_sort(posts.begin(), posts.end(), [](const Json &x, const Json &y) {
        if ((x.value("pinned", false) == true) != (y.value("pinned", false) == true))
            return x.value("pinned", false) == true;
        return str(x, "publishedAt") > str(y, "publishedAt");
    });
    return Json(posts);
}

// An empty who means everyone. The name is added to a copy, so a later change of a person's name
// shows at once.
Json DemoCompany::punchesOf(const std::string &who, std::int64_t sinceMs) const
{
    Json list = Json::array();
    for (const Json &punch : punches_) {
        if (!who.empty() && str(punch, "person") != who)
            continue;
        if (QDateTime::fromString(qs(str(punch, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch() < sinceMs)
            continue;
        Json named = punch;
        named["name"] = personName(str(punch, "person"));
        list.push_back(named);
    }
    return list;
}

// Goes by the last stored punch, which must be an in of today. Someone who forgot to punch out
// yesterday does not count as clocked in this morning.
bool DemoCompany::clockedIn(const std::string &who) const
{
    const Json *last = nullptr;
    for (const Json &punch : punches_)
        if (str(punch, "person") == who)
            last = &punch;
    return last && str(*last, "kind") == "in"
           && localDay(QDateTime::fromString(qs(str(*last, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch()) == localDay(nowMs());
}

Json DemoCompany::salesReport(const std::string &branch, const std::string &day) const
{
    // Takes the first ten characters, so a full timestamp works as well as a day. An unreadable
    // day matches no sale and gives an empty report.
    const QDate wanted = QDate::fromString(qs(day.substr(0, 10)), Qt::ISODate);
    std::int64_t total = 0;
    // The three methods start at 0, so a client finds them even on a day without such a sale.
    // Another method is added when it occurs.
    Json byMethod = {{"cash", 0}, {"card", 0}, {"qris", 0}};
    std::map<std::string, std::int64_t> sold;
    Json sales = Json::array();
    for (const Json &sale : sales_) {
        if (str(sale, "branchId") != branch)
            continue;
        if (localDay(QDateTime::fromString(qs(str(sale, "at")), Qt::ISODateWithMs).toMSecsSinceEpoch()) != wanted)
            continue;
        total += num(sale, "total");
        const std::string method = str(sale, "method");
        byMethod[method] = num(byMethod, method.c_str()) + num(sale, "total");
        for (const Json &line : sale.value("lines", Json::array()))
            sold[str(line, "name")] += num(line, "qty");
        sales.push_back({{"number", sale["number"]}, {"at", sale["at"]}, {"cashierName", sale["cashierName"]},
                         {"method", sale["method"]}, {"total", sale["total"]}});
    }
    // The map lists the products by name, and the stable sort keeps that order for equal
    // quantities, so the five best sellers come out the same on each run.
    std::vector<std::pair<std::string, std::int64_t>> ranked(sold.begin(), sold.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &x, const auto &y) { return x.second > y.second; });
    Json top = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i)
        top.push_back({{"name", ranked[i].first}, {"qty", ranked[i].second}});
    return {{"branchId", branch}, {"day", dayText(wanted)}, {"saleCount", std::int64_t(sales.size())}, {"total", total},
            {"byMethod", byMethod}, {"topProducts", top}, {"sales", sales}};
}

// Pairs a waiting request with the step assigned to the caller. The step's id has to go into the
// signed decision, so the client needs both.
Json DemoCompany::inboxOf(const Caller &caller) const
{
    Json inbox = Json::array();
    for (const Json &request : requests_) {
        if (str(request, "status") != "in_progress")
            continue;
        const auto steps = steps_.find(str(request, "id"));
        if (steps == steps_.end())
            continue;
        for (const Json &step : steps->second)
            if (str(step, "status") == "pending" && str(step, "assigned_to") == q(caller.person))
                inbox.push_back({{"request", request}, {"step", step}});
    }
    return inbox;
}

Json DemoCompany::askToApprove(const Json &a, const Caller &caller)
{
    // Granted at once: the approval key, certified by the company root as the person's.
    const Json device = a.value("name", Json());
    const QByteArray key = fromBase64Url(a.value("key", Json()));
    // 65 bytes is the length of an uncompressed P-256 point: one leading byte and two coordinates
    // of 32.
    if (!device.is_string() || device.get<std::string>().empty() || key.size() != 65)
        refuse("invalid", "An approval key and the device are needed");
    // Registered before the certificate is made, under the calling device, which is where decide
    // looks for it.
    knowApprovalKey(caller.device, caller.person, key);
    ApprovalCertificate certificate;
    certificate.company = company_->company;
    certificate.person = caller.person;
    certificate.device = qs(device.get<std::string>());
    certificate.name = qs(personName(q(caller.person)));
    certificate.roles = {QStringLiteral("approver")};
    certificate.key = key;
    certificate.issuer = QStringLiteral("root");
    certificate.issued = TestCompany::issuedAt;
    // Signed with the test company's root key, so that clients which trust that root can verify
    // the certificate.
    Json held = TestCompany::signedWith(certificate, company_->rootKey).toJson();
    // A new key for the same device replaces the old certificate instead of standing beside it.
    eraseWhere(approvers_, "device", held["device"]);
    approvers_.push_back(held);
    return Json::object();
}

// Checks in turn the device's key, the signature, the request and the step, and changes nothing
// until all have passed. What is decided is read from the signed part alone.
Json DemoCompany::decide(const Json &a, const Caller &caller)
{
    const Json signedDecision = a.value("decision", Json());
    const Json decision = signedDecision.is_object() ? signedDecision.value("decision", Json()) : Json();
    const auto key = approvalKeys_.find(q(caller.device));
    if (key == approvalKeys_.end())
        refuse("forbidden", "This device holds no approval key the Head knows");
    bool verified = false;
    try {
        // The signature covers a fixed prefix and the canonical JSON of the decision. Both sides
        // must write the same bytes, so the order of keys or spacing in the message does not
        // matter.
        verified = decision.is_object()
                   && verifyP256(key->second.second,
                                 QByteArrayLiteral("kuvra-approval-v1 decision") + canonicalJsonBytes(decision),
                                 fromBase64Url(signedDecision.value("sig", Json())));
    } catch (const std::exception &) {
        verified = false; // a decision canonical JSON cannot write
    }
    if (!verified)
        refuse("invalid", "The decision's signature does not verify");
    Json *request = findIn(requests_, "id", str(decision, "request"));
    // A request that was decided or cancelled is no longer in progress, so a decision sent twice
    // is refused the second time.
    if (!request || str(*request, "status") != "in_progress")
        refuse("forbidden", "Nothing waits for this decision");
    Json *step = findIn(steps_[str(*request, "id")], "id", str(decision, "step"));
    // Compared with the person registered for the key, so a valid signature from someone else's
    // device does not decide this step.
    if (!step || str(*step, "status") != "pending" || str(*step, "assigned_to") != key->second.first)
        refuse("invalid", "Not the waiting step");
    const std::string action = str(decision, "action");
    // Other actions map to an empty status and are refused before anything is written.
    const std::string status = action == "approved" ? "approved" : action == "rejected" ? "rejected" : "";
    if (status.empty())
        refuse("invalid", "The demo Head takes approvals and rejections");
    (*step)["status"] = status;
    (*request)["status"] = status;
    actions_[str(*request, "id")].push_back({{"id", newId("ac")}, {"request_id", (*request)["id"]}, {"action", status},
                                             {"actor_id", key->second.first}, {"created_at", nowText()}});
    // The flow has one step, so this decision ends the request and goes straight to the leave,
    // claim, attendance request or export.
    settle(*request, status);
    return Json::object();
}

} // namespace kuvra::testing
