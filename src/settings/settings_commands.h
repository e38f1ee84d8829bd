// The program settings commands of the administrator: reading the settings and the validated save.
#pragma once

#include "app/dispatcher.h"

namespace sorvek {

Result<Json> get_program_settings_command(CommandContext& call);
Result<Json> save_program_settings_command(CommandContext& call);

}  // namespace sorvek
