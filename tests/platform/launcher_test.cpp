/*
 * Starts real handlers through ProgramLauncher and judges them by what they leave on disk or by
 * the result of open. The first test lets a script record its arguments and any inherited
 * descriptor; the second gives open programs that cannot run.
 */
#include "platform/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// Waits up to 5 seconds (500 turns of 10 ms) for the handler's file. If it never appears, the text
// returned is empty and the caller's comparison fails.
std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the writer finish
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Launcher, HandsTheTargetOverAsOneArgumentWithoutAShell) {
    test::TempFolder folder;
    const auto script = folder / "handler";
    const auto out = folder / "args.txt";
    // A descriptor of ours without close-on-exec must not reach the handler.
    const int ours = ::open(script.parent_path().c_str(), O_RDONLY);
    ASSERT_GE(ours, 0);
    const std::string fd = std::to_string(ours);
    // The script writes to a .tmp name and renames it at the end, so args.txt appears only once it
    // is complete.
    test::write_file(script, "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; [ -e /proc/$$/fd/" + fd +
                                 " ] && echo leaked; } > " + out.string() + ".tmp\nmv " + out.string() + ".tmp " +
                                 out.string() + "\n");
    ::chmod(script.c_str(), 0700);

    // A shell would split this at the blanks and run the touch.
    const std::string target = "/tmp/Etiket $(touch " + (folder / "pwned").string() + "); `id` 'x'.pdf";
    ProgramLauncher launcher(script.string());
    ASSERT_TRUE(launcher.open(target));
    EXPECT_EQ(wait_for_file(out), "[" + target + "]\n");
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    ::close(ours);
}

TEST(Launcher, AProgramThatCannotStartIsReported) {
    test::TempFolder folder;
    EXPECT_FALSE(ProgramLauncher("sorvek-no-such-program-here").open("/tmp/x.pdf"));
    const auto not_executable = folder / "plain";
    test::write_file(not_executable, "not a program");
    ::chmod(not_executable.c_str(), 0600);
    EXPECT_FALSE(ProgramLauncher(not_executable.string()).open("/tmp/x.pdf"));
    const auto bad_format = folder / "bad";
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    test::write_file(bad_format, "\x7f" "ELF garbage");
    ::chmod(bad_format.c_str(), 0700);
    EXPECT_FALSE(ProgramLauncher(bad_format.string()).open("/tmp/x.pdf"));
}

}  // namespace
}  // namespace sorvek
