/*
 * Feeds JSON to the record readers and compares values or the whole error sentence, then checks
 * the records written in the other direction. A record may arrive as an object, matched by key, or
 * as an array, matched by position. Wording, quoting and which of several faults is reported first
 * are therefore all fixed by these tests, and so is the key order of the output.
 */
#include <gtest/gtest.h>

#include "books/book_input.h"
#include "circulation/whatsapp_records.h"
#include "analytics/graphical_analysis.h"
#include "settings/cloud_migration_input.h"
#include "students/discipline_input.h"
#include "students/student_input.h"

namespace sorvek {
namespace {

// Flattens success and failure into one string so that a single table can hold both.
// std::to_string writes a double with six decimals, so a payment of 50 reads 50.000000.
std::string discipline(const char* text) {
    auto r = deserialize_discipline_input(Json::parse(text));
    if (!r) return "err:" + r.error();
    return "ok:" + std::to_string(r->payment) + "|" + std::to_string(r->xp_penalty) + "|" +
           std::to_string(r->suspension_days) + "|" + r->description;
}

TEST(RecordReader, DisciplineInputInBothForms) {
    // The f64 field accepts the integer 50, but an i64 field refuses 10.0 although it is whole,
    // and 9223372036854775808 because it is one above the largest int64. An unknown key in an
    // object is ignored, while a surplus array element is an error. Array elements are read before
    // the length is judged: [12.5,"10",0] reports the string, not the length 3.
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

TEST(RecordReader, BookAndStudentInputsKeepValuesExactly) {
    Json book = {{"bookId", " 12 "}, {"isbn", ""}, {"title", "T"}, {"author", "A"}, {"publisher", "P"},
                 {"publicationYear", "2020"}, {"category", "C"}, {"translator", ""}, {"pageCount", "120"},
                 {"language", "Türkçe"}, {"shelf", "R1"}, {"coverUrl", ""}, {"status", 5}};
    auto read = deserialize_book_input(book);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->book_id, " 12 ");
    EXPECT_EQ(read->language, "Türkçe");

    Json wrong_case = book;
    // Keys match by exact case, so BookId does not stand in for bookId.
    wrong_case.erase("bookId");
    wrong_case["BookId"] = "1";
    EXPECT_EQ(deserialize_book_input(wrong_case).error(), "missing field `bookId`");
    Json numeric = book;
    // The page count is a text field; a bare number is not converted.
    numeric["pageCount"] = 120;
    EXPECT_EQ(deserialize_book_input(numeric).error(), "invalid type: integer `120`, expected a string");

    Json list = Json::array({book, book, book});
    // One bad element fails the whole list, even after two good ones.
    list[2].erase("title");
    EXPECT_EQ(deserialize_book_inputs(list).error(), "missing field `title`");
    EXPECT_TRUE(deserialize_book_inputs(Json::array())->empty());
    // A single object is not taken as a list of one.
    EXPECT_EQ(deserialize_book_inputs(book).error(), "invalid type: map, expected a sequence");

    // An empty string is a value for the last field, but null is not.
    EXPECT_EQ(deserialize_student_input(Json::parse(R"(["1","Ortaokul","A","B","5A",null])")).error(),
              "invalid type: null, expected a string");
    EXPECT_TRUE(deserialize_student_input(Json::parse(R"(["1","Ortaokul","A","B","5A",""])")));
}

TEST(RecordWriters, KeysInOrderEveryKeyPresent) {
    GraphicalAnalysis empty;
    empty.summary = "Özet";
    EXPECT_EQ(to_json(empty).dump(),
              R"({"classes":[],"monthlyTrend":[],"categories":[],"popularBooks":[],"summary":"Özet"})");
    WhatsAppLink link;
    link.notification.message = link.message = "m";
    const auto json = to_json(link);
    EXPECT_EQ(json["notification"]["message"], json["message"]);
    std::vector<std::string> keys;
    for (auto& [k, v] : json["notification"].items()) keys.push_back(k);
    // Comparing vectors catches a key that moved as well as one that is absent.
    EXPECT_EQ(keys, (std::vector<std::string>{"loanId", "studentId", "studentName", "className", "phone",
                                              "bookTitle", "bookBarcode", "issuedDate", "dueDate",
                                              "timingLabel", "message"}));
    EXPECT_EQ(to_json(AnalyticsItem{"5A", "", 3, 37.5}).dump(), R"({"label":"5A","detail":"","value":3,"percentage":37.5})");
}

}  // namespace
}  // namespace sorvek
