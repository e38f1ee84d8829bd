/*
 * Fills in the public catalogue addresses and sorts the comma-separated cover hosts into exact
 * names and suffixes. For "A.com,.b.org" the exact list gets "a.com" and the suffix list ".b.org".
 */
#include "platform/online_services.h"

namespace sorvek {

OnlineServices production_online_services(const std::string& allow_list) {
    OnlineServices services;
    services.open_library_base = "https://openlibrary.org";
    services.open_library_covers_base = "https://covers.openlibrary.org";
    services.google_books_base = "https://www.googleapis.com";
    std::size_t start = 0;
    // The bound includes the size, so an empty list or a trailing comma gives one empty entry,
    // dropped below.
    while (start <= allow_list.size()) {
        std::size_t end = allow_list.find(',', start);
        if (end == std::string::npos) end = allow_list.size();
        std::string entry = allow_list.substr(start, end - start);
        for (char& c : entry)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // A lone "." goes into neither list.
        if (entry.size() > 1 && entry.front() == '.')
            services.cover_hosts.suffixes.push_back(entry);
        else if (!entry.empty() && entry.front() != '.')
            services.cover_hosts.exact.push_back(entry);
        start = end + 1;
    }
    return services;
}

}  // namespace sorvek
