/*
 * Keeps one process-wide table, under one mutex, that ties raw readers of a database file to the
 * read locks held on it. hold_read_lock starts a transaction, reads once and counts the lock under
 * the file's device and inode; close_file_reader parks a descriptor there while that count stands.
 * The destructor of the last ReadLock takes the parked descriptors out, ends the transaction and
 * only then closes them.
 */
#include "db/read_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "db/connection.h"
#include "db/vault_keys.h"

namespace sorvek {

namespace {

// Per file (device and inode): how many read locks are held and the readers' descriptors waiting.
struct HeldFile {
    int locks = 0;
    std::vector<int> waiting;
};

std::mutex g_mutex;
std::map<std::pair<dev_t, ino_t>, HeldFile> g_held;

const char* lock_failure(const sql::Error& error) {
    // The low byte is SQLite's primary code, so the extended forms of busy and locked are
    // recognised too.
    const int code = error.code & 0xFF;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED ? kDatabaseInUse : "Veritabanı dosyası okunamadı.";
}

}  // namespace

ReadLock::ReadLock(sql::Database db, dev_t device, ino_t inode) : db_(std::move(db)), device_(device), inode_(inode) {
    std::lock_guard guard(g_mutex);
    ++g_held[{device_, inode_}].locks;
}

// The count belongs to the lock, not to the object: a move leaves it alone and clears held_ in the
// source, whose destructor then returns at once.
ReadLock::ReadLock(ReadLock&& other) noexcept
    : db_(std::move(other.db_)), device_(other.device_), inode_(other.inode_), held_(std::exchange(other.held_, false)) {}

ReadLock::~ReadLock() {
    if (!held_) return;
    std::vector<int> waiting;
    {
        std::lock_guard guard(g_mutex);
        auto found = g_held.find({device_, inode_});
        if (found != g_held.end() && --found->second.locks == 0) {
            // Moved out so that the closes can run after db_.close() and without the mutex. With
            // two locks on one file, the first release takes the count from 2 to 1 and leaves the
            // descriptors parked.
            waiting = std::move(found->second.waiting);
            g_held.erase(found);
        }
    }
    db_.close();  // the transaction ends and SQLite's lock goes first
    for (int fd : waiting) ::close(fd);
}

Result<ReadLock> hold_read_lock(const Platform& platform, const std::filesystem::path& database) {
    auto db = open_database_read_only(database, vault_database_keys(platform));
    if (!db) return fail(db.error());
    if (auto begun = db->exec("BEGIN"); !begun) return fail(lock_failure(begun.error()));
    {
        // The first read of the transaction takes the shared lock; it stays until the handle closes.
        auto st = db->prepare("SELECT COUNT(*) FROM sqlite_master");
        if (!st) return fail(lock_failure(st.error()));
        if (auto row = st->step(); !row) return fail(lock_failure(row.error()));
    }
    struct stat info {};
    if (::stat(database.c_str(), &info) != 0) return fail("Veritabanı dosyası okunamadı.");
    return ReadLock(std::move(*db), info.st_dev, info.st_ino);
}

void close_file_reader(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard guard(g_mutex);
        auto found = g_held.find({info.st_dev, info.st_ino});
        if (found != g_held.end()) {
            found->second.waiting.push_back(fd);
            return;
        }
    }
    ::close(fd);
}

}  // namespace sorvek
