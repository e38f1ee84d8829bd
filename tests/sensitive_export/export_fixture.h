// An administrator with a selected library database holding a few rows of every kind, a fixed
// local day (2026-10-05) and a temporary folder of its own for the exports' work folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/sql.h"
#include "support/admin_fixture.h"

namespace sorvek::test {

class ExportFixture : public AdminFixture {
public:
    void SetUp() override;
    void TearDown() override;

    // The rows of a table counted in a plaintext file opened without a key.
    static std::int64_t plain_count(const std::filesystem::path& file, std::string_view table);
    // Entries of the system's temporary folder (TMPDIR of this test) whose names start with `prefix`.
    std::vector<std::filesystem::path> temporary_entries(std::string_view prefix = "sorvek_cloud_goc_") const;

    TempFolder exports;
    TempFolder temporary;

private:
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
};

// Runs `work` in a child process, as a run of the program that is killed on the way: answers
// whether the child ended by SIGKILL (`kill_now` in a seam of `work` does that).
bool killed_in_child(const std::function<void()>& work);
void kill_now();

// Runs a program with its arguments (no shell) and answers what it wrote to its output.
std::string program_output(const std::vector<std::string>& argv);

}  // namespace sorvek::test
