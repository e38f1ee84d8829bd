// The command wrappers of the reading game: arguments, guards, connection, operation, answer.
#pragma once

#include <span>
#include <string_view>

#include "app/dispatcher.h"
#include "game/gamification_file_result.h"

namespace sorvek::commands {

// No administrator session: the duty desk shows the leaderboard too.
Result<Json> get_leaderboard(CommandContext& call);

// Administrator; read-only; the archive of today on the selected database.
Result<Json> prepare_gamification_season_pdf(CommandContext& call);

// Reads confirmation, fingerprint and pdfBytes and hands them to run_season_reset.
Result<Json> reset_gamification_season(CommandContext& call);

// Administrator, safety backup, read-write; the school name from the settings; the written page
// goes to the launcher after success.
Result<Json> create_certificates(CommandContext& call);

}  // namespace sorvek::commands

namespace sorvek {

// The season close with its own guards, the confirmation word first (so a wrong word is answered
// even without a session), then session, database, safety backup, connection, Downloads folder.
Result<GamificationFileResult> run_season_reset(CommandContext& call, std::string_view confirmation,
                                                std::string_view fingerprint, std::span<const std::uint8_t> pdf);

}  // namespace sorvek
