/*
 * Turns a loan's WhatsApp reminder and its link into ordered JSON for the page. The list and link
 * overloads both build on the single-notification one, so a key changed there changes in all three
 * outputs.
 */
#include "circulation/whatsapp_records.h"

namespace sorvek {

Json to_json(const WhatsAppNotification& r) {
    Json out = Json::object();
    out["loanId"] = r.loan_id;
    out["studentId"] = r.student_id;
    out["studentName"] = r.student_name;
    out["className"] = r.class_name;
    out["phone"] = r.phone;
    out["bookTitle"] = r.book_title;
    out["bookBarcode"] = r.book_barcode;
    out["issuedDate"] = r.issued_date;
    out["dueDate"] = r.due_date;
    out["timingLabel"] = r.timing_label;
    out["message"] = r.message;
    return out;
}

Json to_json(const std::vector<WhatsAppNotification>& records) {
    // Starting as an array makes an empty list come out as [] instead of null.
    Json out = Json::array();
    for (const auto& r : records) out.push_back(to_json(r));
    return out;
}

Json to_json(const WhatsAppLink& r) {
    Json out = Json::object();
    out["notification"] = to_json(r.notification);
    out["normalizedPhone"] = r.normalized_phone;
    out["url"] = r.url;
    out["message"] = r.message;
    return out;
}

}  // namespace sorvek
