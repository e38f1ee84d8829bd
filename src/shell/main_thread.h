// Hands work from any thread to the GTK main loop.
#pragma once

#include <functional>

namespace sorvek {

void run_on_main_thread(std::function<void()> work);

}  // namespace sorvek
