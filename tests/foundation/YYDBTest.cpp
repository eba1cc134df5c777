/*
 * Runs the SQLite wrapper on a real database file and reads the results back through the wrapper's
 * own queries. The set-up creates a clip table, the tests change it with plain SQL, and rows come
 * back as JSON objects whose values are texts. An operation opens and closes its own connection,
 * so the file is what carries state from one call to the next. Failed calls are expected to answer
 * false, zero or no value. The last test leaves clip aside and covers the sample table and the
 * page counter.
 */
#include <filesystem>

#include "FoundationTest.h"
#include "foundation/YYDB.h"
#include "foundation/YYPageInfo.h"
#include "foundation/YYTableTest.h"
#include "platform/Home.h"

namespace fs = std::filesystem;
using nlohmann::json;

class YYDBTest : public FoundationTest {
protected:
    YYDB db;
    // The base set-up runs first. CREATE TABLE fails if the file already has a clip table, so a
    // test must start without one from an earlier test. A failed ASSERT here keeps the test body
    // from running on a missing table.
    void SetUp() override {
        FoundationTest::SetUp();
        ASSERT_TRUE(db.dbCreateTableWithSql("CREATE TABLE clip (id INTEGER PRIMARY KEY, name TEXT, size INTEGER);"));
    }
    // A failed query also reads as 0, so an expected count of 0 does not by itself prove that the
    // table is there.
    int count() { return db.dbQueryCountWithSql("SELECT count(*) FROM clip"); }
};

TEST_F(YYDBTest, FileLivesInDocumentsAndEveryOperationClosesItsConnection) {
    EXPECT_EQ(fs::path(db.stringDataBasePath()), fs::path(platform::Home::documents()) / "yydb.sqlite3");
    EXPECT_TRUE(fs::exists(db.stringDataBasePath()));
    // A null handle means that no connection is open, and that must hold both before and after the
    // insert.
    EXPECT_EQ(db.database(), nullptr);
    EXPECT_TRUE(db.dbUpdateWithSql("INSERT INTO clip (name, size) VALUES ('a', 1)"));
    EXPECT_EQ(db.database(), nullptr);
}

TEST_F(YYDBTest, QueriesAnswerRowsOfTextsAndNullReadsAsEmpty) {
    ASSERT_TRUE(db.executeWithSqlString("INSERT INTO clip (name, size) VALUES ('a', 10);"
                                        "INSERT INTO clip (name, size) VALUES (NULL, 20);"
                                        "INSERT INTO clip (name, size) VALUES ('c', 30);"));
    auto rows = db.dbQueryWithSql("SELECT name, size FROM clip ORDER BY id");
    ASSERT_TRUE(rows);
    // Numbers arrive as texts, and a NULL can't be told from an empty text once it is in the
    // result.
    EXPECT_EQ(*rows, json::parse(R"([{"name":"a","size":"10"},{"name":"","size":"20"},{"name":"c","size":"30"}])"));
    // The count query answers the last row's first column.
    EXPECT_EQ(db.dbQueryCountWithSql("SELECT size FROM clip ORDER BY id"), 30);
    // The sum is 10 + 20 + 30 = 60, and 60 / 4.0 = 15.
    EXPECT_FLOAT_EQ(db.dbQuerySumWithSql("SELECT sum(size) / 4.0 FROM clip"), 15.0f);
    // A query that matches nothing gives an empty array; a query that fails gives no value at all.
    // Callers can tell the two apart.
    EXPECT_EQ(db.dbQueryWithSql("SELECT * FROM clip WHERE size > 100"), json::array());
}

TEST_F(YYDBTest, FailuresAnswerDefaults) {
    EXPECT_FALSE(db.dbQueryWithSql("SELECT * FROM missing"));
    EXPECT_EQ(db.dbQueryCountWithSql("SELECT nonsense FROM"), 0);
    EXPECT_EQ(db.dbQuerySumWithSql("SELECT size FROM clip"), 0.0f);  // no row
    EXPECT_FALSE(db.executeWithSqlString("INSERT INTO missing VALUES (1)"));

    YYDB unreachable;
    // SQLite creates a missing file but not missing folders, so opening this path fails.
    unreachable.setStringDataBasePath(platform::Home::documents() + "/no/such/folder/db.sqlite3");
    EXPECT_FALSE(unreachable.connectDatabase());
    EXPECT_EQ(unreachable.database(), nullptr);
    EXPECT_FALSE(unreachable.dbQueryWithSql("SELECT 1"));
    // The statement itself is valid, so the false can come only from the connection that did not
    // open.
    EXPECT_FALSE(unreachable.dbUpdateWithSqls({"SELECT 1"}));
    EXPECT_FALSE(unreachable.dbExistWithTableName("clip"));
}

