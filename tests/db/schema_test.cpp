#include "db/schema.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so neither a folder nor a key is carried
// from one test to the next.
class SchemaTest : public ::testing::Test {
protected:
    // A keyed, empty database on which each test builds the tables it needs.
    sql::Database fresh(const char* name = "t.db") {
        auto db = open_with_database_key(folder / name, OpenMode::create, key);
        // The streamed error() is evaluated only when the expectation fails, so it is not touched
        // on a successful open.
        EXPECT_TRUE(db) << db.error();
        // EXPECT does not leave the function, so a failed open still has to return something: a
        // default Database, on which the caller's next ASSERT is meant to stop the test.
        return db ? std::move(*db) : sql::Database{};
    }

    // Every row of a query, its cells joined by "|" (NULL shown as NULL).
    static std::vector<std::string> rows(sql::Database& db, const std::string& query) {
        // Works on the typed readers of the statement: NULL is tested first, then text, and what
        // is not text is read as an integer. Flattening a row to one string lets a whole result be
        // compared with a single EXPECT_EQ.
        std::vector<std::string> out;
        auto st = db.prepare(query);
        EXPECT_TRUE(st) << query;
        // An error while stepping ends the loop just as the end of the rows does. It therefore
        // shows up as missing rows in the caller's comparison, not as a message of its own.
        while (st && st->step().value_or(false)) {
            std::string line;
            for (int i = 0; i < st->column_count(); ++i) {
                if (i) line += '|';
                if (st->is_null(i)) {
                    line += "NULL";
                } else if (auto text = st->text(i)) {
                    line += *text;
                } else {
                    // A cell that is neither NULL, text nor integer, such as a REAL 1.5 or a blob,
                    // comes out as -999. Expected strings like 0.0 below match because those cells
                    // are stored as text.
                    line += std::to_string(st->int64(i).value_or(-999));
                }
            }
            out.push_back(line);
        }
        return out;
    }

    // Databases are locals of the test bodies and so are destroyed before the fixture's members:
    // each handle is closed before the folder object goes away.
    test::TempFolder folder;
    std::string key = test::random_key();
};

