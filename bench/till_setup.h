#pragma once

// What the replica benchmarks share: a fresh encrypted till database holding one app table,
// notes, the manifest that replicates it in kiosk scope, and the columns of its numbered rows.
#include "sync/manifest.h"
#include "sync/sqlite_database.h"
#include "sync/sync_value.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace kuvra::bench {

// 2026-01-01T00:00:00Z, where the benchmarks' clocks stand.
inline constexpr std::int64_t startMs = 1'767'225'600'000;

const QByteArray &databaseKey();

// Opens, keys and hardens the file and creates notes (id, body, count, pinned). With
// writeAheadLog the journal is set as the till keeps it (WAL, synchronous NORMAL); without, it
// stays SQLite's default rollback journal with full syncs.
SqliteDatabase openNotesDatabase(const QString &path, bool writeAheadLog);

// notes: a record table of kiosk scope.
SyncManifest notesManifest();

// The columns of note number n.
SyncColumns noteColumns(int n);

double secondsSince(std::chrono::steady_clock::time_point start);

} // namespace kuvra::bench
