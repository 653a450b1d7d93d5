/*
 * Runs a demo Head that tills and people's computers can enrol with and talk to. The constructor
 * fills a sync peer with the demo shop's rows and wires the callbacks; start() then opens the
 * ports, completes the enrolment grant, writes the QR image and prints the codes. From there on
 * events drive it: calls go through answer(), which may refuse, drop or delay them, and batches
 * from tills go through printTaken(), which prints sales and punches and passes them to the demo
 * company behind the owner's pages. The callbacks capture this object, so it must stay in place
 * while they can run.
 */
#include "demo_head.h"

#include "demo_shop.h"

#include "till/qr_image.h"

#include "pos/domain/money.h"
#include "pos/domain/pos_enums.h"
#include "pos_till/till_manifest.h"
#include "sync/clock.h"
#include "sync/enrolment_qr.h"
#include "sync/random_source.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace kuvra::testing {
namespace {

// Rows come from a till, so a column may be missing or of another kind than expected: these
// read what is there and never throw. Control characters in a text are shown as "?", so that a
// name cannot drive the terminal the Head prints to.
QString textOf(const SyncColumns &columns, const char *name)
{
    // A missing column and a value that is neither text nor an integer both give "?". An integer
    // is written in decimal.
    const auto column = columns.find(QString::fromLatin1(name));
    if (column == columns.end())
        return QStringLiteral("?");
    if (const auto *text = std::get_if<QString>(&column->second)) {
        QString shown = *text;
        for (QChar &character : shown) {
            // Control covers escape and line breaks; Format covers invisible marks such as those
            // that reverse the reading direction. Each is replaced one for one, so the text keeps
            // its length.
            if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format)
                character = u'?';
        }
        return shown;
    }
    if (const auto *number = std::get_if<std::int64_t>(&column->second))
        return QString::number(*number);
    return QStringLiteral("?");
}

// A number sent as text is not parsed: "12" gives 0, just as a missing column does.
std::int64_t numberOf(const SyncColumns &columns, const char *name)
{
    const auto column = columns.find(QString::fromLatin1(name));
    if (column == columns.end())
        return 0;
    if (const auto *number = std::get_if<std::int64_t>(&column->second))
        return *number;
    return 0;
}

// "HH.mm" in local time, or the text as it came when it is no time.
QString timeOfDay(const QString &stored)
{
    // Where local time is seven hours ahead, a stored 03:05 UTC reads "10.05". The "?" of a
    // missing column is no time and comes through unchanged.
    const QDateTime moment = QDateTime::fromString(stored, Qt::ISODateWithMs);
    return moment.isValid() ? moment.toLocalTime().toString(QStringLiteral("HH.mm")) : stored;
}

// Text longer than the width is not cut, so a long name pushes its column to the right instead of
// losing letters.
QString padded(const QString &text, int width) { return text.leftJustified(width, u' '); }

// An id that is not in the demo's lists is shown as it is, so a sale or punch by an unknown person
// still prints.
QString nameOrId(const QHash<QString, QString> &names, const QString &id) { return names.value(id, id); }

using Json = nlohmann::json;

// An absent text becomes a JSON null, so the key stays in the row.
Json orNull(const std::optional<QString> &text) { return text ? Json(text->toStdString()) : Json(); }

// The shop's catalogue as the owner's catalog page reads it: a row for each item, or for each
// variant of an item that has them, with its stock in b1 and a little in b2.
Json productRows(const PosSeedShop &shop)
{
    Json rows = Json::array();
    // An absent variant equals only another absent one, so stock held for a variant is not taken
    // for the item's own. The first match wins, and an item without a stock row has 0 units.
    const auto stockOf = [&](const QString &item, const std::optional<QString> &variant) {
        for (const PosSeedStock &stock : shop.stock)
            if (stock.itemId == item && stock.variantId == variant)
                return stock.units;
        return std::int64_t(0);
    };
    for (const PosSeedItem &item : shop.items) {
        const auto row = [&](const std::optional<QString> &variant, const QString &name, std::int64_t price,
                             const std::optional<QString> &sku, const std::optional<QString> &barcode) {
            // The second branch gets a third of the units by whole-number division: 10 units in b1
            // give 3 in b2, and 2 give 0.
            const std::int64_t units = stockOf(item.id, variant);
            rows.push_back({{"id", item.id.toStdString()}, {"variantId", orNull(variant)}, {"name", name.toStdString()},
                            {"price", price}, {"sku", orNull(sku)}, {"barcode", orNull(barcode)},
                            {"category", orNull(item.category)}, {"unit", orNull(item.unit)}, {"active", item.active},
                            {"stock", {{"b1", units}, {"b2", units / 3}}}});
        };
        // An item with variants gets no row of its own: two variants make two rows, each with its
        // own price, SKU and barcode but with the item's id, category, unit and active flag.
        if (item.variants.isEmpty())
            row(std::nullopt, item.name, item.price, item.sku, item.barcode);
        for (const PosSeedVariant &variant : item.variants)
            row(variant.id, item.name + u' ' + variant.name, variant.price, variant.sku, variant.barcode);
    }
    return rows;
}

