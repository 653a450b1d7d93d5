#pragma once

#include "kuvra_config.h"

#include "sync/clock.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace kuvra {

class ShellLink;

// The record of the backup copy kept on this computer. The copy itself is opaque: only the
// owner's recovery sheets open it.
struct KeptBackup {
    QString name; // the Head's name of the backup, also the copy's file name
    QDateTime made;
    std::int64_t size = 0;
    QString sha256; // lower-case hexadecimal

    // Keys name, made (ISO-8601 in UTC), size, sha256.
    nlohmann::ordered_json toJson() const;
    // TypeError for a missing or mistyped key, FormatError for a time that cannot be read.
    static KeptBackup fromJson(const nlohmann::json &json);

    bool operator==(const KeptBackup &) const = default;
};

// Where this computer keeps the company's backup copy; at most one copy after a completed keep.
class BackupCopyStore {
public:
    virtual ~BackupCopyStore() = default;

    // The record, when both it and the copy it names are there.
    virtual QCoro::Task<std::optional<KeptBackup>> kept() = 0;
    // Stores the bytes as the copy and the record beside it, and removes everything else.
    virtual QCoro::Task<void> keep(KeptBackup record, QByteArray bytes) = 0;
    // Offers the copy to the person, from the control that asked.
    virtual QCoro::Task<void> share(QWidget *context) = 0;
    // Deletes the copy and its record.
    virtual QCoro::Task<void> clear() = 0;
};

// True for a name that stays inside the folder it is joined to.
bool isPlainFileName(const QString &name);

// Fetches the Head's latest backup and keeps it when it is due: the kept copy is a day old or
// there is none, the network is unmetered and the Head's latest is another backup. True when a
// new copy was kept. Fails with CallFailed, TypeError for an answer of the wrong shape, and
// FormatError "The backup arrived damaged"; the kept copy then stays as it was. An attempt made
// while another one for the same store runs waits for that one and gives its result.
QCoro::Task<bool> keepLatestBackup(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                                   KuvraConfig::Unmetered unmetered, Clock &clock = Clock::system());

} // namespace kuvra
