// The class-list import through the real dispatcher: class lists written by the tests (CSV and
// XLSX), a selected encrypted database, the stored preview and its apply.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "students/student_import_apply.h"
#include "support/admin_fixture.h"
#include "support/student_rows.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using test::insert_loan;
using test::insert_student;
using test::query_integer;
using test::query_text;

constexpr const char* kHeader = "Okul No;Ad;Soyad;Sınıf;Okul Türü\n";  // an empty unit follows the class

// Recomputes the preview token independently of the code under test. Each of the 32 digest bytes
// becomes two lowercase digits, so 0x0a gives "0a" and the result has 64 characters.
std::string sha256_hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// The first inner vector becomes the header row. Cells are written as strings, so a school number
// such as "6" reaches the reader as text and not as a number.
void write_xlsx(const fs::path& path, const std::vector<std::vector<std::string>>& rows) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(),
                                   nullptr);
    // Closing is what writes the file and frees the workbook, so an unwritable path shows up here
    // and not in the calls before.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

class StudentImportTest : public test::AdminFixture {
protected:
    fs::path csv(const std::string& name, const std::string& body) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << kHeader << body;
        return path;
    }

    // Sends the paths in the given order. The extra text is raw JSON members without braces,
    // spliced in by cutting the final brace: {"paths":[],"fileType":"excel"} with "fullRoster":
    // true becomes {"paths":[],"fileType":"excel","fullRoster": true}. The leading comma is valid
    // because the object has two members already.
    test::Answer preview(const std::vector<fs::path>& paths, const std::string& extra = "",
                         const std::string& file_type = "excel") {
        Json args = Json::object();
        args["paths"] = Json::array();
        for (const auto& p : paths) args["paths"].push_back(p.string());
        args["fileType"] = file_type;
        std::string text = args.dump();
        if (!extra.empty()) text = text.substr(0, text.size() - 1) + "," + extra + "}";
        return run("preview_student_import", text);
    }

    test::Answer apply(const std::string& token) {
        Json args = Json::object();
        args["previewToken"] = token;
        return run("apply_student_import", args.dump());
    }

    // The condition goes into the SQL as it stands; the default "1" is true for each row and so
    // counts archived students too.
    std::int64_t count(const std::string& where = "1") {
        auto db = open();
        return query_integer(db, "SELECT COUNT(*) FROM Ogrenciler WHERE " + where);
    }

    // Returns the id of the new row, which the tests need for loans and for the numbers of
    // archived students. The connection is closed again on return, before a command runs.
    std::int64_t add(test::StudentRow row) {
        auto db = open();
        return insert_student(db, row);
    }
};

// Keys come back in iteration order, so comparing the result also checks the order of the answer.
// The expected lists are not alphabetical, which means Json has to keep insertion order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The order shows in calls that break more than one rule: without a session, apply("x") complains
// about the login and not about the absent preview.
TEST_F(StudentImportTest, GuardsComeInTheirOrder) {
    const auto list = csv("liste.csv", "1;ALİ;KAYA;9-A\n");
    end_session();
    EXPECT_EQ(preview({list}).error(), "Bu işlem için yönetici girişi gereklidir.");
    EXPECT_EQ(apply("x").error(), "Bu işlem için yönetici girişi gereklidir.");
    start_session();
    EXPECT_EQ(preview({}).error(), "Önizleme için en az bir dosya seçin.");
    // The type is a fixed word and not a file extension, so "xlsx" is refused, while " Excel "
    // further down passes because blanks and case are ignored.
    EXPECT_EQ(preview({list}, "", "xlsx").error(), "Dosya türü PDF veya Excel olmalıdır.");
    // With no preview stored the answer differs from the one for a wrong token, which needs a
    // stored preview to compare with.
    EXPECT_EQ(apply("x").error(), "Uygulanacak öğrenci önizlemesi bulunamadı.");
    auto taken = preview({list}, "", " Excel ");
    ASSERT_TRUE(taken.ok) << taken.value;
    const std::string token = taken.value["previewToken"];
    // Unlike the file type, the token is compared exactly: one trailing blank is enough for a
    // refusal.
    EXPECT_EQ(apply(token + " ").error(), "Önizleme kimliği geçersiz. Lütfen yeniden önizleyin.");
    auto applied = apply(token);  // the refused token left the preview in place
    ASSERT_TRUE(applied.ok) << applied.value;
    // A successful apply uses the preview up, so the same token cannot import twice.
    EXPECT_EQ(apply(token).error(), "Uygulanacak öğrenci önizlemesi bulunamadı.");
}

