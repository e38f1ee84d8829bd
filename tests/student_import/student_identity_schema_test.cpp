// The student-identity upgrade: the statement rewrite as tables, and the rebuild through both of
// its callers (save_student and apply_student_import) on older schemas in encrypted databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/student_identity_schema.h"
#include "support/admin_fixture.h"
#include "support/student_rows.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using test::query_integer;
using test::query_text;

// The stored CREATE TABLE text comes back under a temporary table name, without any uniqueness
// that covers okul_no alone or okul_no together with okul_birimi. A statement that cannot be
// rewritten gives an empty optional.
TEST(StudentIdentityRewrite, Statements) {
    // The whole head up to the opening bracket is replaced, so IF NOT EXISTS and the quoting of
    // the old name leave no trace in the result.
    const std::string prefix = "CREATE TABLE sorvek_student_identity_upgrade (";
    struct Case {
        std::string stored;
        std::optional<std::string> rewritten;  // after the prefix; nothing for a failure
    };
    // The cut leaves the blanks around it: taking UNIQUE out of "TEXT UNIQUE NOT NULL" leaves two
    // spaces. A constraint name and an ON CONFLICT clause go with it, and a removed table
    // constraint takes its preceding comma along. UNIQUE over okul_birimi alone, or over okul_no
    // with ad, is a different rule and stays. Brackets, commas and keywords inside strings and
    // comments must not count. A schema-qualified name, ON without CONFLICT and a statement cut
    // short are failures.
    const std::vector<Case> cases = {
        {"CREATE TABLE Ogrenciler (id INTEGER, okul_no TEXT NOT NULL UNIQUE, ad TEXT)",
         "id INTEGER, okul_no TEXT NOT NULL , ad TEXT)"},
        {"CREATE TABLE Ogrenciler (okul_no TEXT UNIQUE NOT NULL)", "okul_no TEXT  NOT NULL)"},
        {"CREATE TABLE Ogrenciler (okul_no TEXT CONSTRAINT tekil UNIQUE ON CONFLICT REPLACE)", "okul_no TEXT )"},
        {"create table if not exists [Ogrenciler](\"OKUL_NO\" TEXT unique, a)", "\"OKUL_NO\" TEXT , a)"},
        {"CREATE TABLE `Ogrenciler` (a TEXT, CONSTRAINT u UNIQUE (\"okul_birimi\", [okul_no]) ON CONFLICT ABORT)",
         "a TEXT)"},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (okul_no COLLATE NOCASE DESC))", "a TEXT)"},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (okul_birimi))", "a TEXT, UNIQUE (okul_birimi))"},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (okul_no, ad))", "a TEXT, UNIQUE (okul_no, ad))"},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (okul_no, okul_birimi, ad))",
         "a TEXT, UNIQUE (okul_no, okul_birimi, ad))"},
        {"CREATE TABLE Ogrenciler (a TEXT DEFAULT 'x,y', -- not, here (\n b TEXT /* c, ( */, okul_no TEXT UNIQUE)",
         "a TEXT DEFAULT 'x,y', -- not, here (\n b TEXT /* c, ( */, okul_no TEXT )"},
        {"CREATE TABLE Ogrenciler (okul_no TEXT CHECK (okul_no <> 'UNIQUE'), b)",
         "okul_no TEXT CHECK (okul_no <> 'UNIQUE'), b)"},
        {"CREATE TABLE Ogrenciler (okul_no TEXT UNIQUE) WITHOUT ROWID", "okul_no TEXT ) WITHOUT ROWID"},
        {"CREATE TABLE main.Ogrenciler (okul_no TEXT UNIQUE)", std::nullopt},
        {"CREATE TABLE Ogrenciler (okul_no TEXT UNIQUE ON DELETE)", std::nullopt},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (", std::nullopt},
        {"CREATE TABLE Ogrenciler (a TEXT, UNIQUE (okul_no", std::nullopt},
        {"CREATE TABLE Ogrenciler (a TEXT", std::nullopt},
    };
    for (const auto& c : cases) {
        auto out = rewrite_students_table_sql(c.stored);
        // Failure cases end their pass here, because neither optional holds a value to dereference
        // further down.
        if (!c.rewritten) {
            EXPECT_FALSE(out) << c.stored;
            continue;
        }
        ASSERT_TRUE(out) << c.stored;
        EXPECT_EQ(*out, prefix + *c.rewritten) << c.stored;
    }
}