TEST_F(YYDBTest, TableExistsByItsTrimmedNameAndTheNameIsNeverPartOfTheSql) {
    EXPECT_TRUE(db.dbExistWithTableName("clip"));
    EXPECT_TRUE(db.dbExistWithTableName("  clip \n"));
    EXPECT_FALSE(db.dbExistWithTableName("clips"));
    // Pasted between quotes, this name would make a condition that is true for any row. Treated as
    // a plain value it is just a name that no table has.
    EXPECT_FALSE(db.dbExistWithTableName("x' or '1'='1"));
    EXPECT_FALSE(db.dbExistWithTableName("clip'; DROP TABLE clip; --"));
    // The table is still there, so the DROP inside the name before was not run.
    EXPECT_TRUE(db.dbExistWithTableName("clip"));
}

// A failing statement does not stop the batch: the good ones are committed.
TEST_F(YYDBTest, BatchCommitsTheGoodStatementsAroundABadOne) {
    // This row takes id 1, so that the second statement of the batch has something to collide
    // with.
    ASSERT_TRUE(db.dbUpdateWithSql("INSERT INTO clip (id, name) VALUES (1, 'first')"));
    // The wrapper prints its errors to standard output. The capture starts just before the batch
    // and ends just after it, so that the message can be searched.
    testing::internal::CaptureStdout();
    bool ok = db.dbUpdateWithSqls({
        "INSERT INTO clip (id, name) VALUES (2, 'good')",
        "INSERT INTO clip (id, name) VALUES (1, 'duplicate id')",  // fails when stepped
        "INSERT INTO nowhere VALUES (1)",                          // cannot be prepared: skipped
        "UPDATE clip SET size = 5 WHERE id = 2",
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find("db error: UNIQUE constraint failed"), std::string::npos) << out;
    // The row from before the batch and the one good insert make two.
    EXPECT_EQ(count(), 2);
    // The update stands after both bad statements, so a size of 5 shows that the batch went on to
    // its end.
    EXPECT_EQ(db.dbQueryCountWithSql("SELECT size FROM clip WHERE id = 2"), 5);
    EXPECT_TRUE(db.dbUpdateWithSqls({}));
}

// A batch whose commit fails answers false, and the file is left usable.
TEST_F(YYDBTest, BatchWhoseCommitFailsAnswersFalse) {
    // RAISE(ROLLBACK) ends the running transaction from inside the insert. The commit at the end
    // of the batch then finds no transaction to commit and fails, which is how this test gets a
    // failing commit without harming the file.
    ASSERT_TRUE(db.dbCreateTableWithSql(
        "CREATE TRIGGER veto BEFORE INSERT ON clip WHEN NEW.name = 'veto' BEGIN SELECT RAISE(ROLLBACK, 'vetoed'); END;"));
    testing::internal::CaptureStdout();
    bool ok = db.dbUpdateWithSqls({"INSERT INTO clip (name) VALUES ('kept?')", "INSERT INTO clip (name) VALUES ('veto')"});
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(count(), 0);  // the whole transaction was rolled back
    // This would fail if the batch before had left a transaction or a lock behind.
    EXPECT_TRUE(db.dbUpdateWithSqls({"INSERT INTO clip (name) VALUES ('after')"}));
    EXPECT_EQ(count(), 1);
}

// The helper adds the outer quotes and doubles the inner ones: two apostrophes become four, and
// the outer pair makes six. An absent text becomes an empty literal and not NULL.
TEST_F(YYDBTest, TextLiteralsDoubleTheirApostrophes) {
    struct Case {
        std::optional<std::string_view> text;
        const char* literal;
    } cases[] = {{"O'Brien", "'O''Brien'"}, {"", "''"}, {std::nullopt, "''"}, {"''", "''''''"}, {"plain", "'plain'"}};
    for (const auto& c : cases) EXPECT_EQ(YYTableBase::formatWithString(c.text), c.literal);
    EXPECT_EQ(YYTableBase::formatWithInt(-42), "-42");
    // A quoted literal goes into the table unchanged.
    ASSERT_TRUE(db.dbUpdateWithSql("INSERT INTO clip (name) VALUES (" + YYTableBase::formatWithString("O'Brien") + ")"));
    // SQLite turns the doubled apostrophe back into one when it reads the literal.
    EXPECT_EQ((*db.dbQueryWithSql("SELECT name FROM clip"))[0]["name"], "O'Brien");
}

TEST_F(YYDBTest, SampleTableAndPaging) {
    YYTableTest table;
    // The checks below rely on the table and the three rows that this call leaves behind.
    table.test();
    auto rows = table.queryAll();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[2]["name"], YYTableTest::kSampleName);
    EXPECT_EQ((*rows)[2]["id"], "3");
    EXPECT_TRUE(table.dropTable());
    EXPECT_FALSE(table.dbUtil()->dbExistWithTableName("test"));

    YYPageInfo page;
    EXPECT_EQ(page.pageNo(), 1);
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(page.isLastPage());
    // With three pages in total, page 1 is no longer the last one, and it becomes so again when
    // the page number reaches 3.
    page.setTotalPages(3);
    EXPECT_FALSE(page.isLastPage());
    page.setPageNo(3);
    EXPECT_TRUE(page.isLastPage());
}
