/*
 * Checks how command arguments are decoded from JSON text and which error sentence each bad value
 * gives. Most cases are table rows: the text is parsed, an ArgReader named after the command
 * decodes one key, and the outcome is flattened to a string for comparison. Separate tests cover
 * byte lists, which have their own path through the parser, and the bridge message that wraps a
 * command's name, service and arguments.
 */
#include <gtest/gtest.h>

#include "app/command_args.h"

namespace sorvek {
namespace {

// Each kind selects one ArgReader method in decode, so a new kind needs a case there too.
enum class Kind { Text, OptText, Int, OptInt, NonNeg, Flag, OptFlag, Texts, ByteList, Value };

// Decodes key "k" of `args` as `kind`; answers "ok:<value as JSON>" or "err:<text>".
std::string decode(Kind kind, std::string_view args_text) {
    auto args = parse_command_args(args_text);
    if (!args) return "parse:" + args.error();
    ArgReader reader("cmd_name", *args);
    // Flattens a reader result. The compile-time test picks out results that hold an optional,
    // whose empty state prints as "ok:none"; a JSON null read as a plain value prints as "ok:null"
    // instead.
    auto done = [](auto result) -> std::string {
        if (!result) return "err:" + result.error();
        if constexpr (requires { result->has_value(); }) {
            return *result ? "ok:" + Json(**result).dump() : std::string("ok:none");
        } else {
            return "ok:" + Json(*result).dump();
        }
    };
    switch (kind) {
        case Kind::Text: return done(reader.text("k"));
        case Kind::OptText: return done(reader.optional_text("k"));
        case Kind::Int: return done(reader.integer("k"));
        case Kind::OptInt: return done(reader.optional_integer("k"));
        case Kind::NonNeg: return done(reader.non_negative_integer("k"));
        case Kind::Flag: return done(reader.flag("k"));
        case Kind::OptFlag: return done(reader.optional_flag("k"));
        case Kind::Texts: return done(reader.texts("k"));
        case Kind::ByteList: return done(reader.bytes("k"));
        case Kind::Value: return done(reader.json_value("k"));
    }
    return "?";
}

struct Case {
    Kind kind;
    const char* args;
    const char* expected;  // "ok:..." exactly, or "err" followed by a part of the error text
};

TEST(ArgReader, DecodesEveryKindByItsRules) {
    // The table rows keep bare pointers into this string, so it must be declared before them and
    // stay unchanged while they are in use.
    const std::string missing = "err:command cmd_name missing required key k";
    // The rows pin the edges of each kind. Integers run from the smallest to the largest i64, and
    // one more is an invalid value, while non-negative ones reach the largest u64. 12.0 and 1e2
    // are refused although they are whole numbers, because they are written as floating point.
    // Null means absent for an optional kind, but for a required text, integer or flag it is a
    // type error, not a missing key.
    const Case cases[] = {
        {Kind::Text, R"({"k":"  a b "})", R"(ok:"  a b ")"},  // passed on unchanged
        {Kind::Text, R"({})", missing.c_str()},
        {Kind::Text, R"({"k":null})", "err:invalid args `k` for command `cmd_name`: invalid type: null, expected a string"},
        {Kind::Text, R"({"k":5})", "err:invalid args `k` for command `cmd_name`: invalid type: integer `5`"},
        {Kind::Text, R"({"K":"x"})", missing.c_str()},  // keys are case-sensitive
        {Kind::OptText, R"({})", "ok:none"},
        {Kind::OptText, R"({"k":null})", "ok:none"},
        {Kind::OptText, R"({"k":""})", R"(ok:"")"},
        {Kind::OptText, R"({"k":1})", "err:invalid args `k`"},
        {Kind::Int, R"({"k":-9223372036854775808})", "ok:-9223372036854775808"},
        {Kind::Int, R"({"k":9223372036854775807})", "ok:9223372036854775807"},
        {Kind::Int, R"({"k":9223372036854775808})", "err:invalid args `k` for command `cmd_name`: invalid value: integer `9223372036854775808`, expected i64"},
        {Kind::Int, R"({"k":12.0})", "err:invalid args `k` for command `cmd_name`: invalid type: floating point `12.0`, expected i64"},
        {Kind::Int, R"({"k":1e2})", "err:invalid args `k`"},
        {Kind::Int, R"({"k":"12"})", "err:invalid args `k` for command `cmd_name`: invalid type: string \"12\", expected i64"},
        {Kind::Int, R"({"k":null})", "err:invalid args `k`"},
        {Kind::OptInt, R"({"k":null})", "ok:none"},
        {Kind::OptInt, R"({})", "ok:none"},
        {Kind::OptInt, R"({"k":"7"})", "err:invalid args `k`"},
        {Kind::OptInt, R"({"k":-3})", "ok:-3"},
        {Kind::NonNeg, R"({"k":0})", "ok:0"},
        {Kind::NonNeg, R"({"k":18446744073709551615})", "ok:18446744073709551615"},
        {Kind::NonNeg, R"({"k":-1})", "err:invalid args `k` for command `cmd_name`: invalid value: integer `-1`, expected u64"},
        {Kind::NonNeg, R"({"k":1.5})", "err:invalid args `k`"},
        {Kind::Flag, R"({"k":true})", "ok:true"},
        {Kind::Flag, R"({"k":1})", "err:invalid args `k` for command `cmd_name`: invalid type: integer `1`, expected a boolean"},
        {Kind::Flag, R"({"k":null})", "err:invalid args `k`"},
        {Kind::OptFlag, R"({"k":null})", "ok:none"},
        {Kind::OptFlag, R"({"k":"true"})", "err:invalid args `k`"},
        {Kind::Texts, R"({"k":[]})", "ok:[]"},
        {Kind::Texts, R"({"k":["a","b"]})", R"(ok:["a","b"])"},
        {Kind::Texts, R"({"k":["a",2]})", "err:invalid args `k`"},
        {Kind::Texts, R"({"k":"a"})", "err:invalid args `k`"},
        {Kind::ByteList, R"({"k":[37,80,68,70]})", "ok:[37,80,68,70]"},
        {Kind::Value, R"({"k":null})", "ok:null"},
        {Kind::Value, R"({"k":{"a":[1]}})", R"(ok:{"a":[1]})"},
        {Kind::Value, R"({})", missing.c_str()},
        {Kind::Text, R"([1,2])", missing.c_str()},  // a payload that is no object has no keys
    };
    for (const auto& c : cases) {
        const std::string got = decode(c.kind, c.args);
        const std::string want = c.expected;
        // Successes must match exactly, errors only by their beginning. A row that ends after the
        // key accepts any reason, while a longer row also fixes the type or value reported.
        if (want.starts_with("ok:")) {
            EXPECT_EQ(got, want) << c.args;
        } else {
            EXPECT_TRUE(got.starts_with(want)) << c.args << " gave " << got;
        }
    }
}

// Byte lists under the keys "bytes" and "pdfBytes" are streamed, not held as a JSON tree.
TEST(ArgReader, StreamsByteListsAndRefusesAnythingButBytes) {
    // An element must be an integer from 0 to 255, so 256 and -1 fail, and so does 1.0 because of
    // its notation. A list is refused as a whole: 37 and 80 are not returned when 256 follows
    // them.
    const Case cases[] = {
        {Kind::ByteList, R"({"bytes":[]})", "ok:[]"},
        {Kind::ByteList, R"({"bytes":[0,255,37]})", "ok:[0,255,37]"},
        {Kind::ByteList, R"({"bytes":[37,80,256]})", "err:invalid args `bytes` for command `cmd_name`: invalid value: integer `256`, expected u8"},
        {Kind::ByteList, R"({"bytes":[37,-1]})", "err:invalid args `bytes`"},
        {Kind::ByteList, R"({"bytes":[37,1.0]})", "err:invalid args `bytes` for command `cmd_name`: invalid type: floating point `1.0`, expected u8"},
        {Kind::ByteList, R"({"bytes":[37,[1]]})", "err:invalid args `bytes`"},
        {Kind::ByteList, R"({"bytes":[37,"a"]})", "err:invalid args `bytes`"},
        {Kind::ByteList, R"({"bytes":"JVBERi0="})", "err:invalid args `bytes` for command `cmd_name`: invalid type: string \"JVBERi0=\", expected a sequence"},
        {Kind::ByteList, R"({"bytes":null})", "err:invalid args `bytes`"},
        {Kind::ByteList, R"({})", "err:command cmd_name missing required key bytes"},
        {Kind::ByteList, R"({"bytes":[1,2],"bytes":"x"})", "err:invalid args `bytes`"},  // the last value counts
    };
    for (const auto& c : cases) {
        std::string args = c.args;
        auto parsed = parse_command_args(args);
        // Parsing must succeed even for rows with a bad list. The fault is kept with the arguments
        // and comes out only when the reader is asked for that key, so the error can name the
        // command.
        ASSERT_TRUE(parsed) << args;
        ArgReader reader("cmd_name", *parsed);
        auto got = reader.bytes("bytes");
        const std::string text = got ? "ok:" + Json(*got).dump() : "err:" + got.error();
        if (std::string(c.expected).starts_with("ok:")) EXPECT_EQ(text, c.expected) << args;
        else EXPECT_TRUE(text.starts_with(c.expected)) << args << " gave " << text;
    }
}

TEST(ArgReader, StopsStoringAByteListAtTheCapButStillChecksEveryElement) {
    // The real cap (one byte over the largest file limit) is exercised by the decoding benchmark.
    static_assert(kByteListCap == 100'000'001);
    // The second argument lowers the cap to 4, so of seven elements the first four are kept and
    // the call still succeeds.
    auto parsed = parse_command_args(R"({"bytes":[1,2,3,4,5,6,7]})", 4);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*ArgReader("cmd_name", *parsed).bytes("bytes"), (Bytes{1, 2, 3, 4}));
    // The 700 stands seventh, past the cap of 4, yet it must still make the list fail.
    parsed = parse_command_args(R"({"bytes":[1,2,3,4,5,6,700]})", 4);
    EXPECT_FALSE(ArgReader("cmd_name", *parsed).bytes("bytes"));
}

// The service comes last in this message, after the arguments, so the result must not depend on
// the order of the keys.
TEST(BridgeMessage, ReadsServiceNameAndArgsWithStreamedBytes) {
    auto message = parse_bridge_message(
        R"({"name":"save_inventory_pdf","args":{"bytes":[37,80],"nested":{"bytes":[1,2]}},"service":"cmd"})");
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->service, "cmd");
    EXPECT_EQ(message->name, "save_inventory_pdf");
    ArgReader reader(message->name, message->args);
    // The streamed bytes must be reachable through a reader built from the message, just as with
    // arguments parsed on their own.
    EXPECT_EQ(*reader.bytes("bytes"), (Bytes{37, 80}));
    // Only top-level argument keys are streamed; deeper values stay plain JSON.
    EXPECT_EQ(reader.json_value("nested")->dump(), R"({"bytes":[1,2]})");

    // Text that is cut off and a message without a service are both refused.
    EXPECT_FALSE(parse_bridge_message("{\"service\":\"cmd\""));
    EXPECT_FALSE(parse_bridge_message(R"({"name":"x"})"));
    // Arguments that are not an object do not fail the message. They count as an empty set, so a
    // required key is reported later, when a command reads it.
    auto no_args = parse_bridge_message(R"({"service":"cmd","name":"x","args":"text"})");
    ASSERT_TRUE(no_args);
    EXPECT_TRUE(no_args->args.object.empty());
}

}  // namespace
}  // namespace sorvek
