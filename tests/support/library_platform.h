// A Platform for tests of the database layer and the access commands: the three default places
// under a private temporary folder and a compatibility key of the test's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/test_database.h"

namespace sorvek::test {

// Places: <root>/data/Sorvek_Vaduvodoz, <root>/state/Sorvek_Vaduvodoz, <root>/home/Sorvek_Vaduvodoz_Data
// (none of them created). `secrets` may be null for tests that meet no key vault.
Platform library_platform(const std::filesystem::path& root, std::shared_ptr<SecretStore> secrets = nullptr);

// Runs a fixed script on the database opened read-write with `key`; fails the test on an error.
void run_sql(const std::filesystem::path& database, std::string_view key, std::string_view script);

// A wall clock fixed at the given local date and time (and milliseconds).
std::function<std::chrono::system_clock::time_point()> fixed_local_time(int year, int month, int day, int hour,
                                                                         int minute, int second, int millisecond);

// The failure's sentence, or an empty text for a success.
template <class T>
std::string error_of(const Result<T>& outcome) {
    return outcome ? std::string() : outcome.error();
}

// File mode bits (permissions only).
unsigned file_mode(const std::filesystem::path& path);

}  // namespace sorvek::test