// Comments yield no token, while quoted text stays one token with its quotes, doubled quotes and
// inner blanks. A quote that is never closed becomes a token of its own and scanning goes on
// behind it, so 'open gives two tokens.
TEST(StudentIdentityRewrite, TokensAndIdentifiers) {
    const auto tokens = tokenize_sql("a 'b''c' \"d\" [e f] -- x\n/* y */ ğ1 ( 'open");
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.emplace_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "'b''c'", "\"d\"", "[e f]", "ğ1", "(", "'", "open"}));
    // Skipped text still counts towards the offset: the 32 bytes before ğ1 include both comments
    // and the line break.
    EXPECT_EQ(tokens[4].start, 32u);  // byte offsets
    EXPECT_EQ(unquote_sql_identifier("\"a\"\"b\""), "a\"b");
    EXPECT_EQ(unquote_sql_identifier("`a``b`"), "a`b");
    EXPECT_EQ(unquote_sql_identifier("[a b]"), "a b");
    // Single quotes mark a string literal, not an identifier, so nothing is returned. A lone quote
    // character has no closing partner and fails as well.
    EXPECT_EQ(unquote_sql_identifier("'a'"), std::nullopt);
    EXPECT_EQ(unquote_sql_identifier("\""), std::nullopt);
    EXPECT_EQ(quote_sql_identifier("a\"b"), "\"a\"\"b\"");
}

// Older student tables, each with another index and a trigger that must come back.
const std::vector<std::pair<std::string, std::string>> kOlderSchemas = {
    {"column", "okul_no TEXT NOT NULL UNIQUE,"},
    {"table constraint", "okul_no TEXT NOT NULL,"},
    {"unique index", "okul_no TEXT NOT NULL,"},
};

// Builds one script that replaces the student table by the older form at index which of
// kOlderSchemas: 0 has the uniqueness on the column, 1 in a table constraint, 2 in a separate
// index. Foreign keys go off first because with enforcement on SQLite deletes the rows implicitly
// before DROP TABLE, and rows that refer to students could make that fail.
std::string older_schema(std::size_t which) {
    std::string table =
        "PRAGMA foreign_keys=0; DROP TABLE Ogrenciler; CREATE TABLE Ogrenciler ("
        "ogrenci_id INTEGER PRIMARY KEY AUTOINCREMENT, " +
        kOlderSchemas[which].second +
        " okul_birimi TEXT NOT NULL DEFAULT 'Genel', ad TEXT NOT NULL, soyad TEXT NOT NULL, sinif TEXT, "
        "veli_telefon TEXT, ceza_borcu REAL DEFAULT 0.0, mahrumiyet_bitis DATE, durum TEXT DEFAULT 'Aktif', "
        "xp INTEGER DEFAULT 0, okunan_kitap_sayisi INTEGER DEFAULT 0, rozetler TEXT DEFAULT '', "
        "basilan_sertifikalar TEXT DEFAULT ''";
    // Table constraints have to follow the last column, hence this position. The reversed column
    // order and the two quoting styles require a match by unquoted name in either order.
    if (which == 1) table += ", CONSTRAINT tekil UNIQUE (\"okul_birimi\", [okul_no]) ON CONFLICT ABORT";
    table += ");";
    // This uniqueness has its own entry in sqlite_master and does not occur in the CREATE TABLE
    // text, so rewriting that text alone cannot remove it.
    if (which == 2) table += "CREATE UNIQUE INDEX tekil_no ON Ogrenciler(okul_birimi, okul_no);";
    // SQLite drops a table's indexes and triggers with the table, so a rebuild has to create these
    // two again. Row 12 is inserted and deleted to push the AUTOINCREMENT counter to 12 while the
    // highest remaining id is 9. A rebuild that lost the counter would hand out 10 next.
    table +=
        "CREATE INDEX ogr_sinif ON Ogrenciler(sinif);"
        "CREATE TRIGGER ogr_iz AFTER UPDATE OF sinif ON Ogrenciler BEGIN UPDATE Ogrenciler SET xp = xp + 1 "
        "WHERE ogrenci_id = NEW.ogrenci_id AND NEW.sinif = 'TETİK'; END;"
        "INSERT INTO Ogrenciler (ogrenci_id, okul_no, okul_birimi, ad, soyad, sinif) VALUES "
        "(5, '100', 'Lise', 'ALİ', 'KAYA', '9-A'), (9, '200', 'Lise', 'VELİ', 'SU', '9-A'), "
        "(12, '300', 'Lise', 'SİLİNECEK', 'X', '9-A');"
        "DELETE FROM Ogrenciler WHERE ogrenci_id = 12;";
    return table;
}