Json cashierRows(const PosSeedShop &shop)
{
    Json rows = Json::array();
    // The person id is derived from the cashier id, so cashier "c1" belongs to person "p-c1".
    for (const PosSeedCashier &cashier : shop.cashiers)
        rows.push_back({{"id", cashier.id.toStdString()}, {"personId", ("p-" + cashier.id).toStdString()},
                        {"name", cashier.name.toStdString()}, {"role", nameOf(cashier.role).toStdString()},
                        {"branchId", cashier.branchId.toStdString()}, {"active", cashier.active}});
    return rows;
}

} // namespace

// Everything is wired here, but no port is opened before start().
DemoHead::DemoHead(DemoHeadOptions options, Print print)
    : options_(std::move(options)), print_(std::move(print)), peer_(company_, tillManifest()), head_(company_),
      companyHead_(company_),
      enrolment_(company_), person_(company_)
{
    const SyncScope branch = SyncScope::branch(QStringLiteral("b1"));
    const SyncScope kiosk = SyncScope::kiosk(QStringLiteral("b1"));
    peer_.scopes = {SyncScope::company(), branch, kiosk};
    // The time is read once, so all the seeded rows carry the same moment.
    const std::int64_t now = Clock::system().nowMs();
    for (const auto &[scope, writes] : demoHeadRows())
        peer_.write(company_.head, scope, writes, now);
    peer_.onTaken = [this](const ChangeBatch &batch) { printTaken(batch); };
    // Tills of the branch exchange with the branch Head.
    head_.presenting = &company_.branchHead;
    head_.sync = &peer_;
    head_.script = [this](const ReceivedCall &call) { return answer(call); };
    // The script is copied, so it must be set on head_ first. Both Heads then answer through the
    // same answer() with the same options.
    companyHead_.script = head_.script;
    DemoCompany &demo = person_.company();
    demo.setShop(productRows(demoShop()), cashierRows(demoShop()));
    // What changed reaches every workspace at once, as the Head's notices do; the tills' sync
    // sessions, which make no calls, hear nothing of it.
    demo.changed = [this] {
        // The zero timer waits for the event loop, so the code that reported the change returns
        // before any notice goes out.
        QTimer::singleShot(0, [this] {
            for (TestHead *head : {&head_, &companyHead_}) {
                for (std::size_t i = 0; i < head->connectionCount(); ++i) {
                    HeadConnection &connection = head->connectionAt(i);
                    // A session that has made at least one call is taken for a workspace; one
                    // still in its handshake or already ended is skipped.
                    if (connection.handshakeDone() && !connection.ended() && !connection.calls().empty())
                        connection.sendChanged(Json::array());
                }
            }
        });
    };
    demo.enrolOffer = [this](const QString &kind, const QString &where) -> QString {
        // The kind and the branch must both match, since the one till code made here is for b1.
        // Any other request ends in the exception below.
        if (kind == QLatin1String("till") && where == QLatin1String("b1"))
            return codeText();
        throw std::runtime_error("The test Head hands out the codes it printed at its start: a till's for "
                                 "Cabang Utama and the members' of Hendra, Citra and Ani");
    };
    // A code of this run only; tills that enrolled before keep working with a restarted Head, as
    // the company's keys stay the same.
    enrolment_.grant.token = RandomSource::secure().bytes(32);
}

QString DemoHead::qrImagePath() const
{
    return QDir(options_.folder).filePath(QStringLiteral("enrolment-code.png"));
}

