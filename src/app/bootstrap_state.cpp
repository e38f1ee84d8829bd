/*
 * Gathers what the page needs at one moment from the selected path, the database's information and
 * the administrator session, then writes it as JSON. A failure in any of the three fails the whole
 * record.
 */
#include "app/bootstrap_state.h"

namespace sorvek {

Result<BootstrapState> build_bootstrap_state(AppState& state, const Platform& platform,
                                             std::optional<DatabaseInfo> known) {
    // Copied out in a scope of its own, so the slot is unlocked before the database is read.
    std::optional<std::filesystem::path> selected;
    {
        auto slot = state.selected_database.lock();
        if (!slot) return fail("Veritabanı durumu okunamadı.");
        selected = **slot;
    }
    BootstrapState record;
    // Information about another path than the one selected now is ignored and read afresh.
    if (selected && known && known->canonical_path == *selected) {
        record.database = std::move(*known);
    } else if (selected) {
        auto info = read_database_info(platform, *selected);
        if (!info) return fail(info.error());
        record.database = std::move(*info);
    }
    // This check also ends an expired session, so role and seconds left come from the same answer.
    auto status = admin_session_status(state);
    if (!status) return fail(status.error());
    record.role = status->active ? "ADMIN" : "NOBETCI";
    record.admin_session_seconds_left = status->seconds_left;
    record.setup_required = !selected;
    return record;
}

namespace {
// An absent value becomes null, so the key itself is still written.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}
}  // namespace

Json to_json(const BootstrapState& r) {
    Json out = Json::object();
    out["appVersion"] = r.app_version;
    out["role"] = r.role;
    out["adminSessionSecondsLeft"] = or_null(r.admin_session_seconds_left);
    out["database"] = r.database ? to_json(*r.database) : Json(nullptr);
    out["setupRequired"] = r.setup_required;
    return out;
}

Json to_json(const AdminSessionStatus& r) {
    Json out = Json::object();
    out["active"] = r.active;
    out["secondsLeft"] = or_null(r.seconds_left);
    return out;
}

}  // namespace sorvek
