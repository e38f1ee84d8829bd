/*
 * Checks that a new file is stored whole or not at all, and that a name already in use is left
 * alone. The tests compare the returned error and then look at the folder, because a failed store
 * must also leave no file behind. Failures come from real conditions, such as permissions and a
 * file-size limit, and from faults or a hook set inside the store steps. Those settings and the
 * process limits outlast a single call, so each test has to put them back before it ends.
 */
#include "common/new_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/new_file_faults.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The span only borrows the text, which must live until the store call returns.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(NewFile, StoresTheBytesWholeUnderAFreeName) {
    test::TempFolder folder;
    std::string bytes(3 * (1 << 20) + 17, '\0');  // spans several read-back chunks
    // The pattern repeats every 251 bytes (0, 131, 11 and so on). That length does not divide a
    // power-of-two chunk size, so a chunk that is repeated or swapped shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    EXPECT_EQ(write_new_file_verified(folder / "a.pdf", as_bytes(bytes)), NewFileError::none);
    EXPECT_EQ(read_all(folder / "a.pdf"), bytes);

    EXPECT_EQ(write_new_file_verified(folder / "empty", {}), NewFileError::none);
    EXPECT_EQ(fs::file_size(folder / "empty"), 0u);
}

TEST(NewFile, ATakenNameIsNeverTouched) {
    test::TempFolder folder;
    test::write_file(folder / "a.pdf", "earlier report");
    EXPECT_EQ(write_new_file_verified(folder / "a.pdf", as_bytes("%PDF-new")), NewFileError::name_taken);
    EXPECT_EQ(read_all(folder / "a.pdf"), "earlier report");

    // A dangling link is a taken name too: the file is not created through it.
    fs::create_symlink(folder / "elsewhere.pdf", folder / "link.pdf");
    EXPECT_EQ(write_new_file_verified(folder / "link.pdf", as_bytes("%PDF-new")), NewFileError::name_taken);
    EXPECT_FALSE(fs::exists(folder / "elsewhere.pdf"));
}

TEST(NewFile, AMissingOrClosedFolderCannotCreate) {
    test::TempFolder folder;
    // The parent folder is not created on the way.
    EXPECT_EQ(write_new_file_verified(folder / "missing" / "a.pdf", as_bytes("%PDF-")), NewFileError::cannot_create);
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(folder / "closed");
    chmod((folder / "closed").c_str(), 0500);
    EXPECT_EQ(write_new_file_verified(folder / "closed" / "a.pdf", as_bytes("%PDF-")), NewFileError::cannot_create);
    // The folder gets its write permission back for the clean-up of the temporary folder.
    chmod((folder / "closed").c_str(), 0700);
}

TEST(NewFile, AFileThatCannotBeWrittenWholeIsRemoved) {
    // A file-size limit lets the name be created and the first kilobyte written, then refuses the rest.
    test::TempFolder folder;
    std::string bytes(4096, 'x');
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
    // limit, which the restore below relies on.
    small.rlim_cur = 1000;
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error that the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto outcome = write_new_file_verified(folder / "big.pdf", as_bytes(bytes));
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // might go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(outcome, NewFileError::cannot_write);
    EXPECT_FALSE(fs::exists(folder / "big.pdf"));
}

TEST(NewFile, EachFailedStepIsToldApartAndItsFileRemoved) {
    test::TempFolder folder;
    const std::pair<test::StoreFault, NewFileError> cases[] = {
        {test::StoreFault::write, NewFileError::cannot_write},
        {test::StoreFault::read_back, NewFileError::cannot_read_back},
        {test::StoreFault::content, NewFileError::content_differs},
    };
    for (const auto& [fault, outcome] : cases) {
        test::StoreFaultScope scope(fault);
        EXPECT_EQ(write_new_file_verified(folder / "a.pdf", as_bytes("%PDF-1.7 %%EOF")), outcome)
            << test::store_fault_name(fault);
        EXPECT_TRUE(fs::is_empty(folder.path())) << test::store_fault_name(fault);
    }
    // The last scope has ended, so the same name and bytes are now stored: the faults left nothing
    // behind that blocks the name.
    EXPECT_EQ(write_new_file_verified(folder / "a.pdf", as_bytes("%PDF-1.7 %%EOF")), NewFileError::none);
}

TEST(NewFile, AnyDifferenceInLengthOrByteIsAContentDifference) {
    // Another program changes the file between the flush and the read-back: shorter, one byte
    // other, or longer across a read-back chunk.
    test::TempFolder folder;
    // Five bytes more than 1 MiB, so the shortened and altered cases differ only at the very end
    // of the file.
    const std::string bytes((1 << 20) + 5, 'p');
    const std::vector<std::function<void(const fs::path&)>> changes = {
        [&](const fs::path& p) { fs::resize_file(p, bytes.size() - 1); },
        [&](const fs::path& p) {
            // Opening for both reading and writing keeps the content, where writing alone would
            // empty the file. Just the last byte changes, from 'p' to 'q', and the length stays
            // the same.
            std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(bytes.size() - 1));
            f.put('q');
        },
        [&](const fs::path& p) { fs::resize_file(p, bytes.size() + (1 << 20)); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        set_new_file_test_hook([&, i](NewFileStep step, const fs::path& p) {
            // The change is made at the read-back step, after the bytes were written; at other
            // steps the hook leaves the file alone.
            if (step == NewFileStep::read_back) changes[i](p);
            return true;
        });
        EXPECT_EQ(write_new_file_verified(folder / "a.pdf", as_bytes(bytes)), NewFileError::content_differs) << i;
        EXPECT_TRUE(fs::is_empty(folder.path())) << i;
    }
    // The hook is shared by the whole process and refers to this test's locals, so it must be
    // cleared before they go.
    set_new_file_test_hook({});
}

}  // namespace
}  // namespace sorvek
