/*
 * Runs SQL on one connection and reports failed statements as DBError. A write first waits until
 * writes are admitted, then takes the connection's lock, then checks the freeze; a plain read
 * takes only the lock. Single statements go through a Lease, which borrows a prepared statement
 * from the cache and gives it back, while scripts and transaction commands go straight to SQLite.
 * Damage codes met on the way freeze further writes and are told to a damage handler once.
 * Admission and damage have locks of their own, so neither has to wait for a running query.
 */
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

// Texts and blobs are copied at bind time so the caller's buffer need not
// outlive the call.
const sqlite3_destructor_type transientText = SQLITE_TRANSIENT;
const sqlite3_destructor_type transientBlob = SQLITE_TRANSIENT;

// Every use of a connection and its statements holds the wrapper's own lock,
// and no handle leaves the wrapper but inside its closures: SQLite's mutex per
// connection would be taken again by every step and column read for nothing.
constexpr int openReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr int openReadWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int busyTimeoutMs = 5000;
constexpr std::int64_t maxDefaultMmapSize = 1'073'741'824;
constexpr const char* mmapSizeVariable = "TESSMERE_DB_MMAP_SIZE";

std::string messageOf(sqlite3* db) {
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    return text ? text : "unknown";
}

// Length of the well-formed UTF-8 sequence at `p` (true, length), or the
// length of its maximal ill-formed subpart (false, length >= 1).
std::pair<bool, std::size_t> utf8Sequence(const unsigned char* p, std::size_t available) {
    const unsigned char lead = p[0];
    if (lead < 0x80) return {true, 1};
    std::size_t need;
    // Only the second byte has narrower limits for some leads; they shut out overlong forms (E0,
    // F0), surrogates (ED) and code points above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {false, 1};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // Input that ends early counts the bytes seen so far: E2 82 at the end gives (false, 2).
        if (k >= available) return {false, k};
        const unsigned char byte = p[k];
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        // The offending byte is not counted, so it is read again as a possible lead: E2 82 41
        // gives (false, 2) and the 41 survives as an A.
        if (byte < lo || byte > hi) return {false, k};
    }
    return {true, need + 1};
}

bool isValidUTF8(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        // Most library text is ASCII: skip it eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A byte of 0x80 or more has its top bit set, so one test covers all eight, whatever
            // the byte order.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        auto [ok, length] = utf8Sequence(p + i, n - i);
        if (!ok) return false;
        i += length;
    }
    return true;
}

// Keeps well-formed sequences and puts one U+FFFD in place of each maximal
// ill-formed subpart.
std::string repairedUTF8(const unsigned char* p, std::size_t n) {
    std::string out;
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        auto [ok, length] = utf8Sequence(p + i, n - i);
        if (ok)
            out.append(reinterpret_cast<const char*>(p + i), length);
        else
            out.append("\xEF\xBF\xBD");
        // The length is at least 1 in both cases, so the loop moves on; ED A0 80 becomes three
        // replacements.
        i += length;
    }
    return out;
}

void bindValue(sqlite3_stmt* stmt, int index, const SQLValue& value) {
    switch (value.kind()) {
    case SQLValue::Kind::int_:
        sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value.storage()));
        break;
    case SQLValue::Kind::double_:
        sqlite3_bind_double(stmt, index, std::get<double>(value.storage()));
        break;
    case SQLValue::Kind::text:
        sqlite3_bind_text(stmt, index, std::get<std::string>(value.storage()).c_str(), -1, transientText);
        break;
    case SQLValue::Kind::blob: {
        const auto& bytes = std::get<SQLValue::Blob>(value.storage());
        // Goes through bindBlob, so an empty blob stays a zero-length blob and does not become
        // NULL.
        PreparedStatement(stmt, nullptr).bindBlob(index, bytes);
        break;
    }
    case SQLValue::Kind::null:
        sqlite3_bind_null(stmt, index);
        break;
    }
}

}  // namespace

// MARK: DBError

DBError::DBError(Kind kind, std::string message, const std::string& description, int code)
    : Error(description), kind_(kind), message_(std::move(message)), code_(code) {}

DBError DBError::open(std::string message, int code) {
    std::string description = "Database open failed: " + message;
    return DBError(Kind::open, std::move(message), description, code);
}

DBError DBError::sql(std::string message, int code) {
    std::string description = "SQL error: " + message;
    return DBError(Kind::sql, std::move(message), description, code);
}

