// Messages nested far deeper than any real one: refused by a flat scan before a tree is built, in
// every position, with the argument's own refusal when the deep value is an argument.
#include <gtest/gtest.h>

#include "app/command_names.h"
#include "bridge/bridge.h"
#include "common/json_depth.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

// For messages this is the start of the error, followed by a byte position; for arguments it is
// the end of the refusal.
constexpr const char* kTooDeep = "JSON nesting deeper than 64 levels";

enum class Shape { objects, arrays };

// `levels` nested objects {"a":{"a":...1}} or arrays [[...1]].
std::string nested(std::size_t levels, Shape shape) {
    const std::string_view open = shape == Shape::objects ? R"({"a":)" : "[";
    std::string text;
    // Each level costs its opening text plus one closing character, and the final 1 is the inner
    // value: two array levels need 2 * 2 + 1 = 5 bytes. The text is built in loops, so a million
    // levels need no recursion here.
    text.reserve(levels * (open.size() + 1) + 1);
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += '1';
    text.append(levels, shape == Shape::objects ? '}' : ']');
    return text;
}

std::string argument_refusal(std::string_view key, std::string_view command) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + kTooDeep;
}

// Runs an already parsed message on a fresh state and checks that it is answered exactly once
// before returning the envelope.
std::string run_message(BridgeMessage message) {
    AppState state;
    Platform platform;
    std::string envelope;
    int calls = 0;
    run_command_message(state, platform, std::move(message), [&](std::string text) {
        ++calls;
        envelope = std::move(text);
    });
    EXPECT_EQ(calls, 1);
    return envelope;
}

// The parameters are the number of levels and the kind of bracket, so each test body runs for
// every combination listed below.
class DeepMessages : public ::testing::TestWithParam<std::tuple<std::size_t, Shape>> {
protected:
    std::string deep() const { return nested(std::get<0>(GetParam()), std::get<1>(GetParam())); }
};

TEST_P(DeepMessages, OutsideTheArgumentsTheWholeMessageIsRefused) {
    const std::string d = deep();
    // Places the deep value as the whole message, as service, as name, under an unknown key before
    // and after the rest, and inside an args array. An array offers no key to blame, so it is
    // refused like the others.
    const std::string messages[] = {
        d,
        R"({"service":)" + d + R"(,"name":"checkout_book","args":{}})",
        R"({"service":"cmd","name":)" + d + R"(,"args":{}})",
        R"({"x":)" + d + R"(,"service":"cmd","name":"checkout_book","args":{"studentId":1,"bookId":"B2"}})",
        R"({"service":"cmd","name":"checkout_book","args":{"studentId":1,"bookId":"B2"},"y":)" + d + "}",
        R"({"service":"cmd","name":"checkout_book","args":[)" + d + "]}",
    };
    for (const auto& text : messages) {
        auto parsed = parse_bridge_message(text);
        ASSERT_FALSE(parsed) << text.substr(0, 80);
        // The byte position differs from case to case, so just the beginning of the error is
        // compared.
        EXPECT_EQ(parsed.error().rfind(std::string(kTooDeep) + " at byte ", 0), 0u) << parsed.error();
    }
}

TEST_P(DeepMessages, ADeepArgumentIsRefusedByItsCommandNamingTheKey) {
    const std::string d = deep();
    // In the last case bookId comes first in the text, yet studentId is named: the order in which
    // checkout_book reads its arguments decides, not their order in the message.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"studentId":)" + d + R"(,"bookId":"B2"})", "studentId"},
        {R"({"studentId":1,"bookId":)" + d + "}", "bookId"},
        {R"({"bookId":)" + d + R"(,"studentId":)" + d + "}", "studentId"},  // the first one read answers
    };
    for (const auto& [args, key] : cases) {
        const std::string text = R"({"service":"cmd","name":"checkout_book","args":)" + args + "}";
        auto parsed = parse_bridge_message(text);
        // Parsing succeeds despite the deep value; the refusal is kept with its key and comes out
        // when the command reads that argument.
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(run_message(std::move(*parsed)), err_text_envelope(argument_refusal(key, "checkout_book")));
    }

    // The name may come after the arguments; the args object itself may be the deep value.
    auto late_name = parse_bridge_message(R"({"args":{"bookId":)" + d + R"(},"service":"cmd","name":"return_book"})");
    ASSERT_TRUE(late_name) << late_name.error();
    EXPECT_EQ(run_message(std::move(*late_name)), err_text_envelope(argument_refusal("bookId", "return_book")));
    // With objects, the outermost level serves as args and holds one key, "a", which is refused.
    // login_admin does not ask for "a" and so complains about its missing password. With arrays,
    // args would be an array and the whole message would be refused.
    if (std::get<1>(GetParam()) == Shape::objects) {
        auto deep_args = parse_bridge_message(R"({"service":"cmd","name":"login_admin","args":)" + d + "}");
        ASSERT_TRUE(deep_args) << deep_args.error();
        EXPECT_EQ(run_message(std::move(*deep_args)), err_text_envelope("command login_admin missing required key password"));
    }

    // An element of a streamed byte list, and a repeated key whose last value is a sound one.
    auto bytes = parse_command_args(R"({"bytes":[1,)" + d + R"(,2],"code":)" + d + R"(,"code":"101"})");
    ASSERT_TRUE(bytes) << bytes.error();
    ArgReader reader("preview_student_import", *bytes);
    // One deep element among sound bytes refuses the whole list under its key.
    EXPECT_EQ(reader.bytes("bytes").error(), argument_refusal("bytes", "preview_student_import"));
    // The later "code" replaces the earlier one together with its refusal, so the last value
    // counts here as well.
    EXPECT_EQ(reader.text("code").value(), "101");
}

