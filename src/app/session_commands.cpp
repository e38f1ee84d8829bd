/*
 * Ends the administrator session or reports its status as JSON; a logout answers with a freshly
 * built bootstrap record.
 */
#include "app/session_commands.h"

#include "app/bootstrap_state.h"

namespace sorvek {

Result<Json> logout_admin(CommandContext& call) {
    {
        // The inner block frees the slot's lock before the record is built from the same state.
        auto session = call.state.admin_session.lock();
        if (!session) return fail("Yönetici oturumu kapatılamadı.");
        (*session)->reset();
    }
    auto record = build_bootstrap_state(call.state, call.platform);
    if (!record) return fail(record.error());
    return to_json(*record);
}

Result<Json> get_admin_session_status(CommandContext& call) {
    auto status = admin_session_status(call.state);
    if (!status) return fail(status.error());
    return to_json(*status);
}

}  // namespace sorvek