bool DBError::isDamage() const noexcept {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff is 11, SQLITE_CORRUPT.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool DBError::isDiskFull() const noexcept { return (code_ & 0xff) == SQLITE_FULL; }

bool DBError::isBusy() const noexcept {
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DBError::isReadOnlyFile() const noexcept { return (code_ & 0xff) == SQLITE_READONLY; }

DBError DBError::readOnly() {
    return DBError(Kind::readOnly, {}, "The library is read-only until Tessmere is opened again.");
}

DBError DBError::checking() {
    return DBError(Kind::checking, {}, "The library file is still being checked; try again in a moment.");
}

// MARK: Row

bool Row::isNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }

std::int64_t Row::int_(int column) const { return sqlite3_column_int64(stmt, column); }

double Row::double_(int column) const { return sqlite3_column_double(stmt, column); }

std::optional<double> Row::optDouble(int column) const {
    if (isNull(column)) return std::nullopt;
    return sqlite3_column_double(stmt, column);
}

std::string Row::text(int column) const {
    const unsigned char* bytes = sqlite3_column_text(stmt, column);
    // Asked after the text, since that call may convert the value and the count must be of the
    // converted bytes.
    const int count = sqlite3_column_bytes(stmt, column);
    if (!bytes || count <= 0) return {};
    const auto n = static_cast<std::size_t>(count);
    if (isValidUTF8(bytes, n)) return std::string(reinterpret_cast<const char*>(bytes), n);
    return repairedUTF8(bytes, strnlen(reinterpret_cast<const char*>(bytes), n));
}

std::vector<std::uint8_t> Row::blob(int column) const {
    auto bytes = blobBytes(column);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The span points into SQLite's own memory: it holds only until the statement steps, is reset or
// is finalized, or the column is read as another type. NULL and an empty blob both give an empty
// span.
std::span<const std::uint8_t> Row::blobBytes(int column) const {
    const void* bytes = sqlite3_column_blob(stmt, column);
    const int count = sqlite3_column_bytes(stmt, column);
    if (!bytes || count <= 0) return {};
    return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(count)};
}

// MARK: PreparedStatement

void PreparedStatement::bindInt(int index, std::int64_t value) { sqlite3_bind_int64(stmt, index, value); }

void PreparedStatement::bindInt(int index, std::optional<std::int64_t> value) {
    if (value)
        sqlite3_bind_int64(stmt, index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

void PreparedStatement::bindDouble(int index, double value) { sqlite3_bind_double(stmt, index, value); }

void PreparedStatement::bindDouble(int index, std::optional<double> value) {
    if (value)
        sqlite3_bind_double(stmt, index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

void PreparedStatement::bindText(int index, std::string_view value) {
    // Up to the first NUL, as for a C string.
    const auto end = value.find('\0');
    if (end != std::string_view::npos) value = value.substr(0, end);
    // An empty view may carry no pointer, which SQLite would bind as NULL.
    const char* bytes = value.data() ? value.data() : "";
    sqlite3_bind_text64(stmt, index, bytes, value.size(), transientText, SQLITE_UTF8);
}

void PreparedStatement::bindText(int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.c_str(), -1, transientText);
}

void PreparedStatement::bindText(int index, const char* value) {
    if (value)
        sqlite3_bind_text(stmt, index, value, -1, transientText);
    else
        sqlite3_bind_null(stmt, index);
}

void PreparedStatement::bindText(int index, const std::optional<std::string>& value) {
    if (value)
        bindText(index, *value);
    else
        sqlite3_bind_null(stmt, index);
}

void PreparedStatement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A null pointer would bind NULL; an empty buffer is a zero-length blob.
    if (bytes.empty())
        sqlite3_bind_zeroblob(stmt, index, 0);
    else
        sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), transientBlob);
}

void PreparedStatement::stepAndReset() {
    const int result = sqlite3_step(stmt);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        // Message and code are read before the reset, while they still belong to this step.
        // Without a connection handle the code falls back to the step's own result.
        std::string message = messageOf(db);
        const int code = db ? sqlite3_extended_errcode(db) : result;
        sqlite3_reset(stmt);
        throw DBError::sql(std::move(message), code);
    }
    sqlite3_reset(stmt);
}

// MARK: SQLiteDB: opening and closing

