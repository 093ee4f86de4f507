/*
 * Tests the wrapper around one SQLite connection against real files: nested transactions, the
 * statement cache, binding and reading values, error texts, whole-database copies and the
 * memory-map size. Much of it concerns who may write and when. A connection can be frozen, held
 * until its file has been checked, or marked as damaged, and the writing calls then fail or wait
 * while reads go on. One lock per connection keeps threads apart, so the threaded tests use flags
 * and joins to prove an order instead of sleeping.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

using namespace velk;
using namespace std::string_literals;

namespace {

// Stands in for the machine's memory in the memory-map tests. An eighth of it is 536,870,912
// bytes, the value expected there.
constexpr std::int64_t fourGiB = 4LL * 1024 * 1024 * 1024;

// Gives each test a fresh file with one table t, whose four columns cover integer, text, real and
// blob. The folder is declared before the connection, so the file is closed before its folder
// goes.
class SQLiteDBTest : public testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SQLiteDB>(dir / "library.sqlite");
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, value REAL, data BLOB)");
    }

    std::vector<std::int64_t> ids() {
        return db->query("SELECT id FROM t ORDER BY id", [](const Row& row) { return row.int_(0); });
    }

    // Goes through run, which obeys a freeze or a hold. Tests that expect a refused write rely on
    // this, because exec is not stopped by a freeze.
    void insert(std::int64_t id) { db->run("INSERT INTO t (id) VALUES (?)", {id}); }

    test::TempDir dir;
    std::unique_ptr<SQLiteDB> db;
};

// Hands back the DBError so that a test can look at its kind and text. Exceptions of other types
// pass through and fail the test by themselves.
template <class F>
DBError caught(F&& body) {
    try {
        body();
    } catch (const DBError& error) {
        return error;
    }
    // ADD_FAILURE records the failure without leaving the function, so a value still has to be
    // returned. The caller's own checks then run on this placeholder.
    ADD_FAILURE() << "no DBError thrown";
    return DBError::sql("none");
}

// Asks a bare connection, opened without the wrapper, because the default depends on how the
// SQLite library was built and cannot be written down as a constant.
std::int64_t sqliteDefaultMmapSize(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA mmap_size", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const std::int64_t value = sqlite3_column_int64(stmt, 0);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return value;
}

}  // namespace

// MARK: Transactions

TEST_F(SQLiteDBTest, NestedTransactionsUseSavepointsNamedByDepth) {
    // The outermost level is a plain transaction without a savepoint, so tessmere_1 does not exist
    // yet. The first nested level creates it and the second creates tessmere_2.
    db->transaction([&] {
        // Only a savepoint of that name can be rolled back to.
        EXPECT_EQ(caught([&] { db->exec("ROLLBACK TO tessmere_1"); }).what(),
                  "SQL error: no such savepoint: tessmere_1"s);
        db->transaction([&] {
            // ROLLBACK TO undoes the work but leaves the savepoint in place, so the wrapper can
            // still end this level normally afterwards.
            db->exec("ROLLBACK TO tessmere_1");
            db->transaction([&] { db->exec("ROLLBACK TO tessmere_2"); });
        });
    });
    // The depth is back at 0: the next transaction begins rather than nesting.
    db->transaction([&] { EXPECT_THROW(db->exec("ROLLBACK TO tessmere_1"), DBError); });
}

TEST_F(SQLiteDBTest, InnerFailureCaughtByOuterBodyKeepsTheRest) {
    const int value = db->transaction([&] {
        insert(1);
        // Row 3 was finished in its own nested level, but it belongs to the level around it. When
        // that one throws, rows 2 and 3 both go, while 1 and 4 are kept.
        EXPECT_THROW(db->transaction([&] {
                         insert(2);
                         db->transaction([&] { insert(3); });
                         throw std::runtime_error("inner");
                     }),
                     std::runtime_error);
        insert(4);
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 4}));

    // A nested success is not final either: row 6 goes with row 5 once the outer body throws. The
    // exception comes out with its own type, not wrapped in a DBError.
    EXPECT_THROW(db->transaction([&] {
                     insert(5);
                     db->transaction([&] { insert(6); });
                     throw std::runtime_error("outer");
                 }),
                 std::runtime_error);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 4}));
}

TEST_F(SQLiteDBTest, FailingCommitRollsBackAndReportsTheError) {
    // The deferred constraint lets the INSERT pass and is checked at COMMIT, so the failure comes
    // after the body has succeeded.
    db->exec("CREATE TABLE child (parent INTEGER REFERENCES t(id) DEFERRABLE INITIALLY DEFERRED)");
    db->exec("PRAGMA foreign_keys = ON");
    EXPECT_EQ(caught([&] { db->transaction([&] { db->run("INSERT INTO child VALUES (99)"); }); }).what(),
              "SQL error: FOREIGN KEY constraint failed"s);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM child"), 0);
    // SQLite leaves the transaction open when a deferred constraint makes COMMIT fail. Without a
    // rollback by the wrapper, the BEGIN of this next transaction would be refused.
    db->transaction([&] { insert(1); });
    EXPECT_EQ(ids(), std::vector<std::int64_t>{1});
}

TEST_F(SQLiteDBTest, FrozenConnectionRefusesWritesButReads) {
    insert(1);
    db->freezeWrites();
    EXPECT_TRUE(db->isFrozenForWrites());

    // The refusal comes before the body runs, so a caller's side effects do not happen for a
    // transaction that cannot be committed.
    bool ran = false;
    const DBError error = caught([&] { db->transaction([&] { ran = true; }); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.kind(), DBError::Kind::readOnly);
    EXPECT_EQ(error.what(), "The library is read-only until Tessmere is opened again."s);
    EXPECT_EQ(caught([&] { insert(2); }).kind(), DBError::Kind::readOnly);
    // withPrepared is refused whatever its SQL is, even for a plain SELECT. The decision rests on
    // the method called, not on the statement.
    EXPECT_EQ(caught([&] { db->withPrepared("SELECT 1", [](PreparedStatement&) {}); }).kind(),
              DBError::Kind::readOnly);

    EXPECT_EQ(ids(), std::vector<std::int64_t>{1});
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t"), 1);
    // exec does not ask whether the connection is frozen, so row 7 lands.
    db->exec("INSERT INTO t (id) VALUES (7)");
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 7}));
}

// Writes held for the file's check: where waiting is refused each way of
// writing fails at once, reads go on, and elsewhere a write waits for the
// admission and then lands.
TEST_F(SQLiteDBTest, HeldWritesWaitOrAreRefusedWhileReadsGoOn) {
    insert(1);
    db->holdWrites();
    // Both values are atomic because the refusal callback runs on the thread that wants to write,
    // while this thread changes and reads them.
    std::atomic<bool> refuse = true;
    std::atomic<int> asked = 0;
    db->setWaitRefusal([&] {
        ++asked;
        return refuse.load();
    });
    // With the callback answering true, the three ways of writing fail at once. Their kind is
    // checking, which a caller can tell from the readOnly of a frozen connection.
    EXPECT_EQ(caught([&] { insert(2); }).kind(), DBError::Kind::checking);
    EXPECT_EQ(caught([&] { db->transaction([] {}); }).kind(), DBError::Kind::checking);
    EXPECT_EQ(caught([&] { db->withPrepared("SELECT 1", [](PreparedStatement&) {}); }).kind(),
              DBError::Kind::checking);
    EXPECT_EQ(ids(), std::vector<std::int64_t>{1});

    refuse = false;
    // Reset after the refused calls above, so that the loop below ends on the writer's own
    // question and not on an older one.
    asked = 0;
    std::thread writer([&] { db->transaction([&] { insert(3); }); });
    // The writer has asked and found it may wait: its row is not there until the admission.
    while (asked == 0) std::this_thread::yield();
    EXPECT_EQ(ids(), std::vector<std::int64_t>{1});
    EXPECT_TRUE(db->writesHeld());
    db->admitWrites();
    writer.join();
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_FALSE(db->writesHeld());
    // Damage found during the hold: the waiting write is refused once admitted.
    db->holdWrites();
    // This thread needs no signal to start with. If it comes early it waits in the hold, and if it
    // comes after the admission the damage is already marked, so it gets readOnly either way.
    std::thread late([&] { EXPECT_EQ(caught([&] { insert(4); }).kind(), DBError::Kind::readOnly); });
    // The damage has to be marked before the admission; in the other order the waiting write could
    // slip in between and land.
    db->markDamaged(DBError::sql("page 3", SQLITE_CORRUPT));
    db->admitWrites();
    late.join();
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 3}));
    // A damage handler set after the finding is told it once.
    int told = 0;
    // The handler is called while it is being set, with the finding from before. The second
    // finding, page 9, does not reach it, so the count stays at 1.
    db->setDamageHandler([&](const DBError& damage) {
        ++told;
        EXPECT_EQ(damage.message(), "page 3");
    });
    db->markDamaged(DBError::sql("page 9", SQLITE_CORRUPT));
    EXPECT_EQ(told, 1);
}

TEST_F(SQLiteDBTest, AdmissionIsToldOnceOnTheThreadThatAdmits) {
    int atOnce = 0;
    // With no hold in force the callback runs before this call returns; otherwise it is kept until
    // the admission.
    db->whenWritesAdmitted([&] { ++atOnce; });
    EXPECT_EQ(atOnce, 1);  // nothing held

    db->holdWrites();
    int told = 0;
    std::thread::id toldOn;
    db->whenWritesAdmitted([&] {
        ++told;
        toldOn = std::this_thread::get_id();
    });
    EXPECT_EQ(told, 0);
    std::thread admitting([&] { db->admitWrites(); });
    // The id is taken before the join, because a joined thread object no longer has one. The join
    // also makes the plain variables written by the callback readable here.
    const std::thread::id admitter = admitting.get_id();
    admitting.join();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(toldOn, admitter);
    // The callback is used up by its first call. A second hold and admission must not run it
    // again.
    db->holdWrites();
    db->admitWrites();
    EXPECT_EQ(told, 1);
}

TEST_F(SQLiteDBTest, OtherThreadsWaitForARunningTransaction) {
    std::atomic<bool> asking = false;
    std::atomic<bool> frozen = false;
    // Declared outside the body so that the join can come after the transaction. Joining inside
    // would never end, as the freeze waits for the transaction and the transaction would wait for
    // the thread.
    std::thread other;
    db->transaction([&] {
        other = std::thread([&] {
            asking = true;
            // Blocks until the running transaction has released the connection, so the flag on the
            // next line cannot be set before then.
            db->freezeWrites();
            frozen = true;
        });
        while (!asking) std::this_thread::yield();
        // The freeze waits for this transaction, so its writes still land.
        insert(1);
        EXPECT_FALSE(frozen);
    });
    other.join();
    // By now the freeze has gone through, so the row from inside the transaction is there and the
    // next insert is refused.
    EXPECT_TRUE(frozen);
    EXPECT_EQ(ids(), std::vector<std::int64_t>{1});
    EXPECT_EQ(caught([&] { insert(2); }).kind(), DBError::Kind::readOnly);
}

// SQLite's own per-connection mutex is off: the wrapper's lock alone keeps
// threads sharing one connection apart, statements and row reads included.
TEST_F(SQLiteDBTest, ThreadsSharingAConnectionEachSeeWholeRows) {
    constexpr int threads = 4;
    constexpr int rowsEach = 200;
    std::atomic<int> badReads = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < rowsEach; ++i) {
                // Gives each thread its own block of ids: thread 0 writes 1 to 200, thread 1
                // writes 201 to 400, up to 800. No two threads can collide on the primary key.
                const std::int64_t id = t * rowsEach + i + 1;
                const std::string name = "row " + std::to_string(id);
                // Even rounds write with a single call and odd rounds with a prepared statement
                // inside a transaction. The second way calls the wrapper while its lock is already
                // held, so the lock must let its own thread in again.
                if (i % 2 == 0) {
                    db->run("INSERT INTO t (id, name, value) VALUES (?, ?, ?)", {id, name, double(id)});
                } else {
                    db->transaction([&] {
                        db->withPrepared("INSERT INTO t (id, name, value) VALUES (?, ?, ?)",
                                         [&](PreparedStatement& statement) {
                                             statement.bindInt(1, id);
                                             statement.bindText(2, name);
                                             statement.bindDouble(3, double(id));
                                             statement.stepAndReset();
                                         });
                    });
                }
                // The range id <= ? also takes in rows of the other threads. Name and value both
                // repeat the id, so a row mixed together from two reads or half bound by another
                // thread shows up as a mismatch.
                db->forEach("SELECT id, name, value FROM t WHERE id <= ?", {id}, [&](Row& row) {
                    const std::int64_t seen = row.int_(0);
                    if (row.text(1) != "row " + std::to_string(seen) || row.double_(2) != double(seen)) ++badReads;
                });
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(badReads, 0);
    // The first count proves that no insert was lost, 4 * 200 = 800. The second proves that the
    // stored rows are whole, not just those that were read back in time.
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t"), threads * rowsEach);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t WHERE name = 'row ' || id AND value = id"), threads * rowsEach);
}

// MARK: Statements and the cache

TEST_F(SQLiteDBTest, CacheNeverHoldsMoreThan128Statements) {
    // SetUp ended with exec, which empties the cache, so the count starts at 0. The loop then runs
    // 130 different texts, two more than fit.
    const std::size_t before = db->cachedStatementCount();
    for (int i = 0; i < 130; ++i) db->scalarInt("SELECT " + std::to_string(i));
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(db->cachedStatementCount(), 128u);
    // Reusing a cached text does not grow it; exec empties it.
    db->scalarInt("SELECT 0");
    EXPECT_EQ(db->cachedStatementCount(), 128u);
    db->exec("SELECT 1");
    EXPECT_EQ(db->cachedStatementCount(), 0u);
}

TEST_F(SQLiteDBTest, NestedBorrowsOfOneTextGetTheirOwnStatements) {
    for (int id = 1; id <= 3; ++id) insert(id);
    const std::string sql = "SELECT id FROM t WHERE id >= ? ORDER BY id";
    std::vector<std::string> seen;
    db->setStatementObserver([&](std::string_view text) { seen.emplace_back(text); });
    EXPECT_TRUE(db->hasStatementObserver());

    std::vector<std::int64_t> outer;
    const std::size_t before = db->cachedStatementCount();
    // The callback runs the same SQL while the outer statement is still between two rows, so the
    // cached statement is in use and the inner query needs another one.
    db->forEach(sql, {1}, [&](const Row& row) {
        outer.push_back(row.int_(0));
        // Had the inner call reused the outer statement, the outer walk would restart or stop.
        EXPECT_EQ(db->query(sql, {2}, [](const Row& r) { return r.int_(0); }), (std::vector<std::int64_t>{2, 3}));
    });
    EXPECT_EQ(outer, (std::vector<std::int64_t>{1, 2, 3}));
    // Two statements of this text existed at the same time, but the cache keeps a single one per
    // text.
    EXPECT_EQ(db->cachedStatementCount(), before + 1);
    // The observer is told about each run, not each preparation: one outer walk and three inner
    // queries make 4.
    EXPECT_EQ(seen, std::vector<std::string>(4, sql));

    db->setStatementObserver(nullptr);
    EXPECT_FALSE(db->hasStatementObserver());
}

TEST_F(SQLiteDBTest, ScalarIntDistinguishesNothingFromZero) {
    // No row and a NULL both give nullopt, while a stored 0 comes back as 0. A caller that needs a
    // number has to decide what the missing value means.
    EXPECT_EQ(db->scalarInt("SELECT id FROM t"), std::nullopt);
    EXPECT_EQ(db->scalarInt("SELECT NULL"), std::nullopt);
    EXPECT_EQ(db->scalarInt("SELECT 0"), std::optional<std::int64_t>(0));
    EXPECT_EQ(db->scalarInt("SELECT ? + ?", {40, 2}), 42);
}

TEST_F(SQLiteDBTest, PreparedStatementsBindAndStepRepeatedly) {
    db->transaction([&] {
        db->withPrepared("INSERT INTO t (id, name, value, data) VALUES (?, ?, ?, ?)", [](PreparedStatement& s) {
            // One statement is stepped three times. stepAndReset makes it ready for new values,
            // and each round binds all four parameters again, so nothing is left over from the row
            // before.
            for (std::int64_t id = 1; id <= 3; ++id) {
                s.bindInt(1, id);
                // An empty optional binds NULL: row 2 has no name and row 3 no value. The empty
                // vector bound as data is different and stays a blob of length 0.
                s.bindText(2, id == 2 ? std::optional<std::string>() : std::optional<std::string>("n"));
                s.bindDouble(3, id == 3 ? std::optional<double>() : std::optional<double>(0.5 * id));
                s.bindBlob(4, std::vector<std::uint8_t>{});
                s.stepAndReset();
            }
        });
    });
    // Empty text is text, also from a view that points nowhere.
    db->withPrepared("SELECT typeof(?) || typeof(?)", [&](PreparedStatement& s) {
        // A default string_view holds a null pointer, and SQLite binds a null text pointer as
        // NULL. The wrapper has to turn it into empty text, which typeof shows.
        s.bindText(1, std::string_view());
        s.bindText(2, std::string_view("ab", 0));
        EXPECT_EQ(sqlite3_step(s.stmt), SQLITE_ROW);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0))), "texttext");
    });
    // The SELECT in between did not disturb these: they still describe the last insert, one row
    // with id 3.
    EXPECT_EQ(db->changes(), 1);
    EXPECT_EQ(db->lastInsertRowID(), 3);
    EXPECT_EQ(db->query("SELECT coalesce(name, '-') || ':' || coalesce(value, '-') || ':' || typeof(data) FROM t",
                        [](const Row& r) { return r.text(0); }),
              (std::vector<std::string>{"n:0.5:blob", "-:1.0:blob", "n:-:blob"}));
    // The constraint fails when the statement is stepped, so the error must come out of
    // stepAndReset and on through withPrepared.
    const DBError error = caught([&] {
        db->withPrepared("INSERT INTO t (id) VALUES (?)", [](PreparedStatement& s) {
            s.bindInt(1, 1);
            s.stepAndReset();
        });
    });
    EXPECT_EQ(error.what(), "SQL error: UNIQUE constraint failed: t.id"s);
}

// MARK: Values and column readers

TEST_F(SQLiteDBTest, EmptyBlobIsNotNull) {
    db->run("INSERT INTO t (id, data) VALUES (1, ?), (2, ?), (3, ?)",
            {SQLValue::Blob{}, nullptr, SQLValue::Blob{1, 0, 255}});
    // Row 1 and row 2 both read as no bytes with a viewed size of 0. Only the type and the null
    // flag tell an empty blob from NULL, which is why both are collected.
    struct Seen {
        std::string type;
        std::vector<std::uint8_t> bytes;
        std::size_t viewed;
        bool null;
        bool operator==(const Seen&) const = default;
    };
    const auto rows = db->query("SELECT typeof(data), data FROM t ORDER BY id", [](const Row& r) {
        return Seen{r.text(0), r.blob(1), r.withBlobBytes(1, [](std::span<const std::uint8_t> b) { return b.size(); }),
                    r.isNull(1)};
    });
    EXPECT_EQ(rows, (std::vector<Seen>{{"blob", {}, 0, false}, {"null", {}, 0, true}, {"blob", {1, 0, 255}, 3, false}}));
}

TEST_F(SQLiteDBTest, ValuesBindAsTheirKinds) {
    const std::optional<std::int64_t> none;
    const std::optional<double> half = 0.5;
    // One value for each C++ type a caller may pass. Integers of different widths become integer,
    // float and double become real, and an empty optional binds NULL just as nullptr and nullopt
    // do.
    const std::vector<SQLValue> values = {1, 2.5, "x", std::string_view("y"), SQLValue::Blob{}, nullptr,
                                          std::nullopt, none, half, 3u, 2LL, 1.5f, "a\0b"s};
    std::string sql = "SELECT ";
    // Builds typeof(?1) || ' ' || typeof(?2) and so on, so that a single text column lists the
    // kinds in binding order.
    for (std::size_t i = 1; i <= values.size(); ++i) sql += (i > 1 ? " || ' ' || typeof(?" : "typeof(?") + std::to_string(i) + ")";
    EXPECT_EQ(db->query(sql, values, 1, [](const Row& r) { return r.text(0); }),
              std::vector<std::string>{"integer real text text blob null null null real integer integer real text"});
    // Text is bound up to its first NUL, like a C string.
    EXPECT_EQ(db->scalarInt("SELECT length(?)", {"a\0b"s}), 1);

    db->run("INSERT INTO t (id, name, value) VALUES (1, 'n', NULL)");
    // NULL reads as 0 through the plain number readers, and so does the text n through int_. Only
    // optDouble tells a missing value from a zero.
    EXPECT_EQ(db->query("SELECT value, value, value, name FROM t",
                        [](const Row& r) { return std::tuple(r.optDouble(0), r.double_(1), r.int_(2), r.int_(3)); }),
              (std::vector<std::tuple<std::optional<double>, double, std::int64_t, std::int64_t>>{
                  {std::nullopt, 0.0, 0, 0}}));
}

TEST_F(SQLiteDBTest, TextThatIsNotUTF8ReadsWithReplacementCharacters) {
    struct Case {
        // Hex digits for a blob literal that is cast to TEXT. SQLite does not check the encoding
        // in that cast, so invalid bytes reach the reader unchanged.
        const char* hex;
        std::string expected;
    };
    // The replacement character is EF BF BD in UTF-8. F09F98 is the correct start of a four-byte
    // character and becomes one replacement, while E080 cannot begin a character at all, so its
    // two bytes become two.
    const std::vector<Case> cases = {
        {"41C3A942", "A\xC3\xA9"s "B"},                          // valid
        {"410042", "A\0B"s},                                     // valid, NUL kept
        {"41FF42", "A\xEF\xBF\xBD" "B"},                          // stray byte
        {"41FF0042", "A\xEF\xBF\xBD"},                            // invalid: read up to the NUL
        {"E080", "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong: one per byte
        {"F09F98", "\xEF\xBF\xBD"},                               // cut short: one for the whole
        {"EDA080", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},       // surrogate
        {"F09F988041", "\xF0\x9F\x98\x80" "A"},                   // valid 4-byte
        {"4142434445464748C0", "ABCDEFGH\xEF\xBF\xBD"},           // past the ASCII fast path
    };
    for (const auto& c : cases) {
        const auto text = db->query("SELECT CAST(X'"s + c.hex + "' AS TEXT)", [](const Row& r) { return r.text(0); });
        EXPECT_EQ(text, std::vector<std::string>{c.expected}) << c.hex;
    }
    // NULL and empty text both read as an empty string; isNull has to be asked where the
    // difference matters.
    EXPECT_EQ(db->query("SELECT NULL, ''", [](const Row& r) { return r.text(0) + r.text(1); }),
              std::vector<std::string>{""});
}

// MARK: Errors

TEST_F(SQLiteDBTest, ErrorsCarrySQLitesMessage) {
    // Errors from preparing a statement add the SQL after the message. Errors from running one,
    // and those from exec, carry SQLite's message alone, as the next checks show.
    const DBError prepare = caught([&] { db->scalarInt("SELECT * FROM nope"); });
    EXPECT_EQ(prepare.kind(), DBError::Kind::sql);
    EXPECT_EQ(prepare.what(), "SQL error: no such table: nope in: SELECT * FROM nope"s);

    insert(1);
    EXPECT_EQ(caught([&] { insert(1); }).what(), "SQL error: UNIQUE constraint failed: t.id"s);
    EXPECT_EQ(caught([&] { db->exec("CREATE TABLE t (x)"); }).what(), "SQL error: table t already exists"s);
    // The negative of INT64_MIN does not fit into 64 bits, so abs fails while the query is
    // stepping. This shows that an error in the middle of a read is thrown and does not pass for
    // the end of the rows.
    EXPECT_EQ(caught([&] { db->query("SELECT abs(?)", {INT64_MIN}, [](const Row&) { return 0; }); }).what(),
              "SQL error: integer overflow"s);

    // The parent folder is missing, so SQLite cannot create the file.
    const DBError open = caught([&] { SQLiteDB(dir / "missing" / "x.sqlite"); });
    EXPECT_EQ(open.kind(), DBError::Kind::open);
    EXPECT_EQ(open.what(), "Database open failed: unable to open database file"s);
    // A read-only open must not create the file it is asked for; the check after it makes sure
    // that nothing appeared on disk.
    EXPECT_EQ(caught([&] { SQLiteDB(dir / "absent.sqlite", true); }).kind(), DBError::Kind::open);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.sqlite"));
}

TEST_F(SQLiteDBTest, ConnectionsDistrustTheSchemaAndRefuseCorruptingSQL) {
    EXPECT_EQ(db->scalarInt("PRAGMA trusted_schema"), 0);
    db->exec("PRAGMA writable_schema = ON");
    EXPECT_EQ(caught([&] { db->exec("UPDATE sqlite_schema SET sql = 'x' WHERE name = 't'"); }).kind(),
              DBError::Kind::sql);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM t"), 0);
}

TEST_F(SQLiteDBTest, ReadOnlyConnectionCannotWrite) {
    insert(1);
    // A second connection to the same file, opened read-only. The refusal comes from SQLite while
    // the statement runs, so the text differs from that of a frozen connection.
    SQLiteDB reader(dir / "library.sqlite", true);
    EXPECT_EQ(reader.scalarInt("SELECT count(*) FROM t"), 1);
    EXPECT_EQ(caught([&] { reader.run("INSERT INTO t (id) VALUES (2)"); }).what(),
              "SQL error: attempt to write a readonly database"s);
}

// MARK: Whole-database copies

TEST_F(SQLiteDBTest, BackupIsOneFileInRollbackJournalMode) {
    db->exec("PRAGMA journal_mode = WAL");
    for (int id = 1; id <= 3; ++id) insert(id);
    // Makes sure that the source really has a log when it is copied. The copy must contain the
    // rows written there as well.
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "library.sqlite-wal"));

    const auto copyPath = dir / "copy.sqlite";
    db->backup(copyPath);
    EXPECT_TRUE(std::filesystem::exists(copyPath));
    // Checked before the copy is opened below, since reading a database in WAL mode could create
    // these side files by itself.
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.sqlite-wal"));
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.sqlite-shm"));

    SQLiteDB copy(copyPath, true);
    // SQLite stores WAL mode in the database file, so a page-by-page copy carries it along. The
    // result delete shows that the copy was switched back and can be moved as one file.
    EXPECT_EQ(copy.query("PRAGMA journal_mode", [](const Row& r) { return r.text(0); }),
              std::vector<std::string>{"delete"});
    EXPECT_EQ(copy.query("SELECT id FROM t ORDER BY id", [](const Row& r) { return r.int_(0); }),
              (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(copy.query("PRAGMA integrity_check", [](const Row& r) { return r.text(0); }),
              std::vector<std::string>{"ok"});
}

TEST_F(SQLiteDBTest, ReplaceContentsTakesTheOtherDatabase) {
    insert(1);
    {
        // The inner scope closes this database before its contents are taken over. Its table t has
        // the same columns, so the fixture's helpers work on the new contents too.
        SQLiteDB other(dir / "other.sqlite");
        other.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, value REAL, data BLOB)");
        other.exec("CREATE TABLE extra (x)");
        for (int id : {5, 6}) other.run("INSERT INTO t (id) VALUES (?)", {id});
    }
    // The insert left a statement in the cache. It was prepared against the old contents, so the
    // replacement has to drop it.
    EXPECT_GT(db->cachedStatementCount(), 0u);
    db->replaceContents(dir / "other.sqlite");
    EXPECT_EQ(db->cachedStatementCount(), 0u);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 6}));
    // The whole schema is replaced, not just the rows of t: a table that did not exist here before
    // can now be queried.
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM extra"), 0);
    insert(7);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 6, 7}));

    // A source that cannot be opened has to fail before the current contents are touched, so the
    // three rows are still there.
    EXPECT_EQ(caught([&] { db->replaceContents(dir / "absent.sqlite"); }).kind(), DBError::Kind::open);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{5, 6, 7}));
}

// MARK: Memory-map size

TEST(SQLiteDBMmap, SizeFromEnvironmentOrMachine) {
    struct Case {
        std::optional<std::string_view> variable;
        std::int64_t physical;
        std::int64_t expected;
    };
    // Without a usable number the size is an eighth of the memory, at most 1 GiB: 4 GiB gives 512
    // MiB, 256 GiB is capped, and 1001 / 8 is rounded down to 125. The variable counts if its
    // whole text is a whole number that fits into 64 bits, so spaces, a decimal point or a double
    // sign fall back. Zero and negative values are returned as they are.
    const std::vector<Case> cases = {
        {std::nullopt, fourGiB, 536'870'912},
        {std::nullopt, 64 * fourGiB, 1'073'741'824},
        {std::nullopt, 1001, 125},
        {"", fourGiB, 536'870'912},
        {"abc", fourGiB, 536'870'912},
        {" 4096", fourGiB, 536'870'912},
        {"4096 ", fourGiB, 536'870'912},
        {"1.5", fourGiB, 536'870'912},
        {"+-1", fourGiB, 536'870'912},
        {"99999999999999999999", fourGiB, 536'870'912},
        {"0", fourGiB, 0},
        {"-4096", fourGiB, -4096},
        {"+4096", fourGiB, 4096},
        {"8388608", fourGiB, 8'388'608},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SQLiteDB::chosenMmapSize(c.variable, c.physical), c.expected)
            << (c.variable ? std::string(*c.variable) : "(unset)");
    EXPECT_GT(SQLiteDB::physicalMemoryBytes(), 0);
}

TEST(SQLiteDBMmap, ConnectionsApplyTheChosenSize) {
    test::TempDir dir;
    const auto path = dir / "m.sqlite";
    // Read before the wrapper opens the file, as the value to expect where the wrapper leaves the
    // setting alone.
    const std::int64_t sqliteDefault = sqliteDefaultMmapSize(path);
    auto mmapOf = [&](const char* variable) {
        // The variable has to be set before the connection is built, because the constructor reads
        // it. It is declared first and so also outlives the connection.
        test::ScopedEnv env("TESSMERE_DB_MMAP_SIZE", variable);
        // The memory size is passed in, so the expected 512 MiB does not depend on the machine
        // that runs the test.
        SQLiteDB db(path, false, fourGiB);
        return db.scalarInt("PRAGMA mmap_size");
    };
    EXPECT_EQ(mmapOf(nullptr), 536'870'912);
    EXPECT_EQ(mmapOf("abc"), 536'870'912);
    EXPECT_EQ(mmapOf("1048576"), 1'048'576);
    // Zero or less keeps SQLite's own default.
    EXPECT_EQ(mmapOf("0"), sqliteDefault);
    EXPECT_EQ(mmapOf("-1"), sqliteDefault);
}
