#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

// SQL text against the app's small database file (Documents/yydb.sqlite3). Every operation
// opens the connection and closes it before returning; one YYDB runs one operation at a time.
class YYDB {
public:
    YYDB() = default;
    ~YYDB();
    YYDB(const YYDB&) = delete;
    YYDB& operator=(const YYDB&) = delete;

    // The database file's path, Documents/yydb.sqlite3 unless set.
    const std::string& stringDataBasePath();
    void setStringDataBasePath(std::string path) { stringDataBasePath_ = std::move(path); }

    // Opens the file (created when missing); false, with nothing left open, on failure.
    bool connectDatabase();
    // Runs the text (several statements separated by ";" run in order); whether it succeeded.
    bool executeWithSqlString(const std::string& sql);
    // The first column of the last row as an integer; 0 without a row or on failure.
    int dbQueryCountWithSql(const std::string& sql);
    // Whether a table of that name (trimmed) exists.
    bool dbExistWithTableName(const std::string& name);
    bool dbUpdateWithSql(const std::string& sql) { return executeWithSqlString(sql); }
    // Runs the statements in one exclusive transaction: a statement that cannot be prepared is
    // skipped, one that fails is reported on stdout and the rest go on; the answer is whether
    // the commit succeeded (a failed commit is rolled back). True at once for no statements.
    bool dbUpdateWithSqls(const std::vector<std::string>& sqls);
    bool dbDeleteWithSql(const std::string& sql) { return executeWithSqlString(sql); }
    bool dbCreateTableWithSql(const std::string& sql) { return executeWithSqlString(sql); }
    // The first column of the last row as a number; 0 without a row or on failure.
    float dbQuerySumWithSql(const std::string& sql);
    // The rows, each a dictionary from column name to the value as text (NULL reads as "");
    // nothing when the connection or the statement fails.
    std::optional<nlohmann::json> dbQueryWithSql(const std::string& sql);

    // The connection of the operation in progress (null between operations).
    sqlite3* database() const { return database_; }

private:
    void close();
    // Runs a query with bound text parameters and answers its last row's first column.
    template <typename T, typename Read>
    T lastRowFirstColumn(const std::string& sql, const std::vector<std::string>& parameters, Read read);

    std::string stringDataBasePath_;
    sqlite3* database_ = nullptr;
};
