// The two guards that need the database: the safety backup before the first change of a
// selection, and the selection of a database after its read-only inspection.
#include "app/app_state.h"
#include "db/inspection.h"
#include "db/private_folder.h"
#include "db/read_lock.h"
#include "db/verified_copy.h"

namespace sorvek {

Status ensure_session_safety_backup(AppState& state, const Platform& platform, const std::filesystem::path& database) {
    // Held for the whole backup, so that a second caller waits and then finds the flag set.
    auto done = state.safety_backup_done.lock();
    if (!done) return fail("Güvenlik yedeği durumu okunamadı.");
    if (**done) return {};
    // Held over the copy and its verification, so that another process's commit cannot make the
    // copy differ from the file it is compared with.
    auto lock = hold_read_lock(platform, database);
    if (!lock) return fail(lock.error());
    auto backup = take_safety_backup(platform, database);
    if (!backup) return fail(backup.error());
    // A backup that fails its verification stays in the folder; the next change takes a new one.
    if (auto verified = verify_backup_copy(platform, database, *backup); !verified) return fail(verified.error());
    **done = true;
    return {};
}

Result<DatabaseInfo> activate_database(AppState& state, const Platform& platform, std::filesystem::path database) {
    auto info = inspect_database_read_only(platform, database);
    if (!info) return fail(info.error());
    // The database's own folder: another user's folder could have the file swapped under us.
    if (use_private_folder(info->canonical_path.parent_path()) == FolderUse::not_ours)
        return fail("Veritabanı klasörü başka bir kullanıcıya ait olduğu için kullanılmadı.");

    // Lock order: selection, student preview, book preview, safety flag, closing flag.
    auto selected = state.selected_database.lock();
    if (!selected) return fail("Veritabanı durumu güncellenemedi.");
    auto student_preview = state.student_import_preview.lock();
    if (!student_preview) return fail("Öğrenci önizleme durumu temizlenemedi.");
    (*student_preview)->reset();
    {
        auto book_preview = state.book_import_preview.lock();
        if (!book_preview) return fail("Demirbaş önizleme durumu temizlenemedi.");
        (*book_preview)->reset();
    }
    // The canonical path the inspection resolved, not the one given: every companion path
    // (envelope, backup folder) is formed from it.
    **selected = info->canonical_path;
    {
        auto safety = state.safety_backup_done.lock();
        if (!safety) return fail("Güvenlik yedeği durumu sıfırlanamadı.");
        **safety = false;
    }
    {
        auto closing = state.closing_backup_done.lock();
        if (!closing) return fail("Kapanış yedeği durumu sıfırlanamadı.");
        **closing = false;
    }
    return std::move(*info);
}

}  // namespace sorvek
