// Storing a file the program hands to the user (a PDF, a page): created under a name that was free,
// written whole, flushed to the disk and read back before it is called saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace sorvek {

// Which step failed, so each caller can answer the sentence of that step: the name was taken or
// could not be created, the bytes were not written or flushed, the file could not be read back, or
// what was read back is not what was written.
enum class NewFileError { none, name_taken, cannot_create, cannot_write, cannot_read_back, content_differs };

// Creates `path` exclusively (never over an existing file), writes every byte, fsyncs the file and
// its folder, then reads it back and compares. A file it created but could not finish or verify is
// removed, so no half-written file is left under a good-looking name; a file that was already there
// is never touched (name_taken). Callers map the outcome to their own sentences.
NewFileError write_new_file_verified(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The two steps after the name is created at which a disk can fail.
enum class NewFileStep { write, read_back };

// Tests only: called with the file's path just before each step; answering false makes that step
// fail as a failing disk would, and the hook may change the file meanwhile as another program could.
// Set and cleared while no command runs; an empty hook lets every step run.
using NewFileTestHook = std::function<bool(NewFileStep, const std::filesystem::path&)>;
void set_new_file_test_hook(NewFileTestHook hook);

}  // namespace sorvek
