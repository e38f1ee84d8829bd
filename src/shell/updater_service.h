// The updater as the page sees it: "updater.check" answers null or an update handle
// {rid, currentVersion, version, date, body}; "updater.download_and_install" {rid} answers null
// once the new executable is in place. Network work runs on a thread of its own.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "common/json.h"
#include "common/result.h"
#include "bridge/bridge.h"
#include "common/serial_worker.h"
#include "updater/updater.h"

namespace sorvek {

// The channel compiled into this build (empty values: no channel).
UpdaterConfig installed_updater_config();

class UpdaterService {
public:
    explicit UpdaterService(UpdaterConfig config) : config_(std::move(config)) {}

    // `reply` is called on the updater's thread.
    void check(EnvelopeFn reply);
    void download_and_install(const Json& args, const std::filesystem::path& executable, EnvelopeFn reply);

private:
    UpdaterConfig config_;
    std::mutex mutex_;
    std::map<std::int64_t, UpdateOffer> offers_;
    std::int64_t next_rid_ = 1;
    SerialWorker worker_;
};

}  // namespace sorvek
