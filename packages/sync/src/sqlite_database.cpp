#include "sqlite_database.h"

#include <sqlite3.h>

#include <QStringEncoder>

#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace kuvra {
namespace {

std::string messageOf(sqlite3 *db, int code)
{
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return text ? text : sqlite3_errstr(code);
}

// SQLCipher's memory security locks every block it hands SQLite into memory and, when the block
// comes back, wipes it with random bytes and unlocks it: two system calls and a wipe per block.
// Every B-tree page split takes and returns a page-sized buffer and a scratch area of a few pages,
// thousands of them in a large write, and those calls then cost more than the split. Blocks of
// those sizes are kept here instead when they come back: wiped with zeros at once, still locked,
// and handed out again; the few kept are returned through SQLCipher when SQLite shuts down.
class BlockRecycler {
public:
    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            // SQLCipher puts its wrapper around SQLite's allocator when SQLite first starts; ours
            // goes on top of it, which SQLite only accepts while it is shut down. Memory in use
            // before that start means SQLite was started elsewhere, perhaps with a connection still
            // open, and then the allocator stays as it is.
            if (sqlite3_memory_used() != 0 || sqlite3_initialize() != SQLITE_OK || sqlite3_shutdown() != SQLITE_OK)
                return;
            sqlite3_mem_methods lower{};
            if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &lower) == SQLITE_OK) {
                instance().lower_ = lower;
                static const sqlite3_mem_methods methods{&BlockRecycler::malloc, &BlockRecycler::free,
                                                         &BlockRecycler::realloc, &BlockRecycler::size,
                                                         &BlockRecycler::roundup, &BlockRecycler::init,
                                                         &BlockRecycler::shutdown, nullptr};
                if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK)
                    sqlite3_config(SQLITE_CONFIG_MALLOC, &lower);
            }
            sqlite3_initialize();
        });
    }

private:
    static constexpr int step = 4096;
    static constexpr int classes = 16; // blocks of 4 KiB up to 64 KiB
    static constexpr std::size_t keptPerClass = 8;

    // Never destroyed: SQLite may still free blocks from exit handlers that run after static
    // objects are gone.
    static BlockRecycler &instance()
    {
        static BlockRecycler *const recycler = new BlockRecycler;
        return *recycler;
    }

    BlockRecycler()
    {
        for (std::vector<void *> &list : kept_)
            list.reserve(keptPerClass);
    }

    // The size a request is served with: a whole number of steps for the sizes kept, else none.
    static int classOf(int bytes) { return bytes > step / 2 && bytes <= classes * step ? (bytes + step - 1) / step * step : 0; }

    static void *malloc(int bytes)
    {
        BlockRecycler &self = instance();
        if (const int served = classOf(bytes)) {
            {
                const std::lock_guard lock(self.mutex_);
                std::vector<void *> &list = self.kept_[std::size_t(served / step - 1)];
                if (!list.empty()) {
                    void *block = list.back();
                    list.pop_back();
                    return block;
                }
            }
            return self.lower_.xMalloc(served);
        }
        return self.lower_.xMalloc(bytes);
    }

    static void free(void *block)
    {
        BlockRecycler &self = instance();
        const int bytes = block ? self.lower_.xSize(block) : 0;
        if (bytes >= step && bytes <= classes * step && bytes % step == 0) {
            explicit_bzero(block, std::size_t(bytes));
            const std::lock_guard lock(self.mutex_);
            std::vector<void *> &list = self.kept_[std::size_t(bytes / step - 1)];
            if (list.size() < keptPerClass) {
                list.push_back(block);
                return;
            }
        }
        self.lower_.xFree(block);
    }

    static void *realloc(void *block, int bytes) { return instance().lower_.xRealloc(block, bytes); }
    static int size(void *block) { return instance().lower_.xSize(block); }
    static int roundup(int bytes)
    {
        const int served = classOf(bytes);
        return served ? served : instance().lower_.xRoundup(bytes);
    }
    static int init(void *) { return instance().lower_.xInit(instance().lower_.pAppData); }

    static void shutdown(void *)
    {
        BlockRecycler &self = instance();
        {
            const std::lock_guard lock(self.mutex_);
            for (std::vector<void *> &list : self.kept_) {
                for (void *block : list)
                    self.lower_.xFree(block);
                list.clear();
            }
        }
        self.lower_.xShutdown(self.lower_.pAppData);
    }

    sqlite3_mem_methods lower_{};
    std::mutex mutex_;
    std::array<std::vector<void *>, classes> kept_;
};

} // namespace

