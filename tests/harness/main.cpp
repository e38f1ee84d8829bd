// sorvek-harness: runs the real dispatcher on a real AppState behind loopback HTTP (see --help).
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "db/migration_work_folder.h"
#include "harness_options.h"
#include "harness_server.h"
#include "platform/production_platform.h"
#include "platform/user_locale.h"

using namespace sorvek;

namespace {
// Local midnight of a calendar date.
std::chrono::system_clock::time_point local_midnight(std::chrono::year_month_day date) {
    std::tm tm{};
    tm.tm_year = int(date.year()) - 1900;
    tm.tm_mon = int(unsigned(date.month())) - 1;
    tm.tm_mday = int(unsigned(date.day()));
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The clock of --today: that date, with the time of day running on from now.
void shift_wall_clock(Platform& platform, std::chrono::year_month_day today) {
    const auto offset = local_midnight(today) - local_midnight(local_today(platform));
    platform.wall_now = [offset] { return std::chrono::system_clock::now() + offset; };
}

void wait_for_stop_signal() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    int received = 0;
    sigwait(&stops, &received);
    stop_harness_server();
}
}  // namespace

int main(int argc, char** argv) {
    take_user_locale();
    remove_leftover_migration_folders();
    auto options = parse_harness_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", options.error().c_str(), kHarnessHelp);
        return 2;
    }
    if (options->help) {
        std::fputs(kHarnessHelp, stdout);
        return 0;
    }
    // SIGTERM is taken by one thread only, so the server's threads never see it.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread(wait_for_stop_signal).detach();

    HarnessClock clock;
    AppState state([&clock] { return clock.now(); });
    Platform platform = make_production_platform(options->opener);
    if (options->today) shift_wall_clock(platform, *options->today);
    if (options->catalogue_base) {
        platform.online.open_library_base = *options->catalogue_base;
        platform.online.open_library_covers_base = *options->catalogue_base;
        platform.online.google_books_base = *options->catalogue_base;
    }
    if (options->catalogue_ca) platform.online.trusted_certificates = *options->catalogue_ca;
    platform.online.resolve = options->resolve;
    platform.online.cover_allowed_addresses = options->cover_allowed_addresses;
    return run_harness_server(*options, state, platform, clock);
}
