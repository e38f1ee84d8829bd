#include "platform/user_locale.h"

#include <clocale>

namespace sorvek {

void take_user_locale() {
    // A locale the system lacks leaves "C" in every category: untranslated, but whole.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace sorvek