TEST_F(StudentImportTest, PreviewAnswersTheRecordAndItsToken) {
    add({.number = "7", .unit = "Lise", .first_name = "ZEYNEP", .last_name = "AK", .class_name = "9-A"});
    // The stored "Er" and "9-b" differ from the file's row only by case, which must not count as
    // an update.
    const auto id = add({.number = "8", .unit = "Lise", .first_name = "CAN", .last_name = "Er", .class_name = "9-b"});
    {
        auto db = open();
        insert_loan(db, id, "D1");
    }
    // The upper-case extension has to be recognised as CSV too. Neither file names a unit, so Lise
    // has to come from classes 9 and 10.
    const auto b = csv("b.CSV", "5;ayşe;kaya;9-a\n8;Can;Er;9-B\n");
    const fs::path a = folder / "a.xlsx";
    write_xlsx(a, {{"Okul No", "Ad", "Soyad", "Sınıf"}, {"6", "Mehmet", "Öz", "10-A"}});
    // An explicit null has to behave like a missing member, that is, as false.
    auto answer = preview({b, a}, R"("fullRoster": null)");
    ASSERT_TRUE(answer.ok) << answer.value;
    const Json& p = answer.value;
    EXPECT_EQ(keys_of(p), (std::vector<std::string>{"previewToken", "scopeClass", "fullRoster", "canApply", "rows",
                                                    "createCount", "updateCount", "archiveCount",
                                                    "archiveSkippedCount", "errors", "warnings", "unitCounts",
                                                    "fileSummaries"}));
    EXPECT_EQ(keys_of(p["rows"][0]), (std::vector<std::string>{"sourceFile", "schoolNumber", "schoolUnit",
                                                              "firstName", "lastName", "className"}));
    EXPECT_EQ(p["rows"].size(), 3u);
    EXPECT_EQ(p["rows"][0]["firstName"], "AYŞE");
    // Rows keep the order in which the paths were passed, b.CSV before a.xlsx, whereas the file
    // summaries below are sorted by name and start with a.xlsx.
    EXPECT_EQ(p["rows"][2]["sourceFile"], "a.xlsx");
    EXPECT_TRUE(p["canApply"]);
    EXPECT_FALSE(p["fullRoster"]);
    EXPECT_TRUE(p["scopeClass"].is_null());
    // Numbers 5 and 6 are new, and 8 is already stored. Student 7 is missing from the files, which
    // has no effect without a full roster.
    EXPECT_EQ(p["createCount"], 2);
    EXPECT_EQ(p["updateCount"], 0);  // "Er" and "9-b" equal after upper-casing
    EXPECT_EQ(p["fileSummaries"][0]["sourceFile"], "a.xlsx");
    EXPECT_EQ(p["fileSummaries"][1]["studentCount"], 2);
    EXPECT_EQ(p["unitCounts"]["Lise"], 3);

    // The text behind the token: imported rows in file order and upper-cased, then the stored
    // students with their ids and their values as stored, then the id of the student with a loan.
    // A change to any of these gives another token. File names do not occur in it, so the renamed
    // file below leads to the same token.
    const std::string listing =
        "V4||false;R|Lise|5|AYŞE|KAYA|9-A;R|Lise|8|CAN|ER|9-B;R|Lise|6|MEHMET|ÖZ|10-A;"
        "E|1|Lise|7|ZEYNEP|AK|9-A;E|2|Lise|8|CAN|Er|9-b;L|2;";
    EXPECT_EQ(p["previewToken"], sha256_hex(listing));

    fs::rename(b, folder / "yeni-ad.csv");
    auto renamed = preview({folder / "yeni-ad.csv", a});
    ASSERT_TRUE(renamed.ok) << renamed.value;
    EXPECT_EQ(renamed.value["previewToken"], p["previewToken"]);
}