// Both sizes are far above the limit of 64; at a million levels, code that recursed once per level
// would be likely to exhaust the call stack.
INSTANTIATE_TEST_SUITE_P(LevelsAndShapes, DeepMessages,
                         ::testing::Combine(::testing::Values(std::size_t{10'000}, std::size_t{1'000'000}),
                                            ::testing::Values(Shape::objects, Shape::arrays)));

// Every command, given every argument key nested too deep, answers once; where it reads an
// argument, with the refusal naming command and key.
TEST(DeepArguments, EveryCommandAnswersEveryDeepKeyWithItsRefusal) {
    // The names must be distinct, because the number of refused keys is compared with the length
    // of this list. A command reading a key that is not listed here would not meet a deep value
    // for it.
    const char* keys[] = {"bookId",   "bookIds",   "bytes",     "code",   "confirmation",   "dates",
                          "endDate",  "input",     "inputs",    "isbn",   "loanId",         "newBookId",
                          "page",     "pageSize",  "password",  "query",  "recoveryPassword", "selectedBookId",
                          "shelf",    "sourceBookId", "startDate", "studentId", "syncIsbnCopies", "targetClass",
                          "currentPassword", "newPassword", "pdfBytes", "student", "book", "count"};
    std::string args = "{";
    // The text starts as "{", so a size above 1 means that a key has already been written and a
    // comma is due.
    for (const char* key : keys) args += std::string(args.size() > 1 ? "," : "") + "\"" + key + "\":" + nested(10'000, Shape::objects);
    args += "}";
    auto parsed = parse_command_args(args);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->refused.size(), std::size(keys));

    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const std::string name(command_name(static_cast<CommandId>(i)));
        // State and arguments are new for each command: one command cannot change the outcome of
        // the next, and the call takes its copy of the arguments away.
        AppState state;
        CommandArgs copy = *parsed;
        int calls = 0;
        std::string answer;
        CommandCall call{name, std::move(copy), [&](bool, std::string json) {
                             ++calls;
                             answer = std::move(json);
                         }};
        // A false return means that the command was not dispatched, so no answer is expected from
        // it.
        if (!dispatch_command(state, platform, std::move(call))) continue;  // not built
        EXPECT_EQ(calls, 1) << name;
        // A command that reads no argument may answer in its own way; the wording is checked when
        // the answer is an argument refusal.
        if (answer.find("invalid args") != std::string::npos)
            EXPECT_NE(answer.find(std::string("for command `") + name + "`: " + kTooDeep), std::string::npos) << answer;
    }
}

// Checks the exact border, first through argument parsing, where the args object itself uses up
// one level, and then through the flat scan, where counting starts at the outermost bracket.
TEST(DeepArguments, TheLimitIsSixtyFourLevelsFromTheRoot) {
    // The argument object is the first level; a value nested 63 levels inside it is the 64th.
    auto within = parse_command_args(R"({"query":)" + nested(63, Shape::arrays) + "}");
    ASSERT_TRUE(within) << within.error();
    EXPECT_TRUE(within->refused.empty());
    // One level for the object plus 64 arrays makes 65, so the argument is refused while the parse
    // as a whole still succeeds.
    auto beyond = parse_command_args(R"({"query":)" + nested(64, Shape::arrays) + "}");
    ASSERT_TRUE(beyond) << beyond.error();
    EXPECT_EQ(beyond->refused.at("query"), kTooDeep);

    EXPECT_EQ(find_excess_nesting(nested(64, Shape::objects)), std::nullopt);
    // The result is the byte position of the first bracket that is too deep: 64 allowed brackets
    // fill bytes 0 to 63, so the 65th stands at 64.
    EXPECT_EQ(find_excess_nesting(nested(65, Shape::arrays)), 64u);
    // Brackets inside strings are text, not nesting.
    EXPECT_EQ(find_excess_nesting("[\"" + std::string(100, '[') + "\\\"\"]"), std::nullopt);
}

}  // namespace
}  // namespace sorvek
