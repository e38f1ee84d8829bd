// What every benchmark shares: the school-size library (an encrypted file the program opens and a
// plain SQLite copy with the same schema, indexes and rows), the dispatcher call, and interleaved
// medians printed as one table row.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "db/connection.h"
#include "platform/platform.h"

namespace sorvek::bench {

// 50,000 copies (SOR0 … SOR49999, every third sharing an ISBN), 2,000 students in 20 classes, and
// 200,000 loans spread at random over copies, students and five school years, as a real library's
// are (loans built in sequence would read neighbouring pages and flatter the figures). One loan in
// fifty is still open, most of those overdue; their copies (SOR45000 on) are lent. 200 reservations.
class BenchLibrary {
public:
    // Builds both files under a new temporary folder; `extra_sql` runs on both after the library.
    explicit BenchLibrary(const std::string& name, const std::string& extra_sql = {});
    ~BenchLibrary();
    BenchLibrary(const BenchLibrary&) = delete;
    BenchLibrary& operator=(const BenchLibrary&) = delete;

    bool ok() const { return ok_; }
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& encrypted() const { return encrypted_; }
    const std::filesystem::path& plain() const { return plain_; }
    // Folders under root(), a random compatibility key, the real clock; the Downloads folder is
    // root()/"Downloads", made.
    Platform& platform() { return platform_; }
    AppState& state() { return state_; }
    // Starts an administrator session, as a sign-in does, for the commands that need one.
    bool sign_in_admin();

    // A new read-write connection to the plain copy, set up as the program sets up its own.
    std::optional<sql::Database> open_plain() const;
    // The encrypted open alone: key derivation, the first query and the schema contract.
    bool open_encrypted() const;

private:
    bool ok_ = false;
    std::filesystem::path root_, encrypted_, plain_;
    Platform platform_;
    AppState state_;
};

// One command through the dispatcher; an error answer is printed and gives false. `reply` receives
// the answer's JSON text when given.
bool dispatch(AppState& state, Platform& platform, const std::string& name, const std::string& args,
              std::string* reply = nullptr);

double milliseconds(const std::function<bool()>& run);

// Resident and peak resident memory of this process in kilobytes (VmRSS, VmHWM of
// /proc/self/status); -1 when the field cannot be read.
long status_kilobytes(const char* field);
// Starts a new peak: the kernel sets VmHWM back to the current resident size.
void reset_peak();
double median(std::vector<double> values);

struct Figures {
    double ours = 0, plain = 0, open = 0;
};

// Runs the three measures round by round, so the machine's other work weighs on all three alike,
// and answers their medians.
Figures measure_interleaved(int rounds, const std::function<bool(int)>& ours, const std::function<bool(int)>& plain,
                            const std::function<bool()>& open);

// The table of `make bench`: command, ours, plain SQLite, the encrypted open alone, ratio, goal.
void print_table_header();
void print_table_row(const std::string& name, const Figures& figures, double ratio, const std::string& goal);

}  // namespace sorvek::bench