// One answer collects several kinds of problems: a row without a surname, the same student in two
// files, and a file that does not exist. The command itself still succeeds, and the problems are
// listed in errors.
TEST_F(StudentImportTest, RowsProblemsAndUnreadableFiles) {
    const auto first = csv("bir.csv", "1;ALİ;KAYA;9-a\n2;VELİ;;9-A\n3;ECE;SU;10-A\n");
    const auto second = csv("iki.csv", "4;ALİ;KAYA;10-A\n1;ALİ;KAYA;9-A\n");
    // The scope is trimmed and upper-cased before it is compared, so " 9-a " selects class 9-A.
    auto scoped = preview({first, second, folder / "yok.xlsx"}, R"("scopeClass": " 9-a ", "fullRoster": true)");
    ASSERT_TRUE(scoped.ok) << scoped.value;
    const Json& p = scoped.value;
    EXPECT_EQ(p["scopeClass"], "9-A");
    // Both copies of number 1 remain, since a duplicate is reported and not dropped. The two 10-A
    // rows fall outside the scope, and the row without a surname is no valid student.
    EXPECT_EQ(p["rows"].size(), 2u);
    // The row number counts data rows without the header, so 2 is the third line of the file. For
    // the missing file just the ten characters "yok.xlsx: " are fixed; the rest is copied from the
    // answer, which leaves its wording open.
    EXPECT_EQ(p["errors"], (Json{"bir.csv dosyasının 2. satırında okul numarası, ad, soyad veya sınıf eksik.",
                                 "Lise birimindeki 1 numarası ve aynı ad-soyad dosyalarda birden fazla kez bulundu. "
                                 "Kayıtları inceleyin. Sınıflar: 9-A ve 9-A.",
                                 "yok.xlsx: " + p["errors"][2].get<std::string>().substr(10)}));
    EXPECT_TRUE(p["errors"][2].get<std::string>().starts_with("yok.xlsx: "));
    EXPECT_FALSE(p["canApply"]);
    EXPECT_EQ(p["archiveCount"], 0);
    // The unreadable file gets an error but no summary.
    EXPECT_EQ(p["fileSummaries"].size(), 2u);

    const auto empty = csv("bos.csv", ";;;\n");
    auto none = preview({empty});
    ASSERT_TRUE(none.ok) << none.value;
    EXPECT_EQ(none.value["errors"].back(), "Önizleme için geçerli öğrenci bulunamadı.");
    // A token is made even when there is nothing to import. Applying it is refused because the
    // stored preview has errors, not because the token is unknown.
    EXPECT_EQ(none.value["previewToken"].get<std::string>().size(), 64u);
    EXPECT_EQ(apply(none.value["previewToken"]).error(), "Güvensiz öğrenci önizlemesi uygulanamaz.");
}

// Each case stores one student and imports one line. Number, unit and name decide whether they are
// the same person; the class then decides between an update and an error.
TEST_F(StudentImportTest, MatchingCases) {
    struct Case {
        const char* name;
        test::StudentRow stored;
        std::string line;
        int creates, updates;
        std::string error;
    };
    const std::string kBack =
        "Ad-soyad ve numara aynı fakat sınıf geriliyor. Aynı adlı farklı öğrenciler olabilir; mevcut kaydı inceleyin.";
    // A doubled blank in the stored name still matches and is an update, as is a student stored
    // under "Genel" when class 10-B implies Lise. Going from 9-A to 8-A, or to the preparatory
    // class, which ranks below 9, is an error and counts as neither create nor update. The 8-A
    // line names Lise itself. The same number with another first name is a new student.
    const std::vector<Case> cases = {
        {"two blanks", {.number = "1", .unit = "Lise", .first_name = "AYŞE  NUR", .last_name = "KAYA", .class_name = "9-A"},
         "1;AYŞE NUR;KAYA;9-A\n", 0, 1, ""},
        {"general unit", {.number = "2", .unit = "Genel", .first_name = "ALİ", .last_name = "AK", .class_name = "10-B"},
         "2;ALİ;AK;10-B\n", 0, 1, ""},
        {"lower grade", {.number = "3", .unit = "Lise", .first_name = "ECE", .last_name = "SU", .class_name = "9-A"},
         "3;ECE;SU;8-A;Lise\n", 0, 0, kBack},
        {"preparatory", {.number = "3", .unit = "Lise", .first_name = "ECE", .last_name = "SU", .class_name = "9-A"},
         "3;ECE;SU;HAZIRLIK/A\n", 0, 0, kBack},
        {"another person", {.number = "4", .unit = "Lise", .first_name = "ECE", .last_name = "SU", .class_name = "9-A"},
         "4;EDA;SU;9-A\n", 1, 0, ""},
    };
    for (const auto& c : cases) {
        {
            auto db = open();
            // Emptied for each case, as a student left over from the one before could match too.
            db.exec("DELETE FROM Ogrenciler");
        }
        add(c.stored);
        auto answer = preview({csv("m.csv", c.line)});
        ASSERT_TRUE(answer.ok) << c.name << answer.value;
        EXPECT_EQ(answer.value["createCount"], c.creates) << c.name;
        EXPECT_EQ(answer.value["updateCount"], c.updates) << c.name;
        if (c.error.empty())
            EXPECT_TRUE(answer.value["errors"].empty()) << c.name << answer.value["errors"];
        else
            EXPECT_EQ(answer.value["errors"], Json{c.error}) << c.name;
    }
    // The two stored rows are equal once upper-cased. That the class of the first one fits the
    // file exactly must not settle the choice.
    add({.number = "3", .unit = "Lise", .first_name = "ECE", .last_name = "SU", .class_name = "9-A"});
    add({.number = "3", .unit = "Lise", .first_name = "Ece", .last_name = "Su", .class_name = "9-B"});
    auto twice = preview({csv("m.csv", "3;ECE;SU;9-A\n")});
    ASSERT_TRUE(twice.ok);
    EXPECT_EQ(twice.value["errors"],
              Json{"Aynı birim, numara ve ad-soyad birden fazla aktif kayda ait. Öğrencileri inceleyin; otomatik "
                   "eşleştirme yapılmadı."});
}

