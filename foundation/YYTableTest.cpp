/*
 * Runs fixed SQL on one sample table through the inherited database helper; the table has to exist
 * before rows go in or are read.
 */
#include "foundation/YYTableTest.h"

bool YYTableTest::dropTable() { return dbUtil()->dbUpdateWithSql("DROP TABLE test "); }

bool YYTableTest::createTable() {
    return dbUtil()->dbCreateTableWithSql("CREATE TABLE IF NOT EXISTS  test (id INTEGER PRIMARY KEY, name TEXT,sex TEXT);");
}

bool YYTableTest::insertSomething() {
    return dbUtil()->dbUpdateWithSql("INSERT INTO test (name,sex) VALUES(" + formatWithString(kSampleName) + "," +
                                     formatWithString(kSampleSex) + ");");
}

std::optional<nlohmann::json> YYTableTest::queryAll() { return dbUtil()->dbQueryWithSql("SELECT * FROM  test "); }

void YYTableTest::test() {
    // IF NOT EXISTS keeps a table that is already there with its rows.
    createTable();
    queryAll();
    for (int i = 0; i < 3; ++i) insertSomething();
    queryAll();
}
