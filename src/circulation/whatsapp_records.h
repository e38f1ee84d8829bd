// The WhatsApp reminder of one loan and the link that opens it, as the page receives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace sorvek {

struct WhatsAppNotification {
    std::int64_t loan_id = 0;
    std::int64_t student_id = 0;
    std::string student_name, class_name, phone, book_title, book_barcode, issued_date, due_date,
        timing_label, message;
};

struct WhatsAppLink {
    WhatsAppNotification notification;
    std::string normalized_phone, url, message;
};

Json to_json(const WhatsAppNotification& record);
Json to_json(const std::vector<WhatsAppNotification>& records);
Json to_json(const WhatsAppLink& record);

}  // namespace sorvek
