/*
 * Opens one encrypted database for the lifetime of the object and runs all fixture SQL on that
 * connection. Setup problems throw, because a constructor cannot use the ASSERT macros. The query
 * helpers return marker values instead, so a failed read shows up in the caller's comparison.
 */
#include "support/desk_library.h"

#include <gtest/gtest.h>

namespace sorvek::test {

DeskLibrary::DeskLibrary() : path(folder / "sorvek.db"), key(random_key()) {
    auto created = create_library_database(path, key);
    if (!created) throw std::runtime_error(created.error());
    auto opened = open_database_read_write(path, compatibility_keys(key));
    if (!opened) throw std::runtime_error(opened.error());
    // The folder member is declared before db, so it is destroyed after the connection and the
    // files are removed last.
    db = std::move(*opened);
}

void DeskLibrary::exec(std::string_view script) {
    auto done = db.exec(script);
    ASSERT_TRUE(done) << done.error().message << "\n" << script;
}

void DeskLibrary::set_setting(std::string_view key_name, std::optional<std::string_view> value) {
    auto st = db.prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES (?1, ?2)");
    ASSERT_TRUE(st);
    st->bind(1, key_name);
    if (value) st->bind(2, *value); else st->bind(2, nullptr);
    ASSERT_TRUE(st->run());
}

// Answers -1 for a failed query, no row or an unreadable value, so a stored -1 looks the same.
std::int64_t DeskLibrary::integer(std::string_view query) {
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    if (!st || !st->step().value_or(false)) return -1;
    return st->int64(0).value_or(-1);
}

std::optional<std::string> DeskLibrary::text(std::string_view query) {
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    if (!st || !st->step().value_or(false)) return "<no row>";
    return st->optional_text(0).value_or("<not text>");
}

double DeskLibrary::real(std::string_view query) {
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    if (!st || !st->step().value_or(false)) return -1;
    return st->real(0).value_or(-1);
}

}  // namespace sorvek::test
