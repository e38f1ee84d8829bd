#include <gtest/gtest.h>

#include <set>

#include "app/command_names.h"

namespace sorvek {
namespace {

TEST(CommandNames, EveryNameFindsItsOwnCommand) {
    std::set<CommandId> seen;
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const auto id = static_cast<CommandId>(i);
        const auto name = command_name(id);
        ASSERT_EQ(find_command(name), id) << name;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 71u);
}

TEST(CommandNames, OnlyExactBytesMatch) {
    const char* refused[] = {
        "Get_book", "get_book ", " get_book", "get_boo", "get_books_", "GET_BOOK", "get-book",
        "", "x", "bootstrap_statE", "bootstrap_state\n",
        "abcdefghi",                           // 9 bytes: no command has that length
        "abcdefghijklmnopqrstuvwxyz01",        // 28 bytes
        "abcdefghijklmnopqrstuvwxyz012",       // 29 bytes
        "recover_default_database_accesss",    // 32 bytes
    };
    for (const char* name : refused) EXPECT_FALSE(find_command(name)) << '"' << name << '"';
    EXPECT_EQ(find_command("get_book"), CommandId::GetBook);
    EXPECT_EQ(find_command("get_books_by_ids"), CommandId::GetBooksByIds);
    // A name followed by a NUL byte has another length and is not the command.
    EXPECT_FALSE(find_command(std::string_view("get_book\0", 9)));
}

}  // namespace
}  // namespace sorvek
