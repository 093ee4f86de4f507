#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Support/Error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velk {

// The one error of every database operation.
class DBError : public Error {
public:
    enum class Kind { open, sql, readOnly, checking };

    // "Database open failed: <message>". `code` is SQLite's extended result
    // code, 0 when there is none.
    static DBError open(std::string message, int code = 0);
    // "SQL error: <message>"
    static DBError sql(std::string message, int code = 0);
    // "The library is read-only until Tessmere is opened again."
    static DBError readOnly();
    // "The library file is still being checked; try again in a moment." A
    // write refused where waiting for the check is not allowed.
    static DBError checking();

    Kind kind() const noexcept { return kind_; }
    // SQLite's text for open and sql; empty for readOnly and checking.
    const std::string& message() const noexcept { return message_; }
    // SQLite's extended result code, 0 when unknown.
    int code() const noexcept { return code_; }
    // The file is damaged or is no database at all.
    bool isDamage() const noexcept;
    // The disk (or the file's size limit) is full.
    bool isDiskFull() const noexcept;
    bool isBusy() const noexcept;
    bool isReadOnlyFile() const noexcept;

private:
    DBError(Kind kind, std::string message, const std::string& description, int code = 0);
    Kind kind_;
    std::string message_;
    int code_ = 0;
};

// A value to bind. Integers make `int`, floating-point numbers make `double`,
// strings make `text`, byte vectors make `blob`, and nullptr / std::nullopt make
// `null`; an optional makes its value or `null`.
class SQLValue {
public:
    enum class Kind { int_, double_, text, blob, null };
    using Blob = std::vector<std::uint8_t>;
    using Storage = std::variant<std::int64_t, double, std::string, Blob, std::monostate>;

    SQLValue() : value_(std::monostate{}) {}
    SQLValue(std::nullptr_t) : value_(std::monostate{}) {}
    SQLValue(std::nullopt_t) : value_(std::monostate{}) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    SQLValue(T value) : value_(static_cast<std::int64_t>(value)) {}
    // A flag is not a number; say which number it stands for.
    SQLValue(bool) = delete;
    SQLValue(double value) : value_(value) {}
    SQLValue(float value) : value_(static_cast<double>(value)) {}
    SQLValue(std::string value) : value_(std::move(value)) {}
    SQLValue(std::string_view value) : value_(std::string(value)) {}
    SQLValue(const char* value) : value_(std::string(value)) {}
    SQLValue(Blob value) : value_(std::move(value)) {}
    template <class T>
        requires std::constructible_from<SQLValue, const T&>
    SQLValue(const std::optional<T>& value) : SQLValue(value ? SQLValue(*value) : SQLValue()) {}

    static SQLValue int_(std::int64_t value) { return SQLValue(value); }
    static SQLValue double_(double value) { return SQLValue(value); }
    static SQLValue text(std::string value) { return SQLValue(std::move(value)); }
    static SQLValue blob(Blob value) { return SQLValue(std::move(value)); }
    static SQLValue null() { return SQLValue(); }

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    const Storage& storage() const noexcept { return value_; }

    bool operator==(const SQLValue&) const = default;

private:
    Storage value_;
};

// Column readers over a statement positioned on a result row. Valid only
// inside the closure it is handed to. Columns count from 0.
class Row {
public:
    explicit Row(sqlite3_stmt* stmt) noexcept : stmt(stmt) {}

    bool isNull(int column) const;
    // SQLite's conversion; NULL reads 0.
    std::int64_t int_(int column) const;
    double double_(int column) const;
    std::optional<double> optDouble(int column) const;
    // NULL reads "". Bytes that are not UTF-8 are read up to the first NUL
    // with each bad sequence replaced by U+FFFD.
    std::string text(int column) const;
    // NULL reads an empty buffer.
    std::vector<std::uint8_t> blob(int column) const;
    // The column's bytes without a copy; the view lives only during the call.
    template <class F>
    decltype(auto) withBlobBytes(int column, F&& body) const {
        return std::forward<F>(body)(blobBytes(column));
    }

    sqlite3_stmt* stmt;

private:
    std::span<const std::uint8_t> blobBytes(int column) const;
};

// A borrowed statement for binding and stepping many times. Parameters count
// from 1; bindings stay until the statement goes back to its connection.
class PreparedStatement {
public:
    PreparedStatement(sqlite3_stmt* stmt, sqlite3* db) noexcept : stmt(stmt), db(db) {}

