/*
 * Decides from the till's own tables whether a person still has to accept the current person
 * document, and records an acceptance through the replica. The check looks at the person's
 * terms_people row first and at terms_till_accepted second; accepting writes to that second table,
 * so the next check passes without waiting for the Head. Reads go straight to the database, while
 * the write goes through the replica, so that it is replicated.
 */
#include "till_terms.h"

#include "terms_rows.h"

#include "sync/clock.h"
#include "sync/random_source.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"
#include "sync/uuid.h"

#include <QDateTime>

namespace kuvra {
namespace {

// A column as the replicated value it holds, keeping its stored kind.
SyncValue columnValue(const SqliteStatement &statement, int column, std::string_view type)
{
    // The kind comes from SQLite's typeof(). Any kind but integer and text, NULL included, becomes
    // an empty value, which decodeVersions reads as no versions.
    if (type == "integer")
        return statement.intAt(column);
    if (type == "text")
        return statement.textAt(column);
    return std::monostate();
}

} // namespace

TillTerms::TillTerms(Replica &replica, SqliteDatabase &database, QString branchId, AfterAccept afterAccept)
    : TillTerms(replica, database, std::move(branchId), std::move(afterAccept), Clock::system())
{
}

TillTerms::TillTerms(Replica &replica, SqliteDatabase &database, QString branchId, AfterAccept afterAccept,
                     const Clock &clock)
    : replica_(&replica),
      database_(&database),
      branchId_(std::move(branchId)),
      afterAccept_(std::move(afterAccept)),
      clock_(&clock)
{
}

bool TillTerms::needs(const QString &personId) const
{
    const QString &version = personTerms().version();

    SqliteStatement listed(database_->handle(),
                           "SELECT versions, typeof(versions) FROM terms_people WHERE id = ?1 AND is_active = 1");
    // The row is found by its id, made of branch and person, and not by its person_id column. A
    // NULL is_active fails the comparison, so such a row does not count.
    listed.bindText(1, termsPeopleRow(branchId_, personId));
    if (listed.step() && decodeVersions(columnValue(listed, 0, listed.utf8At(1))).contains(version))
        return false;

    SqliteStatement accepted(database_->handle(),
                             "SELECT 1 FROM terms_till_accepted WHERE person_id = ?1 AND version = ?2 LIMIT 1");
    // The version must match exactly: an acceptance of "draft-0" does not cover "draft-1".
    accepted.bindText(1, personId).bindText(2, version);
    return !accepted.step();
}

std::optional<QString> TillTerms::personOfCashier(const QString &cashierId) const
{
    SqliteStatement cashier(database_->handle(), "SELECT person_id FROM pos_cashiers WHERE id = ?1");
    cashier.bindText(1, cashierId);
    if (!cashier.step() || cashier.isNull(0))
        return std::nullopt;
    QString person = cashier.textAt(0);
    // An empty person id is treated like NULL, so callers get either a usable id or none.
    if (person.isEmpty())
        return std::nullopt;
    return person;
}

QCoro::Task<void> TillTerms::accept(QString personId, TermsLanguage language)
{
    // Copied before waiting: the caller may let this object go while the write runs.
    Replica &replica = *replica_;
    const AfterAccept afterAccept = afterAccept_;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_->nowMs(), Qt::UTC);
    auto [scope, write] = tillAcceptanceWrite(now, branchId_, replica.deviceId(), language, personId,
                                              uuidV7(*clock_, RandomSource::secure()), personTerms().version());

    QCoro::Task<ChangeBatch> writing = replica.write(std::move(scope), {std::move(write)});
    co_await std::move(writing);
    // The action is optional, and calling an empty std::function would throw.
    if (afterAccept)
        afterAccept();
}

} // namespace kuvra
