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

// A backup copy being written, chunk by chunk, beside the kept one. Until it is finished the
// kept copy and its record stay as they were; a writer dropped or discarded before it finished
// leaves nothing of what it wrote.
class BackupCopyWriter {
public:
    virtual ~BackupCopyWriter() = default;

    // Adds the chunk to what is written so far. StateError when it cannot be written.
    virtual QCoro::Task<void> append(QByteArray chunk) = 0;
    // Makes what was written the copy and the record its index, and removes everything else.
    virtual QCoro::Task<void> finish(KeptBackup record) = 0;
    // Removes what was written; nothing when it was finished.
    virtual void discard() = 0;
};

// Where this computer keeps the company's backup copy; at most one copy after a completed keep.
class BackupCopyStore {
public:
    virtual ~BackupCopyStore() = default;

    // The record, when both it and the copy it names are there.
    virtual QCoro::Task<std::optional<KeptBackup>> kept() = 0;
    // Starts writing a copy of this name. FormatError "The backup arrived damaged" for a name the
    // store cannot keep a copy under.
    virtual QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString name) = 0;
    // Offers the copy to the person, from the control that asked.
    virtual QCoro::Task<void> share(QWidget *context) = 0;
    // Deletes the copy and its record.
    virtual QCoro::Task<void> clear() = 0;

    // Stores the bytes as the copy and the record beside it, and removes everything else.
    QCoro::Task<void> keep(KeptBackup record, QByteArray bytes);
};

// The largest backup this computer keeps a copy of: far above a company's real backup, and a
// bound on what a Head can make it download and write. A larger size is refused before anything
// is read.
inline constexpr std::int64_t maxBackupBytes = std::int64_t(16) * 1024 * 1024 * 1024;

// True for a name that stays inside the folder it is joined to.
bool isPlainFileName(const QString &name);

// Fetches the Head's latest backup and keeps it when it is due: the kept copy is a day old or
// there is none, no download into this store failed in the last day, the network is unmetered
// and the Head's latest is another backup. The chunks go to the store's writer as they arrive
// and are hashed on the way, so memory holds about one chunk whatever size the Head announces.
// True when a new copy was kept. Fails with CallFailed, TypeError for an answer of the wrong
// shape, FormatError "The backup arrived damaged", and FormatError for a size above
// maxBackupBytes (before any chunk is asked for); the kept copy then stays as it was and what
// was written of the new one is removed. An attempt made while another one for the same store
// runs waits for that one and gives its result.
QCoro::Task<bool> keepLatestBackup(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                                   KuvraConfig::Unmetered unmetered, Clock &clock = Clock::system());

} // namespace kuvra