class StudentIdentityUpgradeTest : public test::AdminFixture {
protected:
    // Returns -1 when the lookup fails, so that a comparison with 0 or 1 fails too and an error is
    // not taken for an upgraded table.
    std::int64_t unique_indexes() {
        auto db = open();
        auto found = find_student_number_unique_indexes(db);
        EXPECT_TRUE(found);
        return found ? static_cast<std::int64_t>(found->size()) : -1;
    }

    // Needs the rows of older_schema and fits once per rebuilt table: the trigger fires on each
    // write to sinif, even of the same value, so a second call would find xp at 2.
    void expect_upgraded(const std::string& name) {
        auto db = open();
        EXPECT_EQ(unique_indexes(), 0) << name;
        EXPECT_EQ(query_integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                    "('sorvek_student_number_lookup','ogr_sinif','ogr_iz')"),
                  3)
            << name;
        // The callers add students of their own, so the query is limited to the two original ids.
        // They must survive unchanged, since reservations refer to students by id.
        EXPECT_EQ(query_text(db, "SELECT group_concat(ogrenci_id) FROM (SELECT ogrenci_id FROM Ogrenciler "
                                 "WHERE ogrenci_id IN (5, 9) ORDER BY ogrenci_id)"),
                  "5,9")
            << name;
        EXPECT_EQ(query_integer(db, "PRAGMA foreign_keys"), 1) << name;
        db.exec("UPDATE Ogrenciler SET sinif='TETİK' WHERE ogrenci_id=5");  // the trigger still runs
        EXPECT_EQ(query_integer(db, "SELECT xp FROM Ogrenciler WHERE ogrenci_id=5"), 1) << name;
    }

    std::string csv(const std::string& body) {
        const fs::path path = folder / "liste.csv";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its path is returned. Each call overwrites the same file.
        std::ofstream(path, std::ios::binary) << "Okul No;Ad;Soyad;Sınıf;Okul Türü\n" << body;
        return path.string();
    }
};

TEST_F(StudentIdentityUpgradeTest, SaveStudentUpgradesEachOlderSchema) {
    for (std::size_t i = 0; i < kOlderSchemas.size(); ++i) {
        const auto& name = kOlderSchemas[i].first;
        execute(older_schema(i));
        ASSERT_EQ(unique_indexes(), 1) << name;
        // A save refused for its unit runs no upgrade.
        auto refused = run("save_student", R"({"studentId": null, "input": {"schoolNumber": "100", "schoolUnit": "Kreş",
            "firstName": "A", "lastName": "B", "className": "9-A", "guardianPhone": ""}})");
        EXPECT_FALSE(refused.ok) << name;
        EXPECT_EQ(unique_indexes(), 1) << name;

        // Counted anew in each pass, since the backups of earlier passes are still there and only
        // the difference matters.
        const auto before = backups("sorvek_2_0_islem_oncesi_").size();
        // Number 100 in Lise already belongs to row 5 under another name. The old uniqueness would
        // reject this insert, so the save can succeed only if the upgrade runs before it.
        auto saved = run("save_student", R"({"studentId": null, "input": {"schoolNumber": "100", "schoolUnit": "Lise",
            "firstName": "Başka", "lastName": "Öğrenci", "className": "9-B", "guardianPhone": ""}})");
        ASSERT_TRUE(saved.ok) << name << saved.value;
        EXPECT_GT(saved.value["studentId"].get<std::int64_t>(), 12) << name;  // the deleted id is not reused
        EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), before + 1) << name;  // even after the session's
        expect_upgraded(name);

        auto again = run("save_student", R"({"studentId": null, "input": {"schoolNumber": "101", "schoolUnit": "Lise",
            "firstName": "C", "lastName": "D", "className": "9-B", "guardianPhone": ""}})");
        ASSERT_TRUE(again.ok) << name;
        EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), before + 1) << name;  // a second call only detects
    }
}

