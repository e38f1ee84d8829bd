// The migration package's work folder in the temporary folder: it holds the plaintext copy of the
// whole library while the package is built. A run makes a new one of its own (mkdtemp, 0700),
// holds an exclusive lock on it while it lives and removes it on every way out; a run that was
// killed cannot, so the next start of the program removes the folders such runs left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace sorvek {

inline constexpr std::string_view kMigrationWorkFolderPrefix = "sorvek_cloud_goc_";

// The form of a work folder's name: the prefix, the folder code, "_", the milliseconds and "_"
// with the six characters mkdtemp chose.
bool is_migration_work_folder_name(std::string_view name);

class MigrationWorkFolder {
public:
    // A new folder "sorvek_cloud_goc_{code}_{millis}_XXXXXX" in the temporary folder (TMPDIR,
    // else /tmp), locked; nothing when it cannot be made.
    static std::optional<MigrationWorkFolder> create(std::string_view code, std::int64_t millis);

    MigrationWorkFolder(MigrationWorkFolder&& other) noexcept;
    MigrationWorkFolder& operator=(MigrationWorkFolder&&) = delete;
    MigrationWorkFolder(const MigrationWorkFolder&) = delete;
    MigrationWorkFolder& operator=(const MigrationWorkFolder&) = delete;
    // Removes the folder with everything in it; a failure is ignored.
    ~MigrationWorkFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    MigrationWorkFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
};

// Removes, from the temporary folder, the work folders that killed runs left: folders (never a
// link) of this user with the work folder's name that no running package holds, with everything
// in them and without following any link inside. Answers how many went. The window and the
// harness call it when they start, before anything else uses the temporary folder.
std::size_t remove_leftover_migration_folders();
std::size_t remove_leftover_migration_folders(const std::filesystem::path& temporary);

}  // namespace sorvek
