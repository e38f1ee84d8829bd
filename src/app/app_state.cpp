/*
 * Guards the selected database and the administrator session, answering a slot that cannot be
 * locked with a failure sentence. The session is just the instant of its last activity: starting
 * it stores the clock, each passed gate moves it forward, and the first check past the limit
 * clears it. Asking for the status does not prolong it.
 */
#include "app/app_state.h"

namespace sorvek {

namespace {
constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kSessionUnreadable = "Yönetici oturum durumu okunamadı.";
}  // namespace

Result<std::filesystem::path> selected_database_path(AppState& state) {
    auto slot = state.selected_database.lock();
    if (!slot) return fail("Veritabanı durumu okunamadı.");
    if (!**slot) return fail("Sorvek veritabanı bulunamadı.");
    return ***slot;
}

Status require_admin_session(AppState& state) {
    auto slot = state.admin_session.lock();
    if (!slot) return fail(kSessionUnreadable);
    auto& last = **slot;
    if (!last) return fail(kAdminRequired);
    const MonoInstant now = state.now();
    // Strictly less: 1799 s idle passes and restarts the count, exactly 1800 s has expired.
    if (now - *last < kAdminIdleLimit) {
        last = now;
        return {};
    }
    last.reset();
    return fail(kAdminRequired);
}

Result<AdminSessionStatus> admin_session_status(AppState& state) {
    auto slot = state.admin_session.lock();
    if (!slot) return fail(kSessionUnreadable);
    auto& last = **slot;
    if (!last) return AdminSessionStatus{};
    const auto idle = state.now() - *last;
    if (idle < kAdminIdleLimit) {
        // Whole seconds left, rounded down: 0.5 s idle leaves 1799.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(kAdminIdleLimit - idle);
        return AdminSessionStatus{true, static_cast<std::uint64_t>(left.count())};
    }
    last.reset();
    return AdminSessionStatus{};
}

void start_admin_session(AppState& state, Slot<std::optional<MonoInstant>>::Guard& locked) {
    *locked = state.now();
    // Lets the caller lock this slot again, as admin_session_status does, while its guard is still
    // in scope.
    locked.release();
}

}  // namespace sorvek
