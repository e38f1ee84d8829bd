/*
 * Finds and installs updates for the page on a worker thread. check stores an offer under a new
 * number and sends the page that number with the version details; download_and_install takes the
 * number back and looks the offer up. The mutex guards the offer table, which the worker writes
 * and the caller of download_and_install reads.
 */
#include "shell/updater_service.h"

#include "app/bootstrap_state.h"

#ifndef SORVEK_UPDATE_ENDPOINT
#define SORVEK_UPDATE_ENDPOINT ""
#endif
#ifndef SORVEK_UPDATE_PUBLIC_KEY
#define SORVEK_UPDATE_PUBLIC_KEY ""
#endif

namespace sorvek {

namespace {
// Invalid UTF-8, for instance in release notes, becomes a replacement character here; the default
// handler would throw.
std::string encode(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

UpdaterConfig installed_updater_config() { return {SORVEK_UPDATE_ENDPOINT, SORVEK_UPDATE_PUBLIC_KEY}; }

void UpdaterService::check(EnvelopeFn reply) {
    worker_.post([this, reply = std::move(reply)] {
        auto found = check_for_update(config_, kAppVersion);
        if (!found) return reply(err_text_envelope(found.error()));
        if (!*found) return reply(ok_envelope("null"));
        std::int64_t rid;
        {
            std::lock_guard lock(mutex_);
            rid = next_rid_++;
            offers_[rid] = **found;
        }
        Json handle = Json::object();
        handle["rid"] = rid;
        handle["currentVersion"] = kAppVersion;
        handle["version"] = (*found)->version;
        handle["date"] = (*found)->date;
        handle["body"] = (*found)->notes;
        reply(ok_envelope(encode(handle)));
    });
}

void UpdaterService::download_and_install(const Json& args, const std::filesystem::path& executable, EnvelopeFn reply) {
    auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_integer()) return reply(err_text_envelope("Güncelleme bulunamadı."));
    std::optional<UpdateOffer> offer;
    {
        std::lock_guard lock(mutex_);
        // The offer is copied under the lock and stays in the table, so the same rid can be used
        // again after a failed install.
        if (auto it = offers_.find(rid->get<std::int64_t>()); it != offers_.end()) offer = it->second;
    }
    if (!offer) return reply(err_text_envelope("Güncelleme bulunamadı."));
    worker_.post([this, offer = std::move(*offer), executable, reply = std::move(reply)] {
        // Without the qualifier the name would find this member function, not the free one.
        auto installed = sorvek::download_and_install(config_, offer, executable);
        reply(installed ? ok_envelope("null") : err_text_envelope(installed.error()));
    });
}

}  // namespace sorvek
