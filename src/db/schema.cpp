/*
 * Holds two descriptions of the library database: the contract, a table of required names, and the
 * script that builds the tables. check_schema_contract walks the contract, reads the real columns
 * of each table and gathers every absence into one sentence, while create_schema runs the script,
 * adds the query indexes and commits. Nothing links the two descriptions, so a column added to the
 * contract must also go into the script, or a newly created database fails its own check.
 */
#include "db/schema.h"

#include "db/query_indexes.h"

#include <array>

namespace sorvek {

namespace {

// The order inside each array is the order in which missing columns are named to the user. The
// spellings must match the creation script byte for byte, since the comparison does not fold case.
constexpr std::array<std::string_view, 14> kStudentColumns = {
    "ogrenci_id", "okul_no", "okul_birimi", "ad", "soyad", "sinif", "veli_telefon",
    "ceza_borcu", "mahrumiyet_bitis", "durum", "xp", "okunan_kitap_sayisi", "rozetler",
    "basilan_sertifikalar"};
constexpr std::array<std::string_view, 14> kBookColumns = {
    "kitap_id", "isbn", "kitap_adi", "yazar", "yayinevi", "baski_yili", "kategori",
    "cevirmen", "sayfa_sayisi", "dil", "raf_no", "durum", "kapak_url", "kayit_tarihi"};
constexpr std::array<std::string_view, 8> kLoanColumns = {
    "islem_id", "kitap_id", "ogrenci_id", "alis_tarihi", "son_teslim_tarihi", "teslim_tarihi",
    "uzatma_sayisi", "oyunlastirma_sezonu"};
constexpr std::array<std::string_view, 5> kReservationColumns = {
    "rez_id", "isbn", "ogrenci_id", "tarih", "durum"};
constexpr std::array<std::string_view, 2> kSettingColumns = {"ayar_adi", "ayar_degeri"};
constexpr std::array<std::string_view, 7> kDisciplineColumns = {
    "id", "ogrenci_id", "islem_tarihi", "islem_tipi", "aciklama", "xp_degeri", "tl_degeri"};

// Each entry holds a view of an array above, not a copy, so those arrays need static storage. The
// columns add up as 14 + 14 + 8 + 5 + 2 + 7 = 50.
const std::array<ContractTable, 6> kContract = {{
    {"Ogrenciler", kStudentColumns},
    {"Kitaplar", kBookColumns},
    {"Odunc_Islemleri", kLoanColumns},
    {"Rezervasyonlar", kReservationColumns},
    {"SistemAyarlari", kSettingColumns},
    {"DisiplinKayitlari", kDisciplineColumns},
}};

// The separator goes in only once something has been written, so a single part comes out bare:
// "dil" and "raf_no" with ", " give "dil, raf_no".
std::string join(const auto& parts, std::string_view separator) {
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

// The column names PRAGMA table_info reports for one table; an empty set when there is no table.
Result<std::set<std::string, std::less<>>> read_table_columns(sql::Database& db, std::string_view table) {
    const std::string unreadable = std::string(table) + " tablosunun sütunları okunamadı.";
    auto st = db.prepare("PRAGMA table_info(" + sql::quote_identifier(table) + ")");
    if (!st) return fail(unreadable);
    std::set<std::string, std::less<>> names;
    while (true) {
        auto row = st->step();
        if (!row) return fail(unreadable);
        if (!*row) break;
        // Column 1 of table_info is the name; column 0 is the column's position in the table.
        auto name = st->text(1);
        if (!name) return fail(unreadable);
        names.insert(std::move(*name));
    }
    return names;
}

}  // namespace

std::span<const ContractTable> schema_contract() { return kContract; }

// The set's transparent comparator lets contains take a string_view without building a string. The
// result views the texts behind `required`, so it must not outlive them.
std::vector<std::string_view> find_missing_contract_columns(std::span<const std::string_view> required,
                                                            const std::set<std::string, std::less<>>& actual) {
    std::vector<std::string_view> missing;
    for (auto column : required) {
        if (!actual.contains(column)) missing.push_back(column);
    }
    return missing;
}

Status check_schema_contract(sql::Database& db) {
    std::vector<std::string> problems;
    for (const auto& table : kContract) {
        auto columns = read_table_columns(db, table.name);
        // A read that fails ends the check at once, unlike an absence, which is noted while the
        // loop goes on to the next table.
        if (!columns) return fail(columns.error());
        // A missing table is reported once, by name; without the continue, all of its columns
        // would be listed as missing as well.
        if (columns->empty()) {
            problems.push_back(std::string(table.name) + " tablosu bulunamadı");
            continue;
        }
        auto missing = find_missing_contract_columns(table.columns, *columns);
        if (!missing.empty()) {
            // For a Kitaplar table without two columns this gives "Kitaplar: eksik sütunlar dil,
            // raf_no"; entries for different tables are later joined with "; ".
            problems.push_back(std::string(table.name) + ": eksik sütunlar " + join(missing, ", "));
        }
    }
    if (problems.empty()) return {};
    return fail("Veritabanı " + std::string(kSchemaVersion) + " şema sözleşmesiyle eşleşmiyor. " +
                join(problems, "; ") + ".");
}

// Opens a transaction and deliberately leaves it open, so whoever runs the script must commit or
// roll back. The tables are created without IF NOT EXISTS: a database that already has one of them
// makes the script fail instead of being mixed with new tables. The settings are inserted without
// a column list and so rely on SistemAyarlari having exactly the name and the value, in that
// order.
const std::string_view kCreationScript = R"sql(BEGIN IMMEDIATE;
CREATE TABLE Ogrenciler (
    ogrenci_id INTEGER PRIMARY KEY AUTOINCREMENT,
    okul_no TEXT NOT NULL,
    okul_birimi TEXT NOT NULL DEFAULT 'Genel',
    ad TEXT NOT NULL,
    soyad TEXT NOT NULL,
    sinif TEXT,
    veli_telefon TEXT,
    ceza_borcu REAL DEFAULT 0.0,
    mahrumiyet_bitis DATE,
    durum TEXT DEFAULT 'Aktif',
    xp INTEGER DEFAULT 0,
    okunan_kitap_sayisi INTEGER DEFAULT 0,
    rozetler TEXT DEFAULT '',
    basilan_sertifikalar TEXT DEFAULT ''
);
CREATE TABLE Kitaplar (
    kitap_id TEXT PRIMARY KEY,
    isbn TEXT,
    kitap_adi TEXT NOT NULL,
    yazar TEXT,
    yayinevi TEXT,
    baski_yili TEXT,
    kategori TEXT,
    cevirmen TEXT,
    sayfa_sayisi TEXT,
    dil TEXT,
    raf_no TEXT,
    durum TEXT DEFAULT 'Rafta',
    kapak_url TEXT,
    kayit_tarihi TEXT
);
CREATE TABLE Odunc_Islemleri (
    islem_id INTEGER PRIMARY KEY AUTOINCREMENT,
    kitap_id TEXT,
    ogrenci_id INTEGER,
    alis_tarihi DATE NOT NULL,
    son_teslim_tarihi DATE NOT NULL,
    teslim_tarihi DATE,
    uzatma_sayisi INTEGER DEFAULT 0,
    oyunlastirma_sezonu INTEGER DEFAULT 1,
    FOREIGN KEY (kitap_id) REFERENCES Kitaplar(kitap_id),
    FOREIGN KEY (ogrenci_id) REFERENCES Ogrenciler(ogrenci_id)
);
CREATE TABLE Rezervasyonlar (
    rez_id INTEGER PRIMARY KEY AUTOINCREMENT,
    isbn TEXT NOT NULL,
    ogrenci_id INTEGER NOT NULL,
    tarih DATE NOT NULL,
    durum TEXT DEFAULT 'Bekliyor',
    FOREIGN KEY (ogrenci_id) REFERENCES Ogrenciler(ogrenci_id)
);
CREATE TABLE SistemAyarlari (ayar_adi TEXT PRIMARY KEY, ayar_degeri TEXT);
CREATE TABLE DisiplinKayitlari (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    ogrenci_id INTEGER NOT NULL,
    islem_tarihi DATETIME NOT NULL,
    islem_tipi TEXT NOT NULL,
    aciklama TEXT,
    xp_degeri INTEGER DEFAULT 0,
    tl_degeri REAL DEFAULT 0.0,
    FOREIGN KEY (ogrenci_id) REFERENCES Ogrenciler(ogrenci_id)
);
INSERT INTO SistemAyarlari VALUES
    ('okul_adi', ''),
    ('odunc_gun_sayisi', '15'),
    ('uzatma_limiti', '1'),
    ('gunluk_kitap_limiti', '2'),
    ('google_books_api_key', ''),
    ('yedekleme_klasoru', 'yedekler'),
    ('demirbas_prefix', 'SOR'),
    ('demirbas_on_eki', 'SOR'),
    ('hizli_islem_bildirimi_sabit', '0'),
    ('okuma_xp_puani', '50'),
    ('bronz_rozet_esigi', '3'),
    ('gumus_rozet_esigi', '10'),
    ('altin_rozet_esigi', '25'),
    ('elmas_rozet_esigi', '50'),
    ('ceza_master_switch', '0'),
    ('ceza_senaryo', 'Para'),
    ('ceza_tolerans_gun', '0'),
    ('ceza_gunluk_bedel', '1.0'),
    ('ceza_haftasonu_dahil', '0'),
    ('ceza_tatiller', ''),
    ('kasa_bakiye', '0.0'),
    ('oyunlastirma_sezonu', '1');
)sql";

Status create_schema(sql::Database& db) {
    // The three steps stop at the first failure, and the commit comes last, so a failed index
    // takes the tables down with it. A failed COMMIT can leave the transaction open, while a
    // failed BEGIN leaves none; for that reason the rollback below asks the connection first.
    if (db.exec(kCreationScript) && create_query_indexes(db) && db.exec("COMMIT;")) return {};
    // The batch stopped inside its transaction; leave nothing half-built behind on this handle.
    if (db.in_transaction()) (void)db.exec("ROLLBACK;");
    return fail("Yeni Sorvek veritabanı şeması oluşturulamadı.");
}

}  // namespace sorvek