SQLiteDB::SQLiteDB(const std::filesystem::path& path, bool readOnly, std::int64_t physicalMemory) {
    sqlite3* handle = nullptr;
    const int result =
        sqlite3_open_v2(path.c_str(), &handle, readOnly ? openReadOnlyFlags : openReadWriteFlags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // must be closed here, because the destructor does not run for a constructor that throws.
        std::string message = messageOf(handle);
        const int code = handle ? sqlite3_extended_errcode(handle) : result;
        sqlite3_close_v2(handle);
        throw DBError::open(std::move(message), code);
    }
    db_ = handle;
    sqlite3_extended_result_codes(db_, 1);
    // The library file may come from outside (a restored backup): no SQL may
    // corrupt the file on purpose, and no schema-defined function runs untrusted.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs);

    const char* variable = std::getenv(mmapSizeVariable);
    const std::int64_t mmapSize = chosenMmapSize(
        variable ? std::optional<std::string_view>(variable) : std::nullopt, physicalMemory);
    if (mmapSize >= 1) {
        const std::string pragma = "PRAGMA mmap_size = " + NumberText::integer(mmapSize);
        sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
    }
}

SQLiteDB::~SQLiteDB() {
    std::lock_guard guard(lock_);
    // An unfinalized statement would keep the connection alive past sqlite3_close_v2.
    clearStatementCache();
    sqlite3_close_v2(db_);
    observer_ = nullptr;
}

std::int64_t SQLiteDB::physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(pageSize);
}

std::int64_t SQLiteDB::chosenMmapSize(std::optional<std::string_view> environmentValue,
                                      std::int64_t physicalMemory) {
    // A number from the environment is taken as it is, without the cap; a text that is no number
    // falls through to the default.
    if (environmentValue && !environmentValue->empty()) {
        if (auto chosen = NumberText::parseInt(*environmentValue)) return *chosen;
    }
    // An eighth of the memory, up to 1 GiB: 4 GiB gives 512 MiB, while 16 GiB would give 2 GiB and
    // is capped.
    return std::min(physicalMemory / 8, maxDefaultMmapSize);
}

// MARK: SQLiteDB: statements

SQLiteDB::Lease::Lease(SQLiteDB& owner, std::string_view sql, const std::vector<SQLValue>& values)
    : owner_(owner), sql_(sql) {
    if (owner.observer_) owner.observer_(sql);
    // A statement is never shared: a second borrow of the same text while the
    // first is out prepares a second statement.
    if (auto found = owner.stmtCache_.find(sql); found != owner.stmtCache_.end()) {
        // Taking the node out of the map marks the statement as lent, and keeps its key for the
        // way back without a new allocation.
        node_ = owner.stmtCache_.extract(found);
        stmt = node_.mapped();
    } else {
        const int result = sqlite3_prepare_v2(owner.db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
        if (result != SQLITE_OK || !stmt) {
            std::string message = messageOf(owner.db_);
            const int code = sqlite3_extended_errcode(owner.db_);
            sqlite3_finalize(stmt);
            owner.noteFailure(code);
            throw DBError::sql(message + " in: " + std::string(sql), code);
        }
    }
    // SQLite counts parameters from 1. Those beyond the given values stay NULL, since a returned
    // statement has its bindings cleared.
    int index = 1;
    for (const auto& value : values) bindValue(stmt, index++, value);
}

SQLiteDB::Lease::~Lease() {
    // The reset comes first, as it ends the statement's run and with it any read it held open;
    // clearing then frees the bound copies and keeps them from the next borrower.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto& cache = owner_.stmtCache_;
    // The second statement for a text lent twice finds the first already back, and is dropped like
    // any return to a full cache.
    if (cache.size() >= statementCacheLimit || cache.contains(sql_)) {
        sqlite3_finalize(stmt);
        return;
    }
    try {
        if (node_) {
            node_.mapped() = stmt;
            cache.insert(std::move(node_));
        } else {
            cache.emplace(std::string(sql_), stmt);
        }
    } catch (const std::bad_alloc&) {
        // No room to keep it: the statement is prepared again next time.
        sqlite3_finalize(stmt);
    }
}

bool SQLiteDB::stepRow(sqlite3_stmt* stmt) {
    const int result = sqlite3_step(stmt);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throwSQLError();
}

void SQLiteDB::throwSQLError() {
    const int code = sqlite3_extended_errcode(db_);
    noteFailure(code);
    throw DBError::sql(messageOf(db_), code);
}

void SQLiteDB::noteFailure(int code) {
    const int primary = code & 0xff;
    // Busy, full or constraint errors say nothing about the file's health and leave writing open.
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) return;
    markDamaged(DBError::sql(messageOf(db_), code));
}

