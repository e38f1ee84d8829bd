/*
 * The restart is queued as a command that replaces the process image with execv, repeating the
 * remembered arguments.
 */
#include "shell/restart.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace sorvek {

namespace {
std::vector<std::string> g_arguments;
}  // namespace

void remember_command_line(int argc, char** argv) { g_arguments.assign(argv, argv + argc); }

void restart_program(ShellContext& shell, EnvelopeFn reply) {
    shell.commands.post([executable = shell.executable, reply = std::move(reply)] {
        std::vector<std::string> arguments = g_arguments;
        if (arguments.empty()) arguments.push_back(executable.string());
        std::vector<char*> argv;
        // These pointers lead into arguments, which must stay unchanged until execv.
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        // Reached only on failure, since a successful execv does not return.
        reply(err_text_envelope("Program yeniden başlatılamadı."));
    });
}

}  // namespace sorvek