// Compares complete results, so an added, dropped, renamed or reordered column, index or default
// setting fails here and the expectation has to be changed along with the script.
TEST_F(SchemaTest, TheCreationScriptBuildsTheDeclaredTablesAndDefaults) {
    auto db = fresh();
    ASSERT_TRUE(create_schema(db));
    EXPECT_TRUE(check_schema_contract(db));

    // Declared types, NOT NULL, defaults and keys as the other modules rely on them.
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"Ogrenciler\")"),
              (std::vector<std::string>{
                  "0|ogrenci_id|INTEGER|0|NULL|1", "1|okul_no|TEXT|1|NULL|0", "2|okul_birimi|TEXT|1|'Genel'|0",
                  "3|ad|TEXT|1|NULL|0", "4|soyad|TEXT|1|NULL|0", "5|sinif|TEXT|0|NULL|0",
                  "6|veli_telefon|TEXT|0|NULL|0", "7|ceza_borcu|REAL|0|0.0|0", "8|mahrumiyet_bitis|DATE|0|NULL|0",
                  "9|durum|TEXT|0|'Aktif'|0", "10|xp|INTEGER|0|0|0", "11|okunan_kitap_sayisi|INTEGER|0|0|0",
                  "12|rozetler|TEXT|0|''|0", "13|basilan_sertifikalar|TEXT|0|''|0"}));
    // The fields of table_info are position, name, declared type, NOT NULL flag, default and place
    // in the primary key. The default is the SQL text of the expression, hence the quotes kept in
    // 'Rafta'. The key kitap_id shows 0 for NOT NULL because SQLite does not imply it for a text
    // primary key.
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"Kitaplar\")"),
              (std::vector<std::string>{
                  "0|kitap_id|TEXT|0|NULL|1", "1|isbn|TEXT|0|NULL|0", "2|kitap_adi|TEXT|1|NULL|0",
                  "3|yazar|TEXT|0|NULL|0", "4|yayinevi|TEXT|0|NULL|0", "5|baski_yili|TEXT|0|NULL|0",
                  "6|kategori|TEXT|0|NULL|0", "7|cevirmen|TEXT|0|NULL|0", "8|sayfa_sayisi|TEXT|0|NULL|0",
                  "9|dil|TEXT|0|NULL|0", "10|raf_no|TEXT|0|NULL|0", "11|durum|TEXT|0|'Rafta'|0",
                  "12|kapak_url|TEXT|0|NULL|0", "13|kayit_tarihi|TEXT|0|NULL|0"}));
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"Odunc_Islemleri\")"),
              (std::vector<std::string>{
                  "0|islem_id|INTEGER|0|NULL|1", "1|kitap_id|TEXT|0|NULL|0", "2|ogrenci_id|INTEGER|0|NULL|0",
                  "3|alis_tarihi|DATE|1|NULL|0", "4|son_teslim_tarihi|DATE|1|NULL|0",
                  "5|teslim_tarihi|DATE|0|NULL|0", "6|uzatma_sayisi|INTEGER|0|0|0",
                  "7|oyunlastirma_sezonu|INTEGER|0|1|0"}));
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"Rezervasyonlar\")"),
              (std::vector<std::string>{"0|rez_id|INTEGER|0|NULL|1", "1|isbn|TEXT|1|NULL|0",
                                        "2|ogrenci_id|INTEGER|1|NULL|0", "3|tarih|DATE|1|NULL|0",
                                        "4|durum|TEXT|0|'Bekliyor'|0"}));
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"SistemAyarlari\")"),
              (std::vector<std::string>{"0|ayar_adi|TEXT|0|NULL|1", "1|ayar_degeri|TEXT|0|NULL|0"}));
    EXPECT_EQ(rows(db, "PRAGMA table_info(\"DisiplinKayitlari\")"),
              (std::vector<std::string>{
                  "0|id|INTEGER|0|NULL|1", "1|ogrenci_id|INTEGER|1|NULL|0", "2|islem_tarihi|DATETIME|1|NULL|0",
                  "3|islem_tipi|TEXT|1|NULL|0", "4|aciklama|TEXT|0|NULL|0", "5|xp_degeri|INTEGER|0|0|0",
                  "6|tl_degeri|REAL|0|0.0|0"}));

    // Foreign keys without actions; the indexes are those of the two text primary keys and the
    // query indexes.
    EXPECT_EQ(rows(db, "PRAGMA foreign_key_list(\"Odunc_Islemleri\")"),
              (std::vector<std::string>{"0|0|Ogrenciler|ogrenci_id|ogrenci_id|NO ACTION|NO ACTION|NONE",
                                        "1|0|Kitaplar|kitap_id|kitap_id|NO ACTION|NO ACTION|NONE"}));
    // Both tables have exactly one foreign key, to Ogrenciler. The fields are id, sequence, target
    // table, own column, target column, update action, delete action and match.
    for (const char* table : {"Rezervasyonlar", "DisiplinKayitlari"}) {
        EXPECT_EQ(rows(db, std::string("PRAGMA foreign_key_list(\"") + table + "\")"),
                  (std::vector<std::string>{"0|0|Ogrenciler|ogrenci_id|ogrenci_id|NO ACTION|NO ACTION|NONE"}));
    }
    // Excluding only tables means that a stray view or trigger would fail the comparison as well.
    // Tables keyed by INTEGER PRIMARY KEY have no sqlite_autoindex entry, since that column is the
    // rowid itself.
    EXPECT_EQ(rows(db, "SELECT type, name FROM sqlite_master WHERE type <> 'table' ORDER BY name"),
              (std::vector<std::string>{"index|sorvek_books_by_isbn",
                                        "index|sorvek_books_by_status",
                                        "index|sorvek_discipline_by_student",
                                        "index|sorvek_discipline_by_time",
                                        "index|sorvek_loans_by_book",
                                        "index|sorvek_loans_by_issue_day",
                                        "index|sorvek_loans_by_movement_day",
                                        "index|sorvek_loans_by_return_day",
                                        "index|sorvek_loans_by_student",
                                        "index|sorvek_loans_open_by_due",
                                        "index|sorvek_loans_open_by_student",
                                        "index|sorvek_reservations_by_isbn",
                                        "index|sorvek_students_by_number",
                                        "index|sqlite_autoindex_Kitaplar_1",
                                        "index|sqlite_autoindex_SistemAyarlari_1"}));

    // The 22 default settings in the order of the script; nothing else has rows.
    EXPECT_EQ(rows(db, "SELECT ayar_adi, ayar_degeri FROM SistemAyarlari ORDER BY rowid"),
              (std::vector<std::string>{
                  "okul_adi|", "odunc_gun_sayisi|15", "uzatma_limiti|1", "gunluk_kitap_limiti|2",
                  "google_books_api_key|", "yedekleme_klasoru|yedekler", "demirbas_prefix|SOR",
                  "demirbas_on_eki|SOR", "hizli_islem_bildirimi_sabit|0", "okuma_xp_puani|50",
                  "bronz_rozet_esigi|3", "gumus_rozet_esigi|10", "altin_rozet_esigi|25", "elmas_rozet_esigi|50",
                  "ceza_master_switch|0", "ceza_senaryo|Para", "ceza_tolerans_gun|0", "ceza_gunluk_bedel|1.0",
                  "ceza_haftasonu_dahil|0", "ceza_tatiller|", "kasa_bakiye|0.0", "oyunlastirma_sezonu|1"}));
    // Counts cannot be negative, so a sum of 0 proves that each of the five tables is empty.
    EXPECT_EQ(rows(db, "SELECT (SELECT COUNT(*) FROM Ogrenciler) + (SELECT COUNT(*) FROM Kitaplar) + "
                       "(SELECT COUNT(*) FROM Odunc_Islemleri) + (SELECT COUNT(*) FROM Rezervasyonlar) + "
                       "(SELECT COUNT(*) FROM DisiplinKayitlari)"),
              (std::vector<std::string>{"0"}));
    // The script must close its own transaction; one left open would make the caller's next BEGIN
    // fail.
    EXPECT_FALSE(db.in_transaction());
}