// Ten students, numbers 1 to 3 in 9-A and 4 to 10 in 10-A, so that a list which stops at a given
// number has an easily counted share of missing students.
TEST_F(StudentImportTest, ArchiveShareScopeAndOpenLoans) {
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 10; ++i)
        ids.push_back(add({.number = std::to_string(i), .unit = "Lise", .first_name = "Ö" + std::to_string(i),
                           .last_name = "X", .class_name = i <= 3 ? "9-A" : "10-A"}));
    auto lines = [](int from, int to) {
        std::string body;
        for (int i = from; i <= to; ++i)
            body += std::to_string(i) + ";Ö" + std::to_string(i) + ";X;" + (i <= 3 ? "9-A" : "10-A") + "\n";
        return body;
    };
    // Numbers 5 to 10 are missing, 6 of 10, which is over the limit. The count of archived
    // students is then 0, although there were candidates.
    auto six = preview({csv("l.csv", lines(1, 4))}, R"("fullRoster": true)");
    ASSERT_TRUE(six.ok);
    EXPECT_EQ(six.value["errors"], Json{"10 öğrenciden 6 tanesi arşiv adayı. Arşivlenecek öğrenci oranı güvenli "
                                        "sınırın üzerinde."});
    EXPECT_EQ(six.value["archiveCount"], 0);

    {
        auto db = open();
        // Index 9 is student number 10, who is missing from the next list and has to stay because
        // of this loan.
        insert_loan(db, ids[9], "K1");
    }
    // Numbers 6 to 10 are missing. One of them has a loan, so 4 are archived and 1 is skipped, and
    // the skipped one gives a warning that does not block the apply.
    auto five = preview({csv("l.csv", lines(1, 5))}, R"("fullRoster": true)");
    ASSERT_TRUE(five.ok);
    EXPECT_TRUE(five.value["canApply"]);
    EXPECT_EQ(five.value["archiveCount"], 4);
    EXPECT_EQ(five.value["archiveSkippedCount"], 1);
    EXPECT_EQ(five.value["warnings"], Json{"Üzerinde aktif kitap bulunan 1 öğrenci arşivlenmeyecek."});

    auto scoped = preview({csv("l.csv", lines(1, 1))}, R"("fullRoster": true, "scopeClass": "9-a")");
    ASSERT_TRUE(scoped.ok);
    // Numbers 2 and 3 are the missing ones in 9-A. Measured against that class alone they would be
    // 2 of 3, a larger share than the 6 of 10 refused above.
    EXPECT_EQ(scoped.value["archiveCount"], 2);  // 2 of 10 active students: below the limit

    auto applied = apply(five.value["previewToken"]);  // a later preview replaced it
    EXPECT_EQ(applied.error(), "Önizleme kimliği geçersiz. Lütfen yeniden önizleyin.");
    auto again = preview({csv("l.csv", lines(1, 5))}, R"("fullRoster": true)");
    applied = apply(again.value["previewToken"]);
    ASSERT_TRUE(applied.ok) << applied.value;
    // Numbers 1 to 5 are stored exactly as listed, so nothing is created or updated.
    EXPECT_EQ(applied.value, (Json{{"created", 0}, {"updated", 0}, {"archived", 4}, {"archiveSkipped", 1},
                                   {"message", "Öğrenci aktarımı tamamlandı. 0 yeni kayıt, 0 güncelleme, 4 arşiv."}}));
    auto db = open();
    // Index 5 is student number 6. The archived number carries the row id, which keeps it unique
    // and frees the plain number for another student.
    EXPECT_EQ(query_text(db, "SELECT okul_no || '|' || sinif || '|' || durum FROM Ogrenciler WHERE ogrenci_id=" +
                                 std::to_string(ids[5])),
              "6-MEZUN-" + std::to_string(ids[5]) + "|MEZUN / NAKİL|Arsiv");
    EXPECT_EQ(query_text(db, "SELECT durum FROM Ogrenciler WHERE ogrenci_id=" + std::to_string(ids[9])), "Aktif");
}

