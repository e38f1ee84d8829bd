/*
 * Keeps the cash balance as decimal text in the settings table, converts it to and from a number,
 * and empties it when the money goes to buying books. The plain read treats every failure as "0",
 * whereas the conversion reports failures, because it is about to erase the amount. Its three
 * settings are written between one begin and one commit.
 */
#include "circulation/cash_box.h"

#include <charconv>
#include <cmath>

#include "circulation/circulation_result.h"
#include "circulation/desk_settings.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr const char* kNoBalance = "Kasada kitap alımına dönüştürülecek pozitif bakiye yok.";

// The statement carries the setting's name and takes the value as its one parameter. Prepare and
// run failures both return the caller's sentence.
Status store_setting(sql::Database& db, const char* statement, std::string_view value, const char* sentence) {
    auto st = db.prepare(statement);
    if (!st) return fail(sentence);
    st->bind(1, value);
    if (!st->run()) return fail(sentence);
    return {};
}

}  // namespace

std::string read_cash_balance(sql::Database& db) {
    auto st = db.prepare("SELECT COALESCE(ayar_degeri, '0') FROM SistemAyarlari WHERE ayar_adi='kasa_bakiye'");
    if (!st) return "0";
    auto row = st->step();
    if (!row || !*row) return "0";
    auto text = st->text(0);
    return text ? *text : "0";
}

// Text that does not parse as a decimal counts as zero here; the conversion below refuses it
// instead.
double cash_balance_value(std::string_view text) { return parse_setting_decimal(text).value_or(0.0); }

// Fixed format without a precision writes the fewest digits that read back to the same double,
// with no exponent: 12.5 gives "12.5". The buffer is large because the biggest doubles need over
// 300 digits.
std::string cash_balance_text(double amount) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

// Opens no transaction of its own, so a caller can make it part of a larger one. A missing row is
// created.
Status write_cash_balance(sql::Database& db, std::string_view text) {
    return store_setting(db, "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('kasa_bakiye', ?1)",
                         text, "Tahsilat kasa bakiyesine işlenemedi.");
}

Result<std::string> convert_cash_to_books(sql::Database& db, std::string_view note, std::string_view today) {
    // The note is checked before the transaction starts, so a blank one never takes the write
    // lock.
    const std::string trimmed(trim_unicode_whitespace(note));
    if (trimmed.empty()) return fail("Kitap alımı için kısa bir açıklama yazın.");

    // An immediate transaction takes the write lock before the balance is read. Otherwise another
    // connection could add money between the read and the reset to "0", and that sum would vanish.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Kasa kapatma işlemi başlatılamadı; veritabanı kullanımda olabilir.");

    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi='kasa_bakiye'");
    if (!st) return fail("Kasa bakiyesi okunamadı.");
    auto row = st->step();
    if (!row) return fail("Kasa bakiyesi okunamadı.");
    if (!*row) return fail(kNoBalance);
    auto stored = st->optional_text(0);
    if (!stored) return fail("Kasa bakiyesi okunamadı.");
    // Finishes the select before the same row is replaced and the transaction commits.
    st->reset();
    if (!*stored) return fail(kNoBalance);
    const auto balance = parse_setting_decimal(**stored);
    // Written as a negated comparison so that NaN is refused too. A missing row, a NULL value,
    // unreadable text and a zero or negative balance all give the same answer.
    if (!balance || !(*balance > 0)) return fail(kNoBalance);

    if (auto ok = store_setting(db,
                                "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri)\n"
                                "VALUES ('kasa_bakiye', ?1)",
                                "0", "Kasa bakiyesi kapatılamadı.");
        !ok)
        return fail(std::move(ok.error()));
    if (auto ok = store_setting(db,
                                "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri)\n"
                                "VALUES ('kasa_son_kapatma_aciklama', ?1)",
                                trimmed, "Kasa kapatma açıklaması kaydedilemedi.");
        !ok)
        return fail(std::move(ok.error()));
    if (auto ok = store_setting(db,
                                "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri)\n"
                                "VALUES ('kasa_son_kapatma_tarihi', ?1)",
                                today, "Kasa kapatma tarihi kaydedilemedi.");
        !ok)
        return fail(std::move(ok.error()));

    // Uses the balance read earlier, since the stored one is already "0". The decimal point
    // becomes a comma, as Turkish writes amounts.
    std::string amount = format_amount_point(*balance);
    for (char& c : amount)
        if (c == '.') c = ',';
    std::string sentence = amount + " TL kasa bakiyesi kitap alımına dönüştürüldü. Açıklama: " + trimmed;
    // The success sentence is returned only after the commit holds.
    if (!tx->commit()) return fail("Kasa kapatma işlemi kaydedilemedi.");
    return sentence;
}

}  // namespace sorvek