DatabaseError::DatabaseError(int code, std::string message)
    : KuvraError("DatabaseError", std::move(message)), code_(code)
{
}

SqliteDatabase SqliteDatabase::open(const QString &path)
{
    BlockRecycler::install();
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int code = sqlite3_open_v2(file.constData(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        DatabaseError error(code, messageOf(db, code));
        sqlite3_close(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    return SqliteDatabase(db);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept
{
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::execute(const std::string &script)
{
    char *error = nullptr;
    const int code = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        std::string message = error ? error : messageOf(db_, code);
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db_), std::move(message));
    }
}

SqliteStatement::SqliteStatement(sqlite3 *db, std::string_view sql, bool keepLong) : db_(db)
{
    const int code = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), keepLong ? SQLITE_PREPARE_PERSISTENT : 0,
                                        &statement_, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        fail(code);
    }
    // Sized once: the buffers must never move while the statement points into them.
    texts_.resize(std::size_t(sqlite3_bind_parameter_count(statement_)));
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), texts_(std::move(other.texts_))
{
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::fail(int code) const
{
    throw DatabaseError(db_ ? sqlite3_extended_errcode(db_) : code, messageOf(db_, code));
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    if (const int code = sqlite3_bind_null(statement_, index); code != SQLITE_OK)
        fail(code);
    return *this;
}

SqliteStatement &SqliteStatement::bindInt(int index, std::int64_t value)
{
    if (const int code = sqlite3_bind_int64(statement_, index, value); code != SQLITE_OK)
        fail(code);
    return *this;
}

SqliteStatement &SqliteStatement::bindText(int index, std::string_view utf8)
{
    if (index < 1 || std::size_t(index) > texts_.size())
        throw DatabaseError(SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE));
    texts_[std::size_t(index) - 1].assign(utf8);
    return bindKept(index);
}

SqliteStatement &SqliteStatement::bindOwnedText(int index, std::string &&utf8)
{
    if (index < 1 || std::size_t(index) > texts_.size())
        throw DatabaseError(SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE));
    texts_[std::size_t(index) - 1] = std::move(utf8);
    return bindKept(index);
}

SqliteStatement &SqliteStatement::bindText(int index, const QString &text)
{
    if (index < 1 || std::size_t(index) > texts_.size())
        throw DatabaseError(SQLITE_RANGE, sqlite3_errstr(SQLITE_RANGE));
    std::string &kept = texts_[std::size_t(index) - 1];
    // Writes the UTF-8 form into the kept buffer, reusing its storage from the last run.
    QStringEncoder encoder(QStringEncoder::Utf8);
    kept.resize(std::size_t(encoder.requiredSpace(text.size())));
    const char *end = encoder.appendToBuffer(kept.data(), text);
    kept.resize(std::size_t(end - kept.data()));
    return bindKept(index);
}

SqliteStatement &SqliteStatement::bindKept(int index)
{
    const std::string &kept = texts_[std::size_t(index) - 1];
    // The buffer stays untouched until this parameter is bound again.
    const int code = sqlite3_bind_text64(statement_, index, kept.data(), kept.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(code);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The outcome of the last run has already been reported by step().
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(statement_); }

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

SqliteStatement::Stored SqliteStatement::storedAt(int column) const
{
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return Stored::integer;
    case SQLITE_FLOAT:
        return Stored::real;
    case SQLITE_TEXT:
        return Stored::text;
    case SQLITE_BLOB:
        return Stored::blob;
    default:
        return Stored::null;
    }
}

std::int64_t SqliteStatement::intAt(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view SqliteStatement::utf8At(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(text, std::size_t(size)) : std::string_view();
}

QString SqliteStatement::textAt(int column) const
{
    const std::string_view text = utf8At(column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace kuvra