TEST_F(StudentImportTest, ApplyWritesThePreviewAndNumbersArchivedStudents) {
    // Fixed ids make the archived number predictable: 123 and id 45 give 123-MEZUN-45.
    add({.id = 45, .number = "123", .unit = "Lise", .first_name = "ESKİ", .last_name = "ÖĞRENCİ", .class_name = "11-A"});
    add({.id = 46, .number = "1", .unit = "Lise", .first_name = "ALİ", .last_name = "KAYA", .class_name = "9-A"});
    add({.id = 47, .number = "2", .unit = "Lise", .first_name = "VELİ", .last_name = "SU", .class_name = "9-A"});
    add({.id = 48, .number = "3", .unit = "Lise", .first_name = "CAN", .last_name = "ER", .class_name = "9-A"});
    // Numbers 1 and 2 move up from 9-A to 10-A and are the 2 updates, 3 is unchanged, and 7, 8 and
    // 9 are the 3 new students. Number 123 is missing, 1 of 4 stored students, and is archived.
    const auto list = csv("l.csv", "1;ALİ;KAYA;10-A\n2;VELİ;SU;10-A\n3;CAN;ER;9-A\n7;A;B;9-A\n8;C;D;9-A\n9;E;F;9-A\n");
    auto p = preview({list}, R"("fullRoster": true)");
    ASSERT_TRUE(p.ok) << p.value;
    EXPECT_EQ(p.value["createCount"], 3);
    EXPECT_EQ(p.value["updateCount"], 2);
    EXPECT_EQ(p.value["archiveCount"], 1);
    auto applied = apply(p.value["previewToken"]);
    ASSERT_TRUE(applied.ok) << applied.value;
    EXPECT_EQ(applied.value["message"], "Öğrenci aktarımı tamamlandı. 3 yeni kayıt, 2 güncelleme, 1 arşiv.");
    auto db = open();
    EXPECT_EQ(query_text(db, "SELECT okul_no || '|' || sinif || '|' || durum FROM Ogrenciler WHERE ogrenci_id=45"),
              "123-MEZUN-45|MEZUN / NAKİL|Arsiv");
    EXPECT_EQ(query_text(db, "SELECT sinif FROM Ogrenciler WHERE ogrenci_id=46"), "10-A");
    // Three kept students and three new ones; the archived one no longer counts.
    EXPECT_EQ(query_integer(db, "SELECT COUNT(*) FROM Ogrenciler WHERE durum='Aktif'"), 6);
}

