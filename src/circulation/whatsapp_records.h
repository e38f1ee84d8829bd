// The WhatsApp reminder of one open, due loan and the click-to-chat link built for it, as the
// page receives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace sorvek {

struct WhatsAppNotification {
    std::int64_t loan_id = 0;
    std::int64_t student_id = 0;
    std::string student_name;
    std::string class_name;
    std::string phone;  // as stored, empty when none
    std::string book_title;
    std::string book_barcode;
    std::string issued_date;  // "%d.%m.%Y"
    std::string due_date;     // "%d.%m.%Y"
    std::string timing_label;
    std::string message;
};

struct WhatsAppLink {
    WhatsAppNotification notification;
    std::string normalized_phone;
    std::string url;
    std::string message;
};

Json to_json(const WhatsAppNotification& notification);
Json to_json(const WhatsAppLink& link);
Json to_json(const std::vector<WhatsAppNotification>& notifications);

}  // namespace sorvek
