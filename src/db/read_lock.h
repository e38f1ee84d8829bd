// A read transaction held on a database while its file is copied or its data seal compared: no
// other process (a second window on the same library) can commit a change in the meantime, so a
// copy taken under it is a settled state of the file, never a mismatch to be reported as damage.
//
// POSIX record locks belong to the process and all go when any descriptor of the file is closed.
// SQLite keeps its own descriptors open while a lock is held for that reason; the raw readers of a
// database file (the data seal, the verified copy) hand theirs to close_file_reader, which keeps
// them open until the last read lock on that file is released.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "common/result.h"
#include "common/sql.h"
#include "platform/platform.h"

namespace sorvek {

class ReadLock {
public:
    ReadLock(sql::Database db, dev_t device, ino_t inode);
    ReadLock(ReadLock&& other) noexcept;
    ReadLock& operator=(ReadLock&&) = delete;
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    ~ReadLock();

private:
    sql::Database db_;
    dev_t device_;
    ino_t inode_;
    bool held_ = true;
};

// A writer of another process waits for the lock within its busy wait; a lock that cannot be had
// answers the sentence of a database in use.
Result<ReadLock> hold_read_lock(const Platform& platform, const std::filesystem::path& database);

// Closes a descriptor opened for reading a file, or keeps it until the file's last read lock goes.
void close_file_reader(int fd);

}  // namespace sorvek
