// The discipline and WhatsApp records as the page sends and receives them.
#include <gtest/gtest.h>

#include "circulation/discipline_records.h"
#include "circulation/whatsapp_records.h"

namespace sorvek {
namespace {

// Flattens the parsed record or its error into one string, so each case is a pair of texts.
// std::to_string prints a double with six decimals, so 50 appears as 50.000000.
std::string discipline(const char* text) {
    auto r = deserialize_discipline_input(Json::parse(text));
    if (!r) return "err:" + r.error();
    return "ok:" + std::to_string(r->payment) + "|" + std::to_string(r->xp_penalty) + "|" +
           std::to_string(r->suspension_days) + "|" + r->description;
}

TEST(DisciplineRecords, DisciplineInputInBothForms) {
    // Negative numbers pass here, since parsing checks only the kind and the i64 range; the action
    // itself refuses them. 9223372036854775808 is one above the largest i64. Unknown keys are
    // ignored in an object, but a fifth array element is an error. In a short array a wrong kind
    // is reported before the length, as in [12.5,"10",0].
    const std::pair<const char*, const char*> cases[] = {
        {R"({"payment":50,"xpPenalty":10,"suspensionDays":0,"description":""})", "ok:50.000000|10|0|"},
        {R"({"description":"x","suspensionDays":-2,"xpPenalty":-1,"payment":1.5,"other":[1]})", "ok:1.500000|-1|-2|x"},
        {R"({"payment":"50","xpPenalty":10,"suspensionDays":0,"description":""})", "err:invalid type: string \"50\", expected f64"},
        {R"({"payment":1,"xpPenalty":10.0,"suspensionDays":0,"description":""})", "err:invalid type: floating point `10.0`, expected i64"},
        {R"({"payment":1,"xpPenalty":9223372036854775808,"suspensionDays":0,"description":""})", "err:invalid value: integer `9223372036854775808`, expected i64"},
        {R"({})", "err:missing field `payment`"},
        {R"({"payment":1,"xpPenalty":1,"suspensionDays":0})", "err:missing field `description`"},
        // a wrong kind met first wins over a missing key
        {R"({"payment":null,"xpPenalty":1})", "err:invalid type: null, expected f64"},
        {R"([12.5,10,0,""])", "ok:12.500000|10|0|"},
        {R"([12.5,10,0])", "err:invalid length 3, expected struct DisciplineInput with 4 elements"},
        {R"([12.5,10,0,"",{"any":1}])", "err:invalid length 5, expected fewer elements in array"},
        {R"([12.5,"10",0])", "err:invalid type: string \"10\", expected i64"},
        {R"("text")", "err:invalid type: string \"text\", expected struct DisciplineInput"},
        {R"(null)", "err:invalid type: null, expected struct DisciplineInput"},
    };
    for (auto [json, want] : cases) EXPECT_EQ(discipline(json), want) << json;
}

TEST(DisciplineRecords, WhatsAppLinkKeysInOrder) {
    WhatsAppLink link;
    // The message appears both inside the notification and beside it; both are set here so that
    // the two keys can be compared after conversion.
    link.notification.message = link.message = "m";
    const auto json = to_json(link);
    EXPECT_EQ(json["notification"]["message"], json["message"]);
    std::vector<std::string> keys;
    for (auto& [k, v] : json["notification"].items()) keys.push_back(k);
    // The order is compared, not just the set of keys, so adding or moving a field in the
    // conversion has to be matched here.
    EXPECT_EQ(keys, (std::vector<std::string>{"loanId", "studentId", "studentName", "className", "phone",
                                              "bookTitle", "bookBarcode", "issuedDate", "dueDate",
                                              "timingLabel", "message"}));
    keys.clear();
    for (auto& [k, v] : json.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"notification", "normalizedPhone", "url", "message"}));
}

}  // namespace
}  // namespace sorvek
