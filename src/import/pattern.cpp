// Wraps PCRE2 compilation, searching and named groups behind shared handles. compile prepares the
// code together with a match context carrying the limits, search runs both over a subject, and the
// resulting Match cuts groups out of that subject. The code unit width must be defined before
// pcre2.h is included, because the header's generic names depend on it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "import/pattern.h"

#include <pcre2.h>

namespace sorvek::import {

namespace {
// Reaching either limit makes pcre2_match return a negative code, which search reports as no
// match.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
}  // namespace

std::optional<Pattern> Pattern::compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (code == nullptr) return std::nullopt;
    Pattern compiled;
    // A shared_ptr<void> cannot know how to free its object, so each handle brings its own
    // deleter. Copies of a Pattern share one compiled code.
    compiled.code_.reset(code, [](void* p) { pcre2_code_free(static_cast<pcre2_code*>(p)); });
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (context == nullptr) return std::nullopt;
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    compiled.context_.reset(context, [](void* p) { pcre2_match_context_free(static_cast<pcre2_match_context*>(p)); });
    return compiled;
}

std::optional<Pattern::Match> Pattern::search(std::string_view subject) const {
    auto* code = static_cast<pcre2_code*>(code_.get());
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (data == nullptr) return std::nullopt;
    Match match;
    match.data_.reset(data, [](void* p) { pcre2_match_data_free(static_cast<pcre2_match_data*>(p)); });
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                               static_cast<pcre2_match_context*>(context_.get()));
    if (rc < 0) return std::nullopt;  // no match, invalid UTF-8 or the limit reached
    // The match keeps a pointer to this pattern and a view of the subject, so both must outlive
    // it.
    match.pattern_ = this;
    match.subject_ = subject;
    return match;
}

std::string Pattern::Match::group(std::string_view name) const {
    auto* code = static_cast<pcre2_code*>(pattern_->code_.get());
    // The name lookup needs a terminating zero, which a string_view does not promise.
    const std::string key(name);
    const int number = pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
    if (number < 0) return {};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(data_.get()));
    // Offsets lie in pairs: group 2 starts at entry 4 and ends at entry 5.
    const PCRE2_SIZE start = ovector[2 * number];
    const PCRE2_SIZE end = ovector[2 * number + 1];
    if (start == PCRE2_UNSET || end < start) return {};
    return std::string(subject_.substr(start, end - start));
}

}  // namespace sorvek::import
