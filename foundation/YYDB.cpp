/*
 * Runs SQL against one SQLite file, opening a connection for each operation and closing it again
 * at the end. Queries go through Statement, which owns a prepared statement and retries while the
 * file is busy; executeWithSqlString hands its text straight to sqlite3_exec. The open connection
 * sits in database_, which the operations share, so they must not overlap on one object.
 * Statements live in inner blocks so that they are finalized before the connection closes.
 */
#include "foundation/YYDB.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "foundation/NSStringYYAdditions.h"
#include "platform/Home.h"
#include "platform/Unicode.h"

namespace {
constexpr const char* kFileName = "yydb.sqlite3";
// We hold the exclusive lock while stepping, so "busy" can only be brief; the bound keeps a
// misbehaving file from spinning forever.
constexpr int kBusyRetries = 10000;

// A prepared statement that is always finalized.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        // Only the first statement of the text is compiled, as no tail pointer is passed. Empty
        // text prepares without error but yields no statement, so the object tests false then too.
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    bool bindTexts(const std::vector<std::string>& values) {
        // SQLite counts parameters from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite copy each
        // text, so the values need not outlive this call.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (sqlite3_bind_text(stmt_, static_cast<int>(i + 1), values[i].c_str(), static_cast<int>(values[i].size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK)
                return false;
        return true;
    }
    int step() {
        int rc = sqlite3_step(stmt_);
        // Any result other than SQLITE_BUSY ends the loop at once; after the last retry the caller
        // receives SQLITE_BUSY and treats it as a failure.
        for (int i = 0; rc == SQLITE_BUSY && i < kBusyRetries; ++i) rc = sqlite3_step(stmt_);
        return rc;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A column's value as text; NULL reads as "" and bytes that are not UTF-8 as replacement characters.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text) return {};
    // The length is asked for after sqlite3_column_text, which may convert the value, so it counts
    // the bytes of the UTF-8 form. Using it also keeps zero bytes inside the text.
    std::string_view raw(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    if (platform::Unicode::isValidUtf8(raw)) return std::string(raw);
    return platform::Unicode::fromUtf16(platform::Unicode::toUtf16(raw));
}
}  // namespace

YYDB::~YYDB() { close(); }

const std::string& YYDB::stringDataBasePath() {
    // The default is worked out on first use, and setting an empty path brings it back.
    if (stringDataBasePath_.empty())
        stringDataBasePath_ = (std::filesystem::path(platform::Home::documents()) / kFileName).string();
    return stringDataBasePath_;
}

bool YYDB::connectDatabase() {
    // Drops a connection that is still open, which would otherwise leak when database_ is
    // overwritten.
    close();
    if (sqlite3_open(stringDataBasePath().c_str(), &database_) != SQLITE_OK) {
        // sqlite3_open usually hands out a handle even when it fails, and that handle has to be
        // closed as well.
        close();
        return false;
    }
    return true;
}

void YYDB::close() {
    if (database_) sqlite3_close(database_);
    database_ = nullptr;
}

bool YYDB::executeWithSqlString(const std::string& sql) {
    if (!connectDatabase()) return false;
    // Execution stops at the first failing statement; earlier ones keep their effect unless the
    // text opened a transaction itself.
    bool ok = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    close();
    return ok;
}

// Each row overwrites the value, so the last one wins: rows 3, 5, 8 give 8. The inner block ends
// before close() because sqlite3_close refuses a connection with unfinalized statements.
template <typename T, typename Read>
T YYDB::lastRowFirstColumn(const std::string& sql, const std::vector<std::string>& parameters, Read read) {
    T value{};
    if (!connectDatabase()) return value;
    {
        Statement stmt(database_, sql);
        if (stmt && stmt.bindTexts(parameters))
            while (stmt.step() == SQLITE_ROW) value = read(stmt.get());
    }
    close();
    return value;
}

int YYDB::dbQueryCountWithSql(const std::string& sql) {
    return lastRowFirstColumn<int>(sql, {}, [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); });
}

float YYDB::dbQuerySumWithSql(const std::string& sql) {
    return lastRowFirstColumn<float>(sql, {}, [](sqlite3_stmt* s) { return static_cast<float>(sqlite3_column_double(s, 0)); });
}

bool YYDB::dbExistWithTableName(const std::string& name) {
    // The name is bound, never pasted into the text, so no name can change the query.
    int count = lastRowFirstColumn<int>("select count(type) from sqlite_master where type='table' and name = ?",
                                        {NSStringYYAdditions::trim(name)},
                                        [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); });
    return count != 0;
}

std::optional<nlohmann::json> YYDB::dbQueryWithSql(const std::string& sql) {
    if (!connectDatabase()) return std::nullopt;
    std::optional<nlohmann::json> rows;
    {
        Statement stmt(database_, sql);
        if (stmt) {
            // Set once the statement is prepared, so a query without rows gives an empty array and
            // not nullopt.
            rows = nlohmann::json::array();
            int columns = sqlite3_column_count(stmt.get());
            std::vector<std::string> names;
            for (int c = 0; c < columns; ++c) {
                const char* n = sqlite3_column_name(stmt.get(), c);
                names.emplace_back(n ? n : "");
            }
            while (stmt.step() == SQLITE_ROW) {
                nlohmann::json row = nlohmann::json::object();
                // Columns are keyed by name, so of two columns with the same name the later one
                // remains; an alias in the SQL keeps both.
                for (int c = 0; c < columns; ++c) row[names[static_cast<std::size_t>(c)]] = columnText(stmt.get(), c);
                rows->push_back(std::move(row));
            }
        }
    }
    close();
    return rows;
}

bool YYDB::dbUpdateWithSqls(const std::vector<std::string>& sqls) {
    if (sqls.empty()) return true;
    if (!connectDatabase()) return false;
    bool committed = false;
    {
        Statement begin(database_, "BEGIN EXCLUSIVE TRANSACTION");
        // The lock is taken before any statement runs. If that fails, nothing has been changed and
        // the answer stays false.
        if (begin && begin.step() == SQLITE_DONE) {
            for (const auto& sql : sqls) {
                Statement stmt(database_, sql);
                if (!stmt) continue;  // a statement that cannot be prepared is skipped
                if (stmt.step() != SQLITE_DONE) std::printf("db error: %s\n", sqlite3_errmsg(database_));
            }
            {
                // Its own block finalizes the commit statement before a rollback is tried.
                Statement commit(database_, "COMMIT TRANSACTION");
                committed = commit && commit.step() == SQLITE_DONE;
            }
            // A transaction that could not be committed is not left open on the file.
            if (!committed) sqlite3_exec(database_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
        }
    }
    close();
    return committed;
}
