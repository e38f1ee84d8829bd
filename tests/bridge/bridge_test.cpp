/*
 * Checks the bridge between the page and the native side: which service names are known, which
 * envelope a command message gets and how an event is written as script. For commands, run parses
 * the text, passes the message to run_command_message and records what the callback receives. The
 * event tests look at the finished script text, because the page will execute it.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "bridge/page_event.h"

namespace sorvek {
namespace {

TEST(BridgeServices, OnlyTheEightNamedServicesAreKnown) {
    // Names must match exactly: another case, a trailing blank or an empty name makes a service
    // unknown.
    const std::pair<const char*, bool> cases[] = {
        {"cmd", true},
        {"dialog.open", true},
        {"dialog.save", true},
        {"dialog.message", true},
        {"dialog.confirm", true},
        {"updater.check", true},
        {"updater.download_and_install", true},
        {"process.restart", true},
        {"process.exit", false},
        {"plugin:process|exit", false},
        {"window.set_size", false},
        {"CMD", false},
        {"cmd ", false},
        {"", false},
    };
    for (const auto& [name, known] : cases) EXPECT_EQ(find_bridge_service(name).has_value(), known) << name;
}

// Calls are counted separately because a second answer would simply overwrite the first envelope.
struct Answer {
    int calls = 0;
    std::string envelope;
};

Answer run(std::string_view text) {
    // A new state for each message means that no admin session exists, hence the inactive status
    // expected below.
    AppState state;
    Platform platform;
    Answer answer;
    auto message = parse_bridge_message(text);
    EXPECT_TRUE(message.has_value()) << text;
    // The callback writes to a local by reference, and that local is read right after the call, so
    // these commands must answer before the call returns.
    run_command_message(state, platform, std::move(*message), [&answer](std::string envelope) {
        ++answer.calls;
        answer.envelope = std::move(envelope);
    });
    return answer;
}

TEST(BridgeCommands, EveryCallIsAnsweredOnceWithItsEnvelope) {
    // A message without a name still parses and is treated as having an empty one, which explains
    // the two blanks in "command  not found".
    const std::pair<const char*, const char*> cases[] = {
        // A built command answers its JSON value under "ok".
        {R"({"service":"cmd","name":"get_admin_session_status","args":{}})", R"({"ok":{"active":false,"secondsLeft":null}})"},
        // Unknown names and names not matching exactly are refused with the shell's own text.
        {R"({"service":"cmd","name":"drop_everything","args":{}})", R"({"err":"command drop_everything not found"})"},
        {R"({"service":"cmd","name":"Logout_admin"})", R"({"err":"command Logout_admin not found"})"},
        {R"({"service":"cmd"})", R"({"err":"command  not found"})"},
    };
    for (const auto& [message, expected] : cases) {
        Answer answer = run(message);
        EXPECT_EQ(answer.calls, 1) << message;
        EXPECT_EQ(answer.envelope, expected) << message;
    }
}

TEST(BridgeCommands, ErrorTextsAreJsonEncoded) {
    EXPECT_EQ(err_text_envelope("a \"quoted\" \\ line\nnext"), R"({"err":"a \"quoted\" \\ line\nnext"})");
    EXPECT_EQ(refused_service_text("fs.write"), "service fs.write not allowed");
}

TEST(PageEvents, PayloadAndNameAreJsonNotScriptText) {
    // Pasted in raw, this text would close the string and the call and start code of its own; as
    // JSON it must remain one string.
    const std::string hostile = "\"));alert(1);//</script>\u2028<img src=x onerror=alert(1)>";
    const std::string script = page_event_script("shutdown-backup-failed", Json(hostile));
    // Searching backwards from position 0 can match at the very start alone, so 0 means that the
    // script begins with this text.
    EXPECT_EQ(script.rfind("window.dispatchEvent(new CustomEvent(\"shutdown-backup-failed\", {detail: \"", 0), 0u);
    EXPECT_EQ(script.substr(script.size() - 4), "}));");
    // Quotes are escaped and everything outside ASCII (U+2028 included) is written as \u escapes.
    EXPECT_NE(script.find(R"(\"));alert(1);//</script>\u2028<img)"), std::string::npos);
    for (unsigned char c : script) EXPECT_LT(c, 0x80);
    // A raw line break would end a JavaScript string literal.
    EXPECT_EQ(script.find('\n'), std::string::npos);
}

TEST(PageEvents, InvalidUtf8IsReplacedNotPassedThrough) {
    // The literal is split so that the b is not read as a further digit of the hex escape. The
    // stray byte must come out as U+FFFD, written in ASCII as an escape.
    const std::string script = page_event_script("x", Json(std::string("a\xff" "b")));
    EXPECT_NE(script.find(R"("a\ufffdb")"), std::string::npos) << script;
}

}  // namespace
}  // namespace sorvek
