#include "circulation/whatsapp_records.h"

namespace sorvek {

Json to_json(const WhatsAppNotification& n) {
    return Json{{"loanId", n.loan_id},         {"studentId", n.student_id},   {"studentName", n.student_name},
                {"className", n.class_name},   {"phone", n.phone},            {"bookTitle", n.book_title},
                {"bookBarcode", n.book_barcode}, {"issuedDate", n.issued_date}, {"dueDate", n.due_date},
                {"timingLabel", n.timing_label}, {"message", n.message}};
}

Json to_json(const WhatsAppLink& link) {
    return Json{{"notification", to_json(link.notification)},
                {"normalizedPhone", link.normalized_phone},
                {"url", link.url},
                {"message", link.message}};
}

Json to_json(const std::vector<WhatsAppNotification>& notifications) {
    Json list = Json::array();
    for (const auto& n : notifications) list.push_back(to_json(n));
    return list;
}

}  // namespace sorvek