void SQLiteDB::markDamaged(const DBError& error) {
    // Without the connection's lock: the reader's connection reports here
    // while a thread may hold this one's lock and wait for the reader.
    writesFrozen_ = true;
    std::function<void(const DBError&)> handler;
    {
        std::lock_guard guard(damageLock_);
        if (damaged_.exchange(true)) return;
        firstDamage_ = error;
        if (damageHandler_) {
            handler = damageHandler_;
            damageTold_ = true;
        }
    }
    Log::storage().error(std::string("The library file is damaged; writes stop: ") + error.what());
    if (handler) handler(error);
}

void SQLiteDB::throwIfFrozen() const {
    if (writesFrozen_) throw DBError::readOnly();
}

void SQLiteDB::clearStatementCache() {
    // The caller holds the lock. Lent statements are not in the map, so an open Lease keeps its
    // own.
    for (auto& entry : stmtCache_) sqlite3_finalize(entry.second);
    stmtCache_.clear();
}

void SQLiteDB::execRaw(std::string_view sql) {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        const int code = sqlite3_extended_errcode(db_);
        sqlite3_free(error);
        noteFailure(code);
        throw DBError::sql(std::move(message), code);
    }
    sqlite3_free(error);
}

// Unlike execWrite, it neither waits for admission nor heeds the freeze.
void SQLiteDB::exec(std::string_view sql) {
    std::lock_guard guard(lock_);
    clearStatementCache();
    execRaw(sql);
}

void SQLiteDB::execWrite(std::string_view sql) {
    // Waiting before taking the lock leaves readers free to run until admitWrites comes.
    awaitWriteAdmission();
    std::lock_guard guard(lock_);
    // Checked under the lock: a write that queued behind freezeWrites must see it.
    throwIfFrozen();
    clearStatementCache();
    execRaw(sql);
}

void SQLiteDB::run(std::string_view sql, const std::vector<SQLValue>& values) {
    awaitWriteAdmission();
    std::lock_guard guard(lock_);
    throwIfFrozen();
    // Declared after the guard, so the statement goes back to the cache before the lock opens.
    Lease lease(*this, sql, values);
    stepRow(lease.stmt);
}

std::optional<std::int64_t> SQLiteDB::scalarInt(std::string_view sql, const std::vector<SQLValue>& values) {
    std::lock_guard guard(lock_);
    Lease lease(*this, sql, values);
    if (!stepRow(lease.stmt)) return std::nullopt;
    if (sqlite3_column_type(lease.stmt, 0) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(lease.stmt, 0);
}

// MARK: SQLiteDB: transactions

void SQLiteDB::runTransaction(void (*body)(void*), void* context) {
    awaitWriteAdmission();
    std::lock_guard guard(lock_);
    throwIfFrozen();
    // Depth 0 is a real transaction and deeper calls are savepoints: a call within a call runs
    // BEGIN IMMEDIATE, SAVEPOINT tessmere_1, RELEASE tessmere_1, COMMIT. The lock is held
    // throughout, so nested calls come from the thread that holds it.
    const std::int64_t depth = transactionDepth_;
    const std::string name = "tessmere_" + NumberText::integer(depth);
    // IMMEDIATE takes the write lock at the start, so a busy file shows before body has done any
    // work.
    execRaw(depth == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT " + name);
    // Raised only once the opening command worked; if that throws, there is nothing to undo and
    // the depth still fits.
    ++transactionDepth_;
    try {
        body(context);
        // Inside the try, so a failed COMMIT is rolled back as well.
        execRaw(depth == 0 ? std::string("COMMIT") : "RELEASE " + name);
    } catch (...) {
        auto undo = [this](const std::string& sql) {
            try {
                execRaw(sql);
            } catch (const DBError& error) {
                // The error that made us undo is the one worth reporting.
                Log::goingPast(Log::storage(), "Undoing a failed transaction failed too", error);
            }
        };
        if (depth == 0) {
            undo("ROLLBACK");
        } else {
            undo("ROLLBACK TO " + name);
            // ROLLBACK TO undoes the changes but leaves the savepoint on the stack.
            undo("RELEASE " + name);
        }
        --transactionDepth_;
        // A body that catches the error of a nested call can go on, with only the inner changes
        // undone.
        throw;
    }
    --transactionDepth_;
}

// MARK: SQLiteDB: connection state

std::int64_t SQLiteDB::lastInsertRowID() {
    std::lock_guard guard(lock_);
    // The latest insert on this connection by whichever thread; only inside a transaction, where
    // the lock stays held, is it surely the caller's own.
    return sqlite3_last_insert_rowid(db_);
}

int SQLiteDB::changes() {
    std::lock_guard guard(lock_);
    return sqlite3_changes(db_);
}

void SQLiteDB::freezeWrites() {
    // Taking the lock waits for a write or transaction running on another thread, so none is still
    // under way on return.
    std::lock_guard guard(lock_);
    writesFrozen_ = true;
}

bool SQLiteDB::isFrozenForWrites() {
    std::lock_guard guard(lock_);
    return writesFrozen_;
}

void SQLiteDB::setDamageHandler(std::function<void(const DBError&)> handler) {
    std::optional<DBError> found;
    {
        std::lock_guard guard(damageLock_);
        damageHandler_ = handler;
        // Damage found before a handler was there is told to the first one set; damageTold_ keeps
        // it from being told twice.
        if (handler && firstDamage_ && !damageTold_) {
            found = firstDamage_;
            damageTold_ = true;
        }
    }
    if (found) handler(*found);
}

void SQLiteDB::holdWrites() {
    std::lock_guard guard(holdLock_);
    held_ = true;
}

void SQLiteDB::admitWrites() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard guard(holdLock_);
        held_ = false;
        // Taken out under the lock and run after it, so a callback may write or call
        // whenWritesAdmitted again.
        waiting = std::exchange(onAdmission_, {});
    }
    admitted_.notify_all();
    for (auto& then : waiting) then();
}

