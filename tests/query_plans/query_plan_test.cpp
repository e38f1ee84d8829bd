// Every statement the desk, the dashboard, the searches, the reminders, the discipline history and
// the reports
// run, collected while the real commands run through the dispatcher, must find its rows through
// an index rather than read the whole loan or book table: a school's loan history grows by tens of
// thousands of rows a year.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/sql.h"
#include "db/connection.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// Full scans that no index can serve: a substring search of titles, authors and numbers, the
// count of every book of the library, and the export of every book.
bool scan_is_expected(const std::string& statement) {
    return statement.find("LIKE") != std::string::npos || statement == "SELECT COUNT(*) FROM Kitaplar" ||
           statement.ends_with("FROM Kitaplar ORDER BY kitap_adi, kitap_id");
}

void collect(std::string_view sql, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(sql);
}

bool is_query(const std::string& statement) {
    for (const char* start : {"SELECT", "UPDATE", "DELETE", "INSERT"})
        if (statement.starts_with(start)) return true;
    return false;
}

class QueryPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.wall_now = test::fixed_local_time(2025, 3, 7, 10, 0, 0, 0);
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(test::create_library_database(database, *platform.compatibility_key));
        test::run_sql(database, *platform.compatibility_key, R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
                (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Ak', '9-B');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'Rafta'), ('B2', '976', 'Sefiller', 'Rafta'), ('B3', '977', 'Aylak Adam', 'Rafta');
        )");
        ASSERT_TRUE(activate_database(state, platform, database));
    }
    void call(std::string_view name, std::string_view args = "{}") {
        auto answer = test::call(state, platform, name, args);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.value;
    }
    void login() {
        auto slot = state.admin_session.lock();
        ASSERT_TRUE(slot);
        start_admin_session(state, *slot);
    }
    std::set<std::string> index_names() {
        auto db = open_database_read_only(database, test::compatibility_keys(*platform.compatibility_key));
        EXPECT_TRUE(db);
        auto st = db->prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name GLOB 'sorvek_*'");
        std::set<std::string> names;
        while (st && st->step().value_or(false)) names.insert(st->text(0).value_or(""));
        return names;
    }

    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    fs::path database = platform.folders.program_data / "sorvek.db";
    AppState state;
};

TEST_F(QueryPlanTest, DeskDashboardAndSearchesUseIndexes) {
    std::vector<std::string> statements;
    sql::set_statement_observer(collect, &statements);
    call("identify_barcode", R"({"code":"101"})");
    call("identify_barcode", R"({"code":"B1"})");
    call("dashboard_state");
    call("checkout_book", R"({"studentId":1,"bookId":"B1"})");
    call("checkout_book", R"({"studentId":2,"bookId":"B3"})");
    call("active_student_loans", R"({"studentId":1})");
    call("renew_book", R"({"loanId":1,"studentId":1})");
    call("reserve_book", R"({"studentId":2,"isbn":"975"})");
    call("return_book", R"({"bookId":"B1"})");
    call("search_book_page", R"({"query":"Sef","page":1,"pageSize":10})");
    call("search_students", R"({"query":"Ada"})");
    call("dashboard_state");
    login();
    call("get_whatsapp_notifications");
    call("get_discipline_history", R"({"studentId":null})");
    call("get_discipline_history", R"({"studentId":1})");
    for (const char* kind : {"overdue", "due_today", "active_loans", "reservations", "penalized", "popular",
                             "class_stats", "discipline"})
        call("get_report", std::string(R"({"kind":")") + kind + "\"}");
    call("prepare_loan_history_pdf", R"({"startDate":"2025-03-01","endDate":"2025-03-31"})");
    const fs::path downloads = root / "downloads";
    fs::create_directories(downloads);
    platform.downloads_folder = [downloads]() -> Result<fs::path> { return downloads; };
    for (const char* kind : {"books", "students", "reservations", "discipline"})
        call("export_report", std::string(R"({"startDate":"","endDate":"","kind":")") + kind + "\"}");
    sql::set_statement_observer(nullptr, nullptr);

    auto db = open_database_read_only(database, test::compatibility_keys(*platform.compatibility_key));
    ASSERT_TRUE(db);
    std::set<std::string> seen;
    for (const std::string& statement : statements) {
        if (!is_query(statement) || !seen.insert(statement).second) continue;
        auto plan = db->prepare("EXPLAIN QUERY PLAN " + statement);
        ASSERT_TRUE(plan) << statement;
        while (plan->step().value_or(false)) {
            const std::string detail = plan->text(3).value_or("");
            const bool full_scan = (detail.starts_with("SCAN TABLE Odunc_Islemleri") ||
                                    detail.starts_with("SCAN TABLE Kitaplar")) &&
                                   detail.find(" USING ") == std::string::npos;
            EXPECT_FALSE(full_scan && !scan_is_expected(statement)) << detail << "\n  in: " << statement;
        }
    }
    EXPECT_GT(seen.size(), 20u);  // the observer saw the commands' statements
}

