// Saving the program settings: normalise and check the record, store every key in one
// transaction, and move the due day of every open loan to the new loan rules.
#pragma once

#include <cstdint>
#include <vector>

#include "settings/program_settings.h"

namespace sorvek {

struct SaveProgramSettingsResult {
    ProgramSettings settings;  // as stored, after normalisation
    std::uint64_t rescheduled_loan_count = 0;
    std::string message;
};

// The thresholds greater than 0, in the order bronze, silver, gold, diamond.
std::vector<std::int64_t> collect_active_badge_thresholds(const ProgramSettings& settings);
bool thresholds_strictly_increasing(const std::vector<std::int64_t>& thresholds);
bool contains_path_separator(std::string_view text);

// Normalises the record in place and checks it; the first failing check's sentence.
Status normalize_program_settings(ProgramSettings& settings);

Result<SaveProgramSettingsResult> save_program_settings(sql::Database& db, ProgramSettings settings);

Json to_json(const SaveProgramSettingsResult& result);

}  // namespace sorvek