// One altered schema and the verdict expected for it.
struct ContractCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* change;  // run on a database built by the creation script
    const char* error;   // nullptr: the contract holds
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ContractCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

// Inherits fresh() and the folder, so every case starts from its own complete schema and cannot
// disturb another.
class ContractTest : public SchemaTest, public ::testing::WithParamInterface<ContractCase> {};

TEST_P(ContractTest, ReportsEveryAbsenceInOneSentence) {
    const auto& c = GetParam();
    auto db = fresh();
    ASSERT_TRUE(create_schema(db));
    // exec runs all statements of the text, which lets one case drop a table and build its
    // replacement.
    ASSERT_TRUE(db.exec(c.change)) << c.change;
    auto checked = check_schema_contract(db);
    if (c.error) {
        ASSERT_FALSE(checked);
        // The whole sentence is compared, so the order of tables and columns and the separators
        // between them are part of what is tested.
        EXPECT_EQ(checked.error(), c.error);
    } else {
        EXPECT_TRUE(checked) << checked.error();
    }
}

// Problems are listed in the contract's order, not in the order of the damage:
// MissingColumnsAndTable drops DisiplinKayitlari first, yet Ogrenciler is named first. Its
// replacement table has 12 of the 14 columns, so the two left out are listed, joined by a comma,
// and a semicolon parts the tables. Most replacement columns carry no type and still pass, so only
// names count. In the last case the missing Kitaplar goes unmentioned, because the unreadable view
// replaces the whole report.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContractTest,
    ::testing::Values(
        ContractCase{"MissingTable", "DROP TABLE DisiplinKayitlari;",
                     "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. DisiplinKayitlari tablosu bulunamadı."},
        ContractCase{"MissingColumnsAndTable",
                     "DROP TABLE DisiplinKayitlari; DROP TABLE Ogrenciler;"
                     "CREATE TABLE Ogrenciler (ogrenci_id INTEGER PRIMARY KEY, okul_no, okul_birimi, ad, soyad,"
                     " sinif, veli_telefon, ceza_borcu, mahrumiyet_bitis, durum, xp, okunan_kitap_sayisi);",
                     "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. Ogrenciler: eksik sütunlar rozetler, "
                     "basilan_sertifikalar; DisiplinKayitlari tablosu bulunamadı."},
        ContractCase{"NamesAreCaseSensitive",
                     "DROP TABLE Rezervasyonlar;"
                     "CREATE TABLE Rezervasyonlar (rez_id, ISBN, ogrenci_id, Tarih, durum);",
                     "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. Rezervasyonlar: eksik sütunlar isbn, tarih."},
        ContractCase{"ExtraAndReorderedColumnsPass",
                     "DROP TABLE Kitaplar;"
                     "CREATE TABLE Kitaplar (ek_alan, kayit_tarihi, kapak_url, durum, raf_no, dil, sayfa_sayisi,"
                     " cevirmen, kategori, baski_yili, yayinevi, yazar, kitap_adi, isbn, kitap_id);"
                     "CREATE TABLE SayimOturumlari (id INTEGER PRIMARY KEY);",
                     nullptr},
        ContractCase{"AViewWithTheColumnsPasses",
                     "CREATE TABLE ayarlar (ayar_adi TEXT, ayar_degeri TEXT);"
                     "DROP TABLE SistemAyarlari;"
                     "CREATE VIEW SistemAyarlari AS SELECT ayar_adi, ayar_degeri FROM ayarlar;",
                     nullptr},
        // A broken view cannot report its columns: the check stops there, earlier problems unsaid.
        ContractCase{"UnreadableColumnsEndTheCheck",
                     "DROP TABLE Kitaplar; CREATE TABLE gone (ayar_adi, ayar_degeri);"
                     "DROP TABLE SistemAyarlari;"
                     "CREATE VIEW SistemAyarlari AS SELECT ayar_adi, ayar_degeri FROM gone; DROP TABLE gone;",
                     "SistemAyarlari tablosunun sütunları okunamadı."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemaTest, ReadWriteOpenRefusesABrokenContractThatReadOnlyAccepts) {
    {
        // The inner scope closes this handle before the file is opened again below.
        auto db = fresh("sorvek.db");
        ASSERT_TRUE(create_schema(db));
        ASSERT_TRUE(db.exec("DROP TABLE DisiplinKayitlari;"));
    }
    const auto keys = test::compatibility_keys(key);
    auto rw = open_database_read_write(folder / "sorvek.db", keys);
    ASSERT_FALSE(rw);
    // The refusal passes on the contract's own sentence unchanged, so the user learns which table
    // is missing.
    EXPECT_EQ(rw.error(), "Veritabanı 1.6 şema sözleşmesiyle eşleşmiyor. DisiplinKayitlari tablosu bulunamadı.");
    // The same file and keys succeed here, which shows that the refusal above came from the
    // contract and not from the key.
    EXPECT_TRUE(open_database_read_only(folder / "sorvek.db", keys));
}

// Creation is all or nothing: a table that is already there makes the script fail after its
// earlier statements have succeeded.
TEST_F(SchemaTest, AFailingCreationScriptLeavesNothingBehind) {
    auto db = fresh();
    ASSERT_TRUE(db.exec("CREATE TABLE DisiplinKayitlari (id INTEGER);"));  // the last CREATE will fail
    auto created = create_schema(db);
    ASSERT_FALSE(created);
    // The caller gets one fixed sentence in place of SQLite's message about the existing table.
    EXPECT_EQ(created.error(), "Yeni Sorvek veritabanı şeması oluşturulamadı.");
    EXPECT_FALSE(db.in_transaction());
    // Only the table made by the test remains; the tables created before the failure were rolled
    // back.
    EXPECT_EQ(rows(db, "SELECT name FROM sqlite_master WHERE type = 'table'"),
              (std::vector<std::string>{"DisiplinKayitlari"}));
}

}  // namespace
}  // namespace sorvek