    void bindInt(int index, std::int64_t value);
    void bindInt(int index, std::optional<std::int64_t> value);
    void bindDouble(int index, double value);
    void bindDouble(int index, std::optional<double> value);
    // Text is copied, up to its first NUL.
    void bindText(int index, std::string_view value);
    void bindText(int index, const std::string& value);
    void bindText(int index, const char* value);
    void bindText(int index, const std::optional<std::string>& value);
    // Copied; an empty buffer binds a zero-length blob, not NULL.
    void bindBlob(int index, std::span<const std::uint8_t> bytes);

    // One step, then reset; anything but a row or done throws DBError::sql.
    void stepAndReset();

    sqlite3_stmt* stmt;
    sqlite3* db;  // for error messages only
};

// The one wrapper through which the program talks to SQLite. Every operation
// holds the connection's recursive lock from start to end, row closures and
// transaction bodies included, so a closure may call back into the same
// instance but must never wait for another thread that needs it.
class SQLiteDB {
public:
    static constexpr std::size_t statementCacheLimit = 128;

    // Opens (read-write creates) the file. `physicalMemory` feeds the default
    // memory-map size; tests pass a machine size of their choosing.
    explicit SQLiteDB(const std::filesystem::path& path, bool readOnly = false,
                      std::int64_t physicalMemory = physicalMemoryBytes());
    ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    // Bytes of RAM in this machine.
    static std::int64_t physicalMemoryBytes();
    // The memory-map size a connection asks for, from the value of
    // TESSMERE_DB_MMAP_SIZE (nothing when unset) and the machine's memory.
    // A result below 1 means "leave SQLite's default".
    static std::int64_t chosenMmapSize(std::optional<std::string_view> environmentValue,
                                       std::int64_t physicalMemory);

    // One or more statements, not cached and not subject to the freeze.
    // Empties the statement cache.
    void exec(std::string_view sql);
    // The same for statements that change the file outside a transaction
    // (a vacuum): they wait for the admission and are refused while frozen,
    // as every other write is.
    void execWrite(std::string_view sql);
    // One step of a write.
    void run(std::string_view sql, const std::vector<SQLValue>& values = {});
    std::optional<std::int64_t> scalarInt(std::string_view sql, const std::vector<SQLValue>& values = {});

