#pragma once

#include "terms/terms_document.h"

#include "sync/change.h"
#include "sync/sync_scope.h"
#include "sync/sync_value.h"

#include <QDateTime>
#include <QString>

#include <set>
#include <utility>

namespace kuvra {

// The person-document versions a terms_people row lists as accepted: the texts of a JSON list
// held in a text column. Other elements are skipped; anything that is not text holding a JSON
// list (null, a number, bad JSON, an object) lists nothing.
std::set<QString> decodeVersions(const SyncValue &versions);

// The id of a person's terms_people row in a branch: branch id, ":", person id.
QString termsPeopleRow(const QString &branchId, const QString &personId);

// The insert of one acceptance at a till into terms_till_accepted, in the branch's kiosk scope.
// Its id is the till's device id, ":" and the given UUID, so that the till writes only its own
// rows; "at" is the time in UTC with milliseconds.
std::pair<SyncScope, LocalWrite> tillAcceptanceWrite(const QDateTime &time, const QString &branchId,
                                                     const QString &deviceId, TermsLanguage language,
                                                     const QString &personId, const QString &uuid,
                                                     const QString &version);

} // namespace kuvra
