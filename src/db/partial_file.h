// A file for the user written under a hidden name beside the name the user chose (".<name>.partial")
// and given the chosen name only once it is whole and checked, so that a copy cut short by a
// killed process or a power cut never carries that name. While a run writes its partial it holds
// an exclusive lock on it: a partial whose lock is free was left by a run that no longer lives.
#pragma once

#include <filesystem>
#include <optional>

namespace sorvek {

// ".<name>.partial" beside `target`.
std::filesystem::path hidden_partial_path(const std::filesystem::path& target);

enum class PublishOutcome {
    published,
    name_taken,  // a file appeared at the chosen name meanwhile; it is left as it is
    failed,
};

// Gives `from` the name `to` unless something already has that name: renameat2 with
// RENAME_NOREPLACE, or link and unlink on a file system without it. Nothing is ever replaced.
PublishOutcome rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

class PartialFile {
public:
    // Removes the partial of `target` (and the journal SQLite keeps beside it) that an earlier,
    // dead run left, then creates a new one for us alone (0600, never through a link), locked
    // for as long as the answer lives. Nothing when the partial cannot be made: the name is taken
    // by a live run, by something that is not our file, or the folder refuses it.
    static std::optional<PartialFile> create(const std::filesystem::path& target);

    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Unless published: the partial and its journal are removed (when the name is still ours).
    ~PartialFile();

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }

    // Flushes the partial, renames it to the chosen name without replacing anything, and flushes
    // the folder. On failure the partial stays to be removed by the destructor.
    PublishOutcome publish();

private:
    PartialFile(std::filesystem::path target, std::filesystem::path path, int fd);
    void remove_if_ours();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool published_ = false;
};

}  // namespace sorvek