    // Maps every row through `map`. `reserve` is a hint for the result's size.
    template <class F>
    auto query(std::string_view sql, const std::vector<SQLValue>& values, std::optional<std::int64_t> reserve,
               F&& map) {
        using Value = std::remove_cvref_t<std::invoke_result_t<F&, Row&>>;
        std::lock_guard guard(lock_);
        Lease lease(*this, sql, values);
        std::vector<Value> out;
        if (reserve && *reserve > 0) out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*reserve, 1'000'000)));
        Row row(lease.stmt);
        while (stepRow(lease.stmt)) out.push_back(map(row));
        return out;
    }
    template <class F>
    auto query(std::string_view sql, const std::vector<SQLValue>& values, F&& map) {
        return query(sql, values, std::nullopt, std::forward<F>(map));
    }
    template <class F>
    auto query(std::string_view sql, F&& map) {
        return query(sql, {}, std::nullopt, std::forward<F>(map));
    }

    template <class F>
    void forEach(std::string_view sql, const std::vector<SQLValue>& values, F&& body) {
        std::lock_guard guard(lock_);
        Lease lease(*this, sql, values);
        Row row(lease.stmt);
        while (stepRow(lease.stmt)) body(row);
    }
    template <class F>
    void forEach(std::string_view sql, F&& body) {
        forEach(sql, {}, std::forward<F>(body));
    }

    // Hands a statement out for repeated binding and stepping (bulk writes).
    template <class F>
    decltype(auto) withPrepared(std::string_view sql, F&& body) {
        awaitWriteAdmission();
        std::lock_guard guard(lock_);
        throwIfFrozen();
        Lease lease(*this, sql, {});
        PreparedStatement statement(lease.stmt, db_);
        try {
            return std::forward<F>(body)(statement);
        } catch (const DBError& error) {
            noteFailure(error.code());
            throw;
        }
    }

    // Runs `body` in a transaction; nested calls use savepoints "tessmere_<depth>".
    // A throwing body rolls back its own level only and the error goes on.
    template <class F>
    auto transaction(F&& body) -> std::invoke_result_t<F&> {
        using Result = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction([](void* context) { (*static_cast<std::remove_reference_t<F>*>(context))(); },
                           static_cast<void*>(std::addressof(body)));
        } else {
            struct Context {
                std::remove_reference_t<F>* body;
                std::optional<Result> result;
            } context{std::addressof(body), std::nullopt};
            runTransaction([](void* raw) {
                auto* ctx = static_cast<Context*>(raw);
                ctx->result.emplace((*ctx->body)());
            }, &context);
            return std::move(*context.result);
        }
    }

    std::int64_t lastInsertRowID();
    int changes();

    // Every later write fails with DBError::readOnly; there is no way back.
    void freezeWrites();
    bool isFrozenForWrites();

    // Writes wait until admitWrites() (the file's check reports): a write
    // waits before it takes the connection's lock, so reads go on meanwhile.
    // Where `refuseWaiting` says so (the window's thread), a write does not
    // wait and fails with DBError::checking. Hold before the connection is
    // shared; there is one hold per connection.
    void holdWrites();
    void admitWrites();
    bool writesHeld();
    void setWaitRefusal(std::function<bool()> refuseWaiting);
    // Blocks until writes are admitted (at once when none are held).
    void awaitWriteAdmission();
    // Calls `then` once writes are admitted: at once on this thread when none
    // are held, else on the thread that admits them (keep it short: post).
    void whenWritesAdmitted(std::function<void()> then);

    // The first statement that finds the file damaged freezes writes, so a
    // damaged file is never written, and tells `handler` once (on the thread
    // of that statement, maybe under a connection's lock: keep it short). A
    // handler set after the damage was found is told at once.
    void setDamageHandler(std::function<void(const DBError&)> handler);
    bool isDamaged();
    // The same as a statement finding damage (another connection to the file found it).
    void markDamaged(const DBError& error);
    // Stops the statement running on this connection (from any thread); it fails with SQLITE_INTERRUPT.
    void interrupt() noexcept;

    // Told the SQL text of every statement borrowed; an empty function removes it.
    void setStatementObserver(std::function<void(std::string_view)> observer);
    bool hasStatementObserver();

    // Copies this database into a complete file at `destination` in rollback-
    // journal mode, with no -wal or -shm file left beside it.
    void backup(const std::filesystem::path& destination);
    // Replaces this database's contents with those of the database at `source`.
    void replaceContents(const std::filesystem::path& source);

    // Statements waiting in the cache (for tests).
    std::size_t cachedStatementCount();

private:
    struct SQLHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using StatementCache = std::unordered_map<std::string, sqlite3_stmt*, SQLHash, std::equal_to<>>;

    // A statement on loan, returned to the cache when the operation ends.
    class Lease {
    public:
        Lease(SQLiteDB& owner, std::string_view sql, const std::vector<SQLValue>& values);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        sqlite3_stmt* stmt = nullptr;

    private:
        SQLiteDB& owner_;
        std::string_view sql_;
        StatementCache::node_type node_;  // the cache entry it came from, reused on return
    };

    // Steps once: true on a row, false when done; throws on anything else.
    bool stepRow(sqlite3_stmt* stmt);
    void throwIfFrozen() const;
    void runTransaction(void (*body)(void*), void* context);
    void execRaw(std::string_view sql);
    void clearStatementCache();
    [[noreturn]] void throwSQLError();
    // Freezes writes at the first damage code and tells the handler.
    void noteFailure(int code);
    static void copy(sqlite3* source, sqlite3* destination, SQLiteDB& target);

    sqlite3* db_ = nullptr;
    std::recursive_mutex lock_;
    StatementCache stmtCache_;
    std::function<void(std::string_view)> observer_;
    std::atomic<bool> writesFrozen_ = false;
    std::atomic<bool> damaged_ = false;
    // The damage handler and the first damage found, apart from the
    // connection's lock: another connection's thread reports here.
    std::mutex damageLock_;
    std::function<void(const DBError&)> damageHandler_;
    std::optional<DBError> firstDamage_;
    bool damageTold_ = false;
    std::atomic<bool> held_ = false;
    std::mutex holdLock_;
    std::condition_variable admitted_;
    std::function<bool()> refuseWaiting_;
    std::vector<std::function<void()>> onAdmission_;
    std::int64_t transactionDepth_ = 0;
};

}  // namespace velk