void SQLiteDB::whenWritesAdmitted(std::function<void()> then) {
    {
        std::lock_guard guard(holdLock_);
        // Checked under the lock admitWrites uses, so a callback is either in the list it takes or
        // runs at once; none is left behind.
        if (held_) {
            onAdmission_.push_back(std::move(then));
            return;
        }
    }
    then();
}

bool SQLiteDB::writesHeld() { return held_; }

void SQLiteDB::setWaitRefusal(std::function<bool()> refuseWaiting) {
    std::lock_guard guard(holdLock_);
    refuseWaiting_ = std::move(refuseWaiting);
}

void SQLiteDB::awaitWriteAdmission() {
    // The usual case costs no lock. When writes are held, the flag is looked at again under the
    // lock, as admitWrites may have come between.
    if (!held_) return;
    std::unique_lock guard(holdLock_);
    if (!held_) return;
    // Asked with holdLock_ held, so the function must not call anything that takes it, such as
    // whenWritesAdmitted.
    if (refuseWaiting_ && refuseWaiting_()) throw DBError::checking();
    admitted_.wait(guard, [this] { return !held_; });
}

bool SQLiteDB::isDamaged() { return damaged_; }

// Takes no lock, because the thread whose query is to stop is holding it; that query then fails
// with SQLITE_INTERRUPT.
void SQLiteDB::interrupt() noexcept { sqlite3_interrupt(db_); }

void SQLiteDB::setStatementObserver(std::function<void(std::string_view)> observer) {
    // The lock is needed because each Lease calls the observer under it. Commands sent through
    // execRaw are not observed.
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

bool SQLiteDB::hasStatementObserver() {
    std::lock_guard guard(lock_);
    return static_cast<bool>(observer_);
}

std::size_t SQLiteDB::cachedStatementCount() {
    std::lock_guard guard(lock_);
    return stmtCache_.size();
}

// MARK: SQLiteDB: whole-database copies

void SQLiteDB::copy(sqlite3* source, sqlite3* destination, SQLiteDB& target) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    // SQLite records a backup's errors on the destination connection, so target has to be the
    // wrapper of destination.
    if (!backup) target.throwSQLError();
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) target.throwSQLError();
}

void SQLiteDB::backup(const std::filesystem::path& destination) {
    {
        // The inner scope closes the copy before its side files are removed below.
        SQLiteDB copyDB(destination, false);
        {
            std::lock_guard guard(lock_);
            copy(db_, copyDB.db_, copyDB);
        }
        // The copied header may name WAL mode; leaving it makes the copy usable without side
        // files.
        copyDB.exec("PRAGMA journal_mode = DELETE");
    }
    // A copy is one self-contained file.
    for (const char* suffix : {"-shm", "-wal"}) {
        std::error_code ignored;
        std::filesystem::remove(destination.native() + suffix, ignored);
    }
}

void SQLiteDB::replaceContents(const std::filesystem::path& source) {
    // Opened before the lock is taken, so a source that cannot be opened leaves this connection
    // untouched.
    SQLiteDB sourceDB(source, true);
    std::lock_guard guard(lock_);
    clearStatementCache();
    copy(sourceDB.db_, db_, *this);
}

}  // namespace velk