TEST_F(StudentIdentityUpgradeTest, ApplyUpgradesAndAForeignKeyViolationChangesNothing) {
    // The session's safety backup first (it refuses a file with broken relations by itself).
    ASSERT_TRUE(run("save_student", R"({"studentId": null, "input": {"schoolNumber": "1", "schoolUnit": "Lise",
        "firstName": "A", "lastName": "B", "className": "9-A", "guardianPhone": ""}})").ok);
    for (std::size_t i = 0; i < kOlderSchemas.size(); ++i) {
        const auto& name = kOlderSchemas[i].first;
        execute(older_schema(i));
        // The reservation points at student 777, who does not exist. It goes in with enforcement
        // off and stays in the file as the violation that the upgrade must notice.
        execute("PRAGMA foreign_keys=0; INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih) VALUES ('x', 777, '2025-01-01');");
        // The first row is stored student 5. The second has the same number under another name and
        // therefore counts as a new student, which the old uniqueness would not admit.
        Json args = {{"paths", {csv("100;ALİ;KAYA;9-A;\n100;AYŞE;DEMİR;9-B;\n")}}, {"fileType", "excel"}};
        auto preview = run("preview_student_import", args.dump());
        ASSERT_TRUE(preview.ok) << name << preview.value;
        // The old uniqueness and the broken reservation do not stop the preview; they come up at
        // apply.
        ASSERT_TRUE(preview.value["canApply"]) << name << preview.value["errors"];
        const Json token = {{"previewToken", preview.value["previewToken"]}};
        auto refused = run("apply_student_import", token.dump());
        EXPECT_EQ(refused.error(), "Öğrenci kimlik şeması güvenle güncellenemedi. Veriler değiştirilmedi.") << name;
        EXPECT_EQ(unique_indexes(), 1) << name;
        {
            // The rebuild itself refuses it too and rolls everything back.
            auto db = open();
            auto found = find_student_number_unique_indexes(db);
            ASSERT_TRUE(found);
            ASSERT_TRUE(db.exec("PRAGMA foreign_keys=0"));
            EXPECT_FALSE(rebuild_students_table(db, *found)) << name;
            EXPECT_FALSE(db.in_transaction());
        }
        EXPECT_EQ(unique_indexes(), 1) << name;
        {
            // Rows 5 and 9 are what older_schema leaves. The lookup name must be absent, as
            // finding it would mean a half-applied rebuild.
            auto db = open();
            EXPECT_EQ(query_integer(db, "SELECT COUNT(*) FROM Ogrenciler"), 2) << name;
            EXPECT_EQ(query_integer(db, "SELECT COUNT(*) FROM sqlite_master WHERE name='sorvek_student_number_lookup'"), 0);
        }
        execute("DELETE FROM Rezervasyonlar WHERE ogrenci_id=777;");
        auto applied = run("apply_student_import", token.dump());  // the stored preview is still applicable
        ASSERT_TRUE(applied.ok) << name << applied.value;
        EXPECT_EQ(applied.value["created"], 1) << name;
        expect_upgraded(name);
        auto db = open();
        EXPECT_EQ(query_integer(db, "SELECT COUNT(*) FROM Ogrenciler WHERE okul_no='100' AND okul_birimi='Lise'"), 2)
            << name;  // two students with one unit and number
    }
}

TEST_F(StudentIdentityUpgradeTest, NothingToDoAndAnOpenTransaction) {
    auto db = open();
    // The fixture's own schema has no such uniqueness, so the upgrade reports success without
    // taking a backup.
    ASSERT_TRUE(upgrade_student_identity_schema(db, platform));
    ASSERT_TRUE(db.exec("BEGIN"));
    EXPECT_TRUE(upgrade_student_identity_schema(db, platform));  // nothing found: the transaction is not looked at
    ASSERT_TRUE(db.exec("ROLLBACK"));
    EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), 0u);
    db.close();
    execute(older_schema(0));
    auto again = open();
    // With an older schema the open transaction does matter: the upgrade refuses, and it does so
    // before a backup is written.
    ASSERT_TRUE(again.exec("BEGIN"));
    EXPECT_EQ(upgrade_student_identity_schema(again, platform).error(),
              "Öğrenci kimlik şeması güvenle güncellenemedi. Veriler değiştirilmedi.");
    EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), 0u);
}

}  // namespace
}  // namespace sorvek