TEST_F(StudentImportTest, StalePreviewsAreRefusedAndNothingIsWritten) {
    const auto id = add({.number = "1", .unit = "Lise", .first_name = "ALİ", .last_name = "KAYA", .class_name = "9-A"});
    const auto list = csv("l.csv", "1;ALİ;KAYA;10-A\n2;VELİ;SU;10-A\n");
    using Change = std::function<void(sql::Database&)>;
    // One change for each kind of data that the preview depends on: loans, the set of students and
    // the values of a student. The loan leaves the student table as it was, so comparing students
    // alone would miss it. Its book key contains the current number of books and so differs from
    // keys used before.
    const std::vector<std::pair<std::string, Change>> changes = {
        {"loan", [&](sql::Database& db) { insert_loan(db, id, "K" + std::to_string(query_integer(db, "SELECT COUNT(*) FROM Kitaplar"))); }},
        {"new student", [](sql::Database& db) { insert_student(db, {.number = "99", .unit = "Lise"}); }},
        {"class edited", [&](sql::Database& db) { db.exec("UPDATE Ogrenciler SET sinif='9-B' WHERE ogrenci_id=1"); }},
    };
    for (const auto& [name, change] : changes) {
        // The changes add up over the passes, so each pass needs a fresh preview that already
        // includes the earlier ones.
        auto p = preview({list});
        ASSERT_TRUE(p.ok) << name;
        const auto before = count();
        {
            auto db = open();
            change(db);
        }
        // Counted after the change and before the apply, so that a row written by the refused
        // import, such as the new number 2, would show.
        const auto changed = count();
        EXPECT_EQ(apply(p.value["previewToken"]).error(), "Önizleme eski kaldı. Lütfen yeniden önizleyin.") << name;
        EXPECT_EQ(count(), changed) << name;
        EXPECT_GE(changed, before);
    }

    // A change made after the first check: caught again under the write lock.
    auto p = preview({list});
    ASSERT_TRUE(p.ok);
    // The hook writes through a connection of its own. SQLite admits one writer at a time, so it
    // has to run before the apply takes the write lock.
    set_student_import_recheck_hook([this] {
        auto db = open();
        insert_student(db, {.number = "500", .unit = "Lise"});
    });
    auto stale = apply(p.value["previewToken"]);
    // The hook is set outside the fixture and refers to this test object, so it must be removed
    // before the test ends or a later apply would call it.
    set_student_import_recheck_hook({});
    // The wording differs from the refusal in the loop, which shows that the second check caught
    // the change and not the first.
    EXPECT_EQ(stale.error(), "Önizleme eski kaldı; öğrenci verileri değişti. Lütfen yeniden önizleyin.");
    EXPECT_EQ(count("okul_no='2'"), 0);
}

// The import updates number 1 and creates 2 and 3, with 3 made to fail. The other two writes have
// to disappear with it.
TEST_F(StudentImportTest, AFailingInsertLeavesNoRowAndKeepsThePreview) {
    add({.number = "1", .unit = "Lise", .first_name = "ALİ", .last_name = "KAYA", .class_name = "9-A"});
    const auto list = csv("l.csv", "1;ALİ;KAYA;10-A\n2;VELİ;SU;10-A\n3;CAN;ER;10-A\n");
    auto p = preview({list});
    ASSERT_TRUE(p.ok);
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so taking
    // back the earlier writes is up to the apply.
    execute("CREATE TRIGGER stop_three BEFORE INSERT ON Ogrenciler WHEN NEW.okul_no='3' "
            "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(apply(p.value["previewToken"]).error(), "Bir öğrenci kaydı oluşturulamadı.");
    EXPECT_EQ(count("okul_no='2'"), 0);
    EXPECT_EQ(count("sinif='10-A'"), 0);
    execute("DROP TRIGGER stop_three;");
    // The same token works again: the rollback restored the data that the preview was made from,
    // and a failed apply does not use the preview up.
    auto applied = apply(p.value["previewToken"]);
    ASSERT_TRUE(applied.ok) << applied.value;
    EXPECT_EQ(applied.value["created"], 2);
    EXPECT_EQ(applied.value["updated"], 1);
}

// A pipe named like a class list is refused at once, the other file is still read, and the
// desk's next command is answered: nothing waits for a writer that never comes.
TEST_F(StudentImportTest, APipeNamedLikeAClassListIsRefusedAndTheDeskAnswersNext) {
    const fs::path pipe = folder / "liste.csv";
    // Made with mkfifo and not with the csv helper, whose write would itself wait for a reader.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto list = csv("iyi.csv", "1;ALİ;KAYA;9-A\n");
    // Runs on another thread, because opening a pipe for reading normally blocks until a writer
    // appears, and the test has to be able to give up waiting.
    auto pending = std::async(std::launch::async, [&] { return preview({list, pipe}); });
    if (pending.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        // The preview is waiting for a writer: be one for a moment, so the test ends and says so.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once if nobody is reading. If someone is, opening and
        // closing again releases the reader with an end of file, and get() below can return.
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "the preview waited on the pipe";
    }
    auto answer = pending.get();
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value["rows"].size(), 1u);
    EXPECT_EQ(answer.value["errors"],
              Json{"liste.csv: CSV dosyası okunamadı. Seçilen öğe normal bir dosya değil (klasör, aygıt, adlandırılmış "
                   "boru veya soket); yalnızca normal dosyalar okunur."});
    // One refused file blocks the apply even though the other file gave a valid row.
    EXPECT_FALSE(answer.value["canApply"]);
    auto desk = run("dashboard_state");
    EXPECT_TRUE(desk.ok) << desk.value;
}

}  // namespace
}  // namespace sorvek