// The analysis counts every copy by category: that statement reads its whole table by nature; the
// monthly count reads only the issue-day index, and the class and title counts reach the loans
// through an index.
TEST_F(QueryPlanTest, TheAnalysisScansOnlyWhereItCountsAWholeTable) {
    call("checkout_book", R"({"studentId":1,"bookId":"B1"})");
    std::vector<std::string> statements;
    sql::set_statement_observer(collect, &statements);
    call("get_graphical_analysis");
    sql::set_statement_observer(nullptr, nullptr);

    auto db = open_database_read_only(database, test::compatibility_keys(*platform.compatibility_key));
    ASSERT_TRUE(db);
    std::vector<std::string> scanned;
    int series = 0;
    for (const std::string& statement : statements) {
        if (!is_query(statement)) continue;
        if (statement.find("GROUP BY") != std::string::npos) ++series;
        auto plan = db->prepare("EXPLAIN QUERY PLAN " + statement);
        ASSERT_TRUE(plan) << statement;
        while (plan->step().value_or(false)) {
            const std::string detail = plan->text(3).value_or("");
            for (const char* table : {"Odunc_Islemleri", "Kitaplar"}) {
                const std::string scan = std::string("SCAN TABLE ") + table;
                if (detail.starts_with(scan) && detail.find(" USING ") == std::string::npos) scanned.push_back(table);
            }
        }
    }
    EXPECT_EQ(series, 4);
    EXPECT_EQ(scanned, (std::vector<std::string>{"Kitaplar"}));
}

TEST_F(QueryPlanTest, AnOlderDatabaseGetsItsIndexesAtTheFirstChange) {
    const auto made = index_names();
    ASSERT_EQ(made.size(), 13u);
    std::string drop;
    for (const auto& name : made) drop += "DROP INDEX " + name + ";";
    test::run_sql(database, *platform.compatibility_key, drop);

    call("dashboard_state");  // a query writes nothing
    EXPECT_TRUE(index_names().empty());
    call("checkout_book", R"({"studentId":1,"bookId":"B1"})");
    EXPECT_EQ(index_names(), made);
    call("return_book", R"({"bookId":"B1"})");  // present: nothing to do
    EXPECT_EQ(index_names(), made);
}

}  // namespace
}  // namespace sorvek

namespace sorvek {
namespace {

// The counting statements: a scan, a removal and a finish must reach their rows through an index,
// and only the reads of the whole catalogue (the live comparison, its totals, the start's count
// and back-fill) may read every book. A school's counts keep tens of thousands of scans each.
TEST_F(QueryPlanTest, CountingUsesIndexes) {
    login();
    std::vector<std::string> statements;
    sql::set_statement_observer(collect, &statements);
    auto run = [&](std::string_view action, const Json& data) {
        auto answer = test::call(state, platform, "inventory_request",
                                 Json{{"action", std::string(action)}, {"data", data}}.dump());
        EXPECT_TRUE(answer.ok) << action << ": " << answer.value;
        return answer.value;
    };
    auto current = run("start", Json{{"name", "Sayım"}});
    const auto on = [&](Json extra) {
        extra["session"] = current["session"]["id"];
        extra["revision"] = current["session"]["revision"];
        return extra;
    };
    current = run("scan", on({{"barcode", "B1"}}));
    current = run("scan", on({{"barcode", "B1"}}));
    current = run("scan", on({{"barcode", "B2"}}));
    current = run("undo", on({{"scanId", current["lastScanId"]}}));
    current = run("scan", on({{"barcode", "B2"}}));
    current = run("remove", on({{"scanId", current["scans"][1]["scanId"]}}));
    current = run("state", Json{{"preview", true}});
    current = run("finish", on({{"confirmed", true}, {"reviewFingerprint", current["reviewFingerprint"]}}));
    call("inventory_report", Json{{"session", current["session"]["id"]}}.dump());
    sql::set_statement_observer(nullptr, nullptr);

    auto db = open_database_read_only(database, test::compatibility_keys(*platform.compatibility_key));
    ASSERT_TRUE(db);
    std::set<std::string> seen;
    for (const std::string& statement : statements) {
        if (!is_query(statement) || statement.find("SorvekInventory") == std::string::npos ||
            !seen.insert(statement).second)
            continue;
        // Statements that read the whole catalogue on purpose.
        const bool every_book = statement.find("FROM Kitaplar K JOIN") != std::string::npos &&
                                    statement.find("WHERE K.kitap_id=?1") == std::string::npos ||
                                statement.find("FROM Kitaplar K WHERE NOT EXISTS") != std::string::npos ||
                                statement.find("(SELECT COUNT(*) FROM Kitaplar)") != std::string::npos;
        auto plan = db->prepare("EXPLAIN QUERY PLAN " + statement);
        ASSERT_TRUE(plan) << statement;
        while (plan->step().value_or(false)) {
            const std::string detail = plan->text(3).value_or("");
            if (!detail.starts_with("SCAN")) continue;
            // The catalogue of the database and the list of counts (one row per count) are small.
            if (detail == "SCAN TABLE sqlite_master" || detail.starts_with("SCAN TABLE SorvekInventorySession"))
                continue;
            const bool catalogue = detail.find("Kitaplar") != std::string::npos || detail == "SCAN K" ||
                                   detail.find("SorvekInventoryIdentity") != std::string::npos || detail == "SCAN I";
            EXPECT_TRUE(every_book && catalogue) << detail << "\n  in: " << statement;
        }
    }
    EXPECT_GT(seen.size(), 12u);
}

}  // namespace
}  // namespace sorvek