void DemoHead::start()
{
    // The order matters: a port is known only after listening, and the grant needs both ports
    // before the code is built from it for the image and the printout.
    head_.listenOn(options_.port);
    enrolment_.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(enrolment_.listen())};
    // The session port goes into the code only when it differs from the default. Otherwise the
    // field is cleared, so no earlier value stays in it.
    if (head_.port() != EnrolmentQr::defaultSessionPort)
        enrolment_.grant.sessionPort = head_.port();
    else
        enrolment_.grant.sessionPort.reset();
    person_.listen(head_.port(), companyHead_.port());

    if (!QDir().mkpath(options_.folder))
        throw std::runtime_error("Cannot make the folder " + options_.folder.toStdString());
    // The scaling below uses Qt's fast mode, which repeats pixels without blending, so the edges
    // of the modules stay sharp.
    const QImage code = qrImage(codeText());
    // Twice the size, module for module, so that a camera reads it off a screen easily.
    if (code.isNull() || !code.scaled(code.size() * 2).save(qrImagePath(), "PNG"))
        throw std::runtime_error("Cannot write " + qrImagePath().toStdString());
    printIntroduction();
}

CallAnswer DemoHead::answer(const ReceivedCall &call)
{
    // Refusing comes before dropping, and dropping before slowing, when a call is named in several
    // options. A refused or dropped call does not reach person_, so it changes nothing in the demo
    // company.
    if (options_.refuse.contains(call.name))
        return CallAnswer::withError("forbidden", "The test Head refuses " + call.name.toStdString() + " (--refuse)");
    if (options_.drop.contains(call.name)) {
        // The call is captured by value because the reference is gone when the timer fires.
        // Waiting for the event loop lets this function return before the channel is closed.
        QTimer::singleShot(0, [this, call] { drop(call); });
        return CallAnswer::none();
    }
    // A slow call is carried out at once and only its answer waits, so its effects can be seen
    // elsewhere before the caller hears back.
    CallAnswer answer = person_.answer(call);
    if (options_.slow.contains(call.name) || options_.slow.contains(QStringLiteral("all")))
        answer.delay = std::chrono::milliseconds(options_.slowMs);
    return answer;
}

// Finds the session by searching the calls recorded on each connection of both Heads, and closes
// the first one that holds this call. If none does, nothing is closed or printed.
void DemoHead::drop(const ReceivedCall &call)
{
    for (TestHead *head : {&head_, &companyHead_}) {
        // The index is tested before it is lowered, so an unsigned counter can run down to 0
        // without wrapping: two connections are visited as 1, then 0.
        for (std::size_t i = head->connectionCount(); i-- > 0;) {
            HeadConnection &connection = head->connectionAt(i);
            if (connection.ended())
                continue;
            for (const ReceivedCall &received : connection.calls()) {
                // All three must match, so that a call of another session with the same id or name
                // is not mistaken for this one.
                if (received.id == call.id && received.name == call.name && received.frame == call.frame) {
                    print_(QStringLiteral("Dropped the session of %1 at %2 (--drop)").arg(call.device.device, call.name));
                    connection.closeChannel();
                    // One call belongs to one session, so the search ends here, and neither loop
                    // goes on over a connection that was just closed.
                    return;
                }
            }
        }
    }
}

void DemoHead::printIntroduction()
{
    // With this option a single code is printed and nothing else. A value other than owner,
    // manager or staff gives the till's code.
    if (!options_.only.isEmpty()) {
        const QString &only = options_.only;
        print_(only == QLatin1String("owner")     ? ownerCodeText()
               : only == QLatin1String("manager") ? managerCodeText()
               : only == QLatin1String("staff")   ? staffCodeText()
                                                  : codeText());
        return;
    }
    print_(QStringLiteral("Kuvra test Head: Kopi Demo (Test Company), branch b1, on 127.0.0.1:%1").arg(head_.port()));
    print_(QString());
    print_(QStringLiteral("Enrolment code for a till (paste it, or scan %1):").arg(qrImagePath()));
    print_(codeText());
    print_(QString());
    print_(QStringLiteral("Member codes for people's computers (paste one on the welcome page of \"make run\"):"));
    print_(QStringLiteral("Member code for the owner, Hendra Wijaya:"));
    print_(ownerCodeText());
    print_(QStringLiteral("Member code for a manager, Citra Lestari of Cabang Utama:"));
    print_(managerCodeText());
    print_(QStringLiteral("Member code for a staff member, Ani Rahayu of Cabang Utama:"));
    print_(staffCodeText());
    print_(QString());
    print_(QStringLiteral("Cashiers (PIN at the till):"));
    for (const PosSeedCashier &cashier : demoShop().cashiers)
        print_(QStringLiteral("  %1 %2 %3").arg(padded(cashier.name, 8), padded(nameOf(cashier.role), 9), cashier.pin));
    print_(QStringLiteral("Attendance kiosk (PIN):"));
    for (const DemoKioskPerson &person : demoKioskRoster())
        print_(QStringLiteral("  %1 %2").arg(padded(person.name, 18), person.pin));
    print_(QString());
    print_(QStringLiteral("Sales and punches show here as tills send them. Ctrl-C stops the Head."));
}

