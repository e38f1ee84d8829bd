// PCRE2 patterns in UTF mode with Unicode classes, always matched under a match limit so a
// hostile line cannot make a match run away.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek::import {

class Pattern {
public:
    // Nothing when the pattern does not compile.
    static std::optional<Pattern> compile(std::string_view pattern);

    class Match {
    public:
        // The named group's text; empty when it took no part in the match.
        std::string group(std::string_view name) const;

    private:
        friend class Pattern;
        const Pattern* pattern_ = nullptr;
        std::string_view subject_;
        std::shared_ptr<void> data_;
    };

    // The first match anywhere in `subject`; nothing when there is none or the limit is hit.
    std::optional<Match> search(std::string_view subject) const;

private:
    std::shared_ptr<void> code_;
    std::shared_ptr<void> context_;
};

}  // namespace sorvek::import
