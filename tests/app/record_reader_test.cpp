#include <gtest/gtest.h>

#include "app/command_records.h"

namespace sorvek {
namespace {

TEST(RecordReader, BookAndStudentInputsKeepValuesExactly) {
    Json book = {{"bookId", " 12 "}, {"isbn", ""}, {"title", "T"}, {"author", "A"}, {"publisher", "P"},
                 {"publicationYear", "2020"}, {"category", "C"}, {"translator", ""}, {"pageCount", "120"},
                 {"language", "Türkçe"}, {"shelf", "R1"}, {"coverUrl", ""}, {"status", 5}};
    auto read = deserialize_book_input(book);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->book_id, " 12 ");
    EXPECT_EQ(read->language, "Türkçe");

    Json wrong_case = book;
    wrong_case.erase("bookId");
    wrong_case["BookId"] = "1";
    EXPECT_EQ(deserialize_book_input(wrong_case).error(), "missing field `bookId`");
    Json numeric = book;
    numeric["pageCount"] = 120;
    EXPECT_EQ(deserialize_book_input(numeric).error(), "invalid type: integer `120`, expected a string");

    Json list = Json::array({book, book, book});
    list[2].erase("title");
    EXPECT_EQ(deserialize_book_inputs(list).error(), "missing field `title`");
    EXPECT_TRUE(deserialize_book_inputs(Json::array())->empty());
    EXPECT_EQ(deserialize_book_inputs(book).error(), "invalid type: map, expected a sequence");

    EXPECT_EQ(deserialize_student_input(Json::parse(R"(["1","Ortaokul","A","B","5A",null])")).error(),
              "invalid type: null, expected a string");
    EXPECT_TRUE(deserialize_student_input(Json::parse(R"(["1","Ortaokul","A","B","5A",""])")));
}

TEST(RecordWriters, KeysInOrderEveryKeyPresent) {
    GraphicalAnalysis empty;
    empty.summary = "Özet";
    EXPECT_EQ(to_json(empty).dump(),
              R"({"classes":[],"monthlyTrend":[],"categories":[],"popularBooks":[],"summary":"Özet"})");
    EXPECT_EQ(to_json(AnalyticsItem{"5A", "", 3, 37.5}).dump(), R"({"label":"5A","detail":"","value":3,"percentage":37.5})");
}

}  // namespace
}  // namespace sorvek