// Reports only inserted sales and inserted punches; updates, deletions and other tables pass
// without a line. The names come from the demo's own lists, because the rows carry ids.
void DemoHead::printTaken(const ChangeBatch &batch)
{
    QHash<QString, QString> cashiers;
    for (const PosSeedCashier &cashier : demoShop().cashiers)
        cashiers.insert(cashier.id, cashier.name);
    QHash<QString, QString> people;
    for (const DemoKioskPerson &person : demoKioskRoster())
        people.insert(person.personId, person.name);

    for (const Change &change : batch.changes()) {
        const SyncColumns &columns = change.cols();
        if (change.table() == QLatin1String("pos_sales") && change.op() == ChangeOp::insert) {
            // All values are passed to one arg() call as strings, which is why the numbers are
            // converted first. Qt then replaces the markers in one go, so a "%2" inside a name
            // from a till stays plain text.
            print_(QStringLiteral("Sale %1 at %2 on %3 by %4: %5 item(s), %6 paid by %7")
                       .arg(textOf(columns, "number"), timeOfDay(textOf(columns, "created_at")), batch.author(),
                            nameOrId(cashiers, textOf(columns, "cashier_id")), QString::number(numberOf(columns, "item_count")),
                            rupiah(numberOf(columns, "total")), textOf(columns, "payment_method")));
            // The lines are looked for in the whole batch, before and after the sale itself, so
            // their place in it does not matter. Lines that come in another batch are not shown
            // with this sale.
            std::vector<const Change *> lines;
            for (const Change &line : batch.changes()) {
                if (line.table() == QLatin1String("pos_sale_lines") && textOf(line.cols(), "sale_id") == change.row())
                    lines.push_back(&line);
            }
            // Sorted by position so that the printout and the report follow the receipt's order
            // rather than the batch's.
            std::sort(lines.begin(), lines.end(), [](const Change *a, const Change *b) {
                return numberOf(a->cols(), "position") < numberOf(b->cols(), "position");
            });
            Json soldLines = Json::array();
            for (const Change *line : lines) {
                const SyncColumns &sold = line->cols();
                print_(QStringLiteral("    %1 x %2 @ %3").arg(QString::number(numberOf(sold, "qty")), textOf(sold, "name"),
                                                             rupiah(numberOf(sold, "unit_price"))));
                // The report gets the name and quantity of each line; the unit price is only
                // printed.
                soldLines.push_back({{"name", textOf(sold, "name").toStdString()}, {"qty", numberOf(sold, "qty")}});
            }
            // The owner's sales report shows it from now on.
            person_.company().addSale({{"branchId", "b1"},
                                       {"number", textOf(columns, "number").toStdString()},
                                       {"at", textOf(columns, "created_at").toStdString()},
                                       {"cashierName", nameOrId(cashiers, textOf(columns, "cashier_id")).toStdString()},
                                       {"method", textOf(columns, "payment_method").toStdString()},
                                       {"total", numberOf(columns, "total")},
                                       {"lines", soldLines}});
        } else if (change.table() == QLatin1String("attendance_kiosk_punches") && change.op() == ChangeOp::insert) {
            print_(QStringLiteral("Punch %1 at %2 on %3 by %4")
                       .arg(textOf(columns, "kind"), timeOfDay(textOf(columns, "at")), batch.author(),
                            nameOrId(people, textOf(columns, "person_id"))));
            // The company gets the time as the till stored it, not the shortened "HH.mm" printed
            // above.
            person_.company().addKioskPunch(textOf(columns, "person_id"), textOf(columns, "kind"), textOf(columns, "at"));
        }
    }
}

} // namespace kuvra::testing
