// WhatsApp reminders for guardians: every open loan due today or earlier with a ready Turkish
// message, the guardian phone in its twelve-digit form, and the click-to-chat link of one loan.
// Nothing records that a reminder was sent; the only write is a guardian phone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_date.h"
#include "circulation/whatsapp_records.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The click-to-chat service; a link is this, the normalised phone, "?text=" and the message.
inline constexpr std::string_view kWhatsAppBase = "https://wa.me/";

std::string keep_ascii_digits(std::string_view text);

// Twelve digits beginning with "905", or the phone format sentence.
Result<std::string> normalize_guardian_phone(std::string_view text);

// "%Y-%m-%d" shown as "%d.%m.%Y"; other text unchanged.
std::string format_display_date(std::string_view text);

std::string describe_due_timing(std::string_view due, CalendarDate today);

std::string build_overdue_message(std::string_view name, std::string_view title, std::string_view due);

// Every byte but ASCII letters, digits and "-._~" as "%XX" with upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// Whether a link holds only the characters a built link can hold, so nothing else reaches the
// desktop's handler.
bool is_safe_whatsapp_url(std::string_view url);

Result<std::vector<WhatsAppNotification>> get_whatsapp_notifications(sql::Database& db, CalendarDate today);

// Stores the trimmed phone as typed; answers its normalised form.
Result<std::string> update_whatsapp_phone(sql::Database& db, std::int64_t student_id, std::string_view phone);

// The link of one open, due loan: the stored phone, or else `phone`, which is then stored.
Result<WhatsAppLink> open_whatsapp_notification(sql::Database& db, std::int64_t loan_id, std::string_view phone,
                                                CalendarDate today);

}  // namespace sorvek
