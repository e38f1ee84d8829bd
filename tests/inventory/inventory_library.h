// A library database selected in an application state with an administrator session, whose books
// are made through the catalogue commands, and helpers for the counting commands.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek::test {

class InventoryLibrary : public ::testing::Test {
protected:
    void SetUp() override;

    Answer call(std::string_view name, std::string_view args = "{}");
    // The value of a call that must succeed.
    Json ok(std::string_view name, std::string_view args = "{}");
    Json okj(std::string_view name, const Json& args) { return ok(name, std::string_view(args.dump())); }
    std::string error(std::string_view name, const Json& args) { return call(name, args.dump()).error(); }

    // inventory_request with the action and the data.
    Answer request(std::string_view action, const Json& data);
    Json state(const Json& data = Json::object()) { return ok_request("state", data); }
    Json ok_request(std::string_view action, const Json& data);
    std::string refusal(std::string_view action, const Json& data) { return request(action, data).error(); }

    // A new book through save_inventory_book.
    void save_book(std::string_view id, std::string_view title, std::string_view isbn = "",
                   std::string_view author = "", std::string_view shelf = "");
    // The same book's title changed through save_inventory_book.
    void retitle_book(std::string_view id, std::string_view title);

    // Starts a count and answers its state.
    Json start(std::string_view name = "");
    // Scans a code on the count of `current` with its revision; answers the new state.
    Json scan(const Json& current, std::string_view code);

    void login();
    std::size_t backups() const;
    bool counting_tables_exist();
    std::int64_t integer(std::string_view query);

    TempFolder root;
    Platform platform = library_platform(root.path());
    std::filesystem::path database = platform.folders.program_data / "sorvek.db";
    std::filesystem::path downloads = root / "Downloads";
    AppState app;
};

}  // namespace sorvek::test
