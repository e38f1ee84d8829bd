// The certificates through the real dispatcher: badges earned by real returns, the page written
// into the Downloads folder and read back as sections, the printed lists, the launcher.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "support/admin_fixture.h"
#include "support/new_file_faults.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSchool = "Sertifika için Ayarlar bölümünde okul adı tanımlanmalıdır.";
constexpr const char* kNothingNew = "Basılacak yeni sertifika bulunmuyor.";

// One certificate of the page, as a reader of the file finds it.
struct Section {
    // The order follows the capture groups in sections_of, which fills the struct by position. The
    // values keep their HTML escapes, as nothing here decodes them.
    std::string aria_label, student, class_line, badge, date, school;
};

// Finds the certificates in page order. The pattern spells out the whole fixed markup, so a
// section that differs anywhere is skipped, not half read; callers therefore check the number of
// sections before trusting their contents. A change to the page's wording has to be made here as
// well as in the full-page test.
std::vector<Section> sections_of(const std::string& page) {
    static const std::regex section(
        "<section class=\"certificate\" aria-label=\"([^\"]*)\">\n"
        "<header><strong>Sorvek Zozeduduv</strong><span>Okuma Başarısı Belgesi</span></header>\n"
        "<main><p class=\"eyebrow\">Kitapla yükselen öğrenciler için</p><h1>Başarı Sertifikası</h1>\n"
        "<p>Bu sertifika,</p><div class=\"student\">([^<]*)</div><p class=\"class\">([^<]*)</p>\n"
        "<p>okuma hedeflerine ulaşması, kütüphane kültürüne katkı sunması ve üstün okuma gayreti göstermesi "
        "anısına verilmiştir.</p>\n"
        "<div class=\"badge\">([^<]*)</div></main>\n"
        "<footer><span><strong>([^<]*)</strong><br>Tarih</span><span><strong>([^<]*)</strong><br>İmza</span></footer>\n"
        "</section>");
    std::vector<Section> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), section); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        out.push_back({m[1], m[2], m[3], m[4], m[5], m[6]});
    }
    return out;
}

// Every test starts with two students, Ali and Ayşe, who have no returns yet, and a school name
// that allows printing. The expected file names and dates take the day to be 12 June 2026.
class CertificatesTest : public test::GameFixture {
protected:
    // The base set-up has to run first: these are UPDATE statements, which change nothing if the
    // settings rows are not there yet.
    void SetUp() override {
        GameFixture::SetUp();
        // One badge per return: bronze at the first book, silver at the second.
        sql("UPDATE SistemAyarlari SET ayar_degeri='1' WHERE ayar_adi='bronz_rozet_esigi';"
            "UPDATE SistemAyarlari SET ayar_degeri='2' WHERE ayar_adi='gumus_rozet_esigi';"
            "UPDATE SistemAyarlari SET ayar_degeri='Ata Lisesi' WHERE ayar_adi='okul_adi'");
        ali = add_student("101", "Ali", "A", "9-A");
        ayse = add_student("102", "Ayşe", "B", "9-B");
    }
    // The stored list of badges already printed for a student, joined by ", ". The tests expect an
    // empty string when none has been printed.
    std::string printed(std::int64_t student) {
        return text("SELECT basilan_sertifikalar FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(student));
    }
    std::string page(std::string_view name) { return test::file_bytes(downloads / name); }

    std::int64_t ali = 0, ayse = 0;
};

// Runs the command four times on the same folder: a first page, a refusal because nothing is new,
// a page for one later badge, and a page made while the launcher fails. What is recorded as
// printed after one run decides what the next run still has to make.
TEST_F(CertificatesTest, EveryNewBadgeGetsOnePageAndIsRecordedAsPrinted) {
    read_books(ali, 2);  // Bronz Okur, Gümüş Okur
    read_book(ayse);     // Bronz Okur
    auto made = call("create_certificates");
    ASSERT_TRUE(made.ok) << made.value;
    const std::string first = "Sorvek_Sertifikalar_20260612.html";
    // Compares the whole answer as text, so an extra or missing member fails too. Ali's two badges
    // and Ayşe's one give 2 students and 3 certificates.
    EXPECT_EQ(made.value.dump(),
              Json({{"path", (downloads / first).string()},
                    {"studentCount", 2},
                    {"itemCount", 3},
                    {"message", "2 öğrenci için 3 yeni sertifika A4 yatay basıma hazırlandı. Yazdırırken Sayfaya sığdır "
                                "seçeneğini kullanın."}})
                  .dump());
    EXPECT_EQ(launcher->opened, std::vector<std::string>{(downloads / first).string()});
    auto sections = sections_of(page(first));
    ASSERT_EQ(sections.size(), 3u);
    std::vector<std::string> got;
    for (const auto& s : sections) got.push_back(s.student + "|" + s.class_line + "|" + s.badge + "|" + s.date + "|" + s.school);
    // Sorted so that the check does not depend on the order of the sections in the page.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"ALİ A|9-A sınıfı öğrencisi|Bronz Okur|12.06.2026|Ata Lisesi Yönetimi",
                                             "ALİ A|9-A sınıfı öğrencisi|Gümüş Okur|12.06.2026|Ata Lisesi Yönetimi",
                                             "AYŞE B|9-B sınıfı öğrencisi|Bronz Okur|12.06.2026|Ata Lisesi Yönetimi"}));
    EXPECT_EQ(printed(ali), "Bronz Okur, Gümüş Okur");
    EXPECT_EQ(printed(ayse), "Bronz Okur");

    // Nothing new: no page, the earlier one untouched.
    const auto before = page(first);
    EXPECT_EQ(call("create_certificates").error(), kNothingNew);
    EXPECT_EQ(downloads_files(), std::vector<std::string>{first});
    EXPECT_EQ(page(first), before);

    // A later badge the same day goes to a page of its own; the first page keeps its certificates.
    read_book(ayse);
    auto later = call("create_certificates");
    ASSERT_TRUE(later.ok) << later.value;
    // The plain name of the day is taken, so this page gets the suffix _2 and the one after it _3.
    // Only Ayşe's second badge is new, hence one student and one certificate.
    EXPECT_EQ(later.value["path"], (downloads / "Sorvek_Sertifikalar_20260612_2.html").string());
    EXPECT_EQ(later.value["studentCount"], 1);
    EXPECT_EQ(later.value["itemCount"], 1);
    EXPECT_EQ(page(first), before);
    ASSERT_EQ(sections_of(page("Sorvek_Sertifikalar_20260612_2.html")).size(), 1u);
    EXPECT_EQ(sections_of(page("Sorvek_Sertifikalar_20260612_2.html"))[0].badge, "Gümüş Okur");
    EXPECT_EQ(printed(ayse), "Bronz Okur, Gümüş Okur");

    // The launcher is a courtesy: one that cannot start changes nothing of the answer.
    launcher->fails = true;
    // Adds the badge directly to the earned list, with no further returns. Ali's printed list
    // already holds the bronze and silver badges, so this is the one new certificate.
    sql("UPDATE Ogrenciler SET rozetler = rozetler || ', Altın Okur' WHERE ogrenci_id = " + std::to_string(ali));
    auto third = call("create_certificates");
    ASSERT_TRUE(third.ok) << third.value;
    EXPECT_EQ(third.value["path"], (downloads / "Sorvek_Sertifikalar_20260612_3.html").string());
}

// Each student stands for one rule. Ali's untidy printed list still counts as bronze, so he gets
// silver only. Ayşe's lower-case entry does not match "Bronz Okur", so her bronze is printed. Eski
// has earned a badge but has graduated, and Boş has a badge list of nothing but commas, so neither
// gets a page. That leaves 2 students and 2 certificates.
TEST_F(CertificatesTest, PrintedBadgesCompareExactlyAndOnlyActiveStudentsCount) {
    read_books(ali, 2);
    read_book(ayse);
    const auto eski = add_student("12-1", "Eski", "Mezun", "12-A");
    const auto bos = add_student("103", "Boş", "Liste", "9-C");
    logout();
    read_book(eski);
    // The administrator must be logged in again before the certificates are made, because
    // create_certificates is refused without a login.
    login();
    // Eski is the only student placed in 12-A here, so graduating that class leaves Ali, Ayşe and
    // Boş active.
    ASSERT_TRUE(call("graduate_students", R"({"targetClass":"12-A","confirmation":"12-A SINIFINI MEZUN ET"})").ok);
    // Lists only older files or other hands leave: irregular spacing, lower case, commas only.
    sql("UPDATE Ogrenciler SET basilan_sertifikalar = ' Bronz Okur ,,' WHERE ogrenci_id = " + std::to_string(ali) +
        "; UPDATE Ogrenciler SET basilan_sertifikalar = 'bronz okur' WHERE ogrenci_id = " + std::to_string(ayse) +
        "; UPDATE Ogrenciler SET rozetler = ' , ,' WHERE ogrenci_id = " + std::to_string(bos));

    auto made = call("create_certificates");
    ASSERT_TRUE(made.ok) << made.value;
    EXPECT_EQ(made.value["studentCount"], 2);
    EXPECT_EQ(made.value["itemCount"], 2);
    auto sections = sections_of(page("Sorvek_Sertifikalar_20260612.html"));
    ASSERT_EQ(sections.size(), 2u);
    std::vector<std::string> got = {sections[0].student + "|" + sections[0].badge,
                                    sections[1].student + "|" + sections[1].badge};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"ALİ A|Gümüş Okur", "AYŞE B|Bronz Okur"}));
    // Adding a badge rewrites the list in its regular form: ' Bronz Okur ,,' loses its outer
    // blanks and empty entries before the silver badge is joined on.
    EXPECT_EQ(printed(ali), "Bronz Okur, Gümüş Okur");
    // The old entry is kept as it was and the exact name is added after it.
    EXPECT_EQ(printed(ayse), "bronz okur, Bronz Okur");
    EXPECT_EQ(printed(eski), "");
    EXPECT_EQ(printed(bos), "");
}

// Compares the page byte for byte, so any change to its styles, markup or line breaks needs the
// same change here.
TEST_F(CertificatesTest, ThePageIsTheFixedDocumentWithEveryFieldEscaped) {
    const auto hostile = add_student("104", "Ali & \"Can\"", "<Kaya>", "9-A");
    read_book(hostile);
    // Written by SQL so that the class and the badge hold exactly these characters. A doubled
    // quote inside an SQL string stands for one, so the class is stored as 9-<B>' and must appear
    // as 9-&lt;B&gt;&#39;. The badge text has no comma and therefore stays one badge.
    sql("UPDATE Ogrenciler SET sinif = '9-<B>''', rozetler = 'Bronz <Okur> & ''X''' WHERE ogrenci_id = " +
        std::to_string(hostile) +
        "; UPDATE SistemAyarlari SET ayar_degeri = 'Ata & \"Bilgi\" <Lisesi>' WHERE ayar_adi = 'okul_adi'");
    // Confirms that the special characters survived being stored; otherwise the escaping check
    // below would prove nothing about the name. It also shows the name is kept in Turkish
    // capitals, Ali becoming ALİ.
    const auto name = text("SELECT ad || ' ' || soyad FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(hostile));
    ASSERT_EQ(name, "ALİ & \"CAN\" <KAYA>");
    ASSERT_TRUE(call("create_certificates").ok);
    const std::string expected =
        "<!doctype html><html lang=\"tr\"><head><meta charset=\"utf-8\"><title>Sorvek Zozeduduv Başarı "
        "Sertifikaları</title>\n<style>"
        "@page{size:A4 landscape;margin:0}*{box-sizing:border-box}body{margin:0;background:#525659;color:#111827}\n"
        ".certificate{width:297mm;height:210mm;position:relative;margin:20px auto;padding:55px 80px;background:#fffdf7;"
        "border:3px solid #1f2937;outline:10px double #1f2937;outline-offset:-24px;page-break-after:always;"
        "font-family:Georgia,serif}\n"
        ".certificate:last-child{page-break-after:auto}header,footer{display:flex;justify-content:space-between}"
        "header{font:800 14px Segoe UI,sans-serif;text-transform:uppercase;letter-spacing:.14em}\n"
        "main{text-align:center;margin:38px auto 0;max-width:850px}.eyebrow{font:900 15px Segoe UI,sans-serif;"
        "letter-spacing:.2em;text-transform:uppercase;color:#8a5a16}\n"
        "h1{font-size:52px;margin:10px 0 30px}main p{font-size:23px}.student{font-size:42px;font-weight:800;"
        "border-block:3px solid #1f2937;padding:9px}\n"
        ".class{color:#4b5563}.badge{display:inline-block;padding:9px 30px;border:3px solid #1f2937;font-size:27px;"
        "font-weight:900;color:#7c2d12}\n"
        "footer{position:absolute;left:90px;right:90px;bottom:28px;text-align:center;font:16px Segoe UI,sans-serif}"
        "footer span{width:42%;border-top:2px solid;padding-top:10px}\n"
        "@media print{body{background:white}.certificate{margin:0}}</style></head><body>"
        "<section class=\"certificate\" aria-label=\"ALİ &amp; &quot;CAN&quot; &lt;KAYA&gt; için başarı sertifikası\">\n"
        "<header><strong>Sorvek Zozeduduv</strong><span>Okuma Başarısı Belgesi</span></header>\n"
        "<main><p class=\"eyebrow\">Kitapla yükselen öğrenciler için</p><h1>Başarı Sertifikası</h1>\n"
        "<p>Bu sertifika,</p><div class=\"student\">ALİ &amp; &quot;CAN&quot; &lt;KAYA&gt;</div>"
        "<p class=\"class\">9-&lt;B&gt;&#39; sınıfı öğrencisi</p>\n"
        "<p>okuma hedeflerine ulaşması, kütüphane kültürüne katkı sunması ve üstün okuma gayreti göstermesi anısına "
        "verilmiştir.</p>\n"
        "<div class=\"badge\">Bronz &lt;Okur&gt; &amp; &#39;X&#39;</div></main>\n"
        "<footer><span><strong>12.06.2026</strong><br>Tarih</span><span><strong>Ata &amp; &quot;Bilgi&quot; "
        "&lt;Lisesi&gt; Yönetimi</strong><br>İmza</span></footer>\n"
        "</section></body></html>";
    EXPECT_EQ(page("Sorvek_Sertifikalar_20260612.html"), expected);
}

// The presence of an okul_adi row decides, not its content: even blank or NULL it hides
// cloud_okul_adi, which is used only when there is no such row. A refused run must leave neither a
// page nor a printed mark, so the same badge is still waiting for the next case.
TEST_F(CertificatesTest, TheSchoolNameComesFromTheSettingsOrTheRunIsRefused) {
    read_book(ali);
    const auto before = printed(ali);
    struct Case {
        const char* local;  // nullptr: no row; "NULL": a NULL value
        const char* cloud;
        const char* school;  // nullptr: refused
    };
    // The accepted case has to stay last. It prints Ali's badge and leaves a file, so a refused
    // case after it would fail the checks for an empty folder and an unchanged printed list.
    const std::vector<Case> cases = {
        {"", "Bulut Koleji", nullptr},     // a blank okul_adi is chosen, and refused
        {"   ", "Bulut Koleji", nullptr},
        {"NULL", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {nullptr, "  ", nullptr},
        {nullptr, " Bulut Koleji ", " Bulut Koleji  Yönetimi"},  // used as stored
    };
    for (const auto& c : cases) {
        // Clears both rows, including the name given in the set-up, so no case inherits a value
        // from the one before. The inserts below name no columns and rely on the table having just
        // the name and the value, in that order.
        sql("DELETE FROM SistemAyarlari WHERE ayar_adi IN ('okul_adi', 'cloud_okul_adi')");
        if (c.local && std::string(c.local) == "NULL") {
            sql("INSERT INTO SistemAyarlari VALUES ('okul_adi', NULL)");
        } else if (c.local) {
            sql(std::string("INSERT INTO SistemAyarlari VALUES ('okul_adi', '") + c.local + "')");
        }
        if (c.cloud) sql(std::string("INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', '") + c.cloud + "')");
        auto made = call("create_certificates");
        if (!c.school) {
            EXPECT_EQ(made.error(), kNoSchool) << (c.local ? c.local : "<none>");
            EXPECT_TRUE(downloads_files().empty());
            EXPECT_EQ(printed(ali), before);
            continue;
        }
        ASSERT_TRUE(made.ok) << made.value;
        // The blanks around the stored name are kept, so its trailing blank and the one before
        // "Yönetimi" make two in a row.
        EXPECT_EQ(sections_of(page("Sorvek_Sertifikalar_20260612.html"))[0].school, c.school);
    }

    // By now Ali's badge is printed, yet the answer is about the login and not about having
    // nothing new: the login is judged first.
    logout();
    EXPECT_EQ(call("create_certificates").error(), "Bu işlem için yönetici girişi gereklidir.");
}

// A badge marked as printed is not offered again, so marking it without a saved page would lose
// the certificate. Both a folder that does not exist and a folder lookup that fails must therefore
// leave the list empty.
TEST_F(CertificatesTest, APageThatCannotBeWrittenMarksNothingPrinted) {
    read_book(ali);
    const auto real = downloads;
    // There is no folder behind this path, and the command must refuse it rather than create it,
    // as the exists check below confirms.
    downloads = root / "yok";
    EXPECT_EQ(call("create_certificates").error(), "Sertifika dosyası kaydedilemedi.");
    EXPECT_FALSE(fs::exists(downloads));
    EXPECT_EQ(printed(ali), "");
    EXPECT_TRUE(launcher->opened.empty());
    downloads = real;

    // The lookup's own message must reach the caller unchanged, not the general one about saving
    // the file.
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    EXPECT_EQ(call("create_certificates").error(), "İndirilenler klasörü bulunamadı.");
    EXPECT_EQ(printed(ali), "");
}

// Takes the store faults one at a time. Each must leave no file, no printed mark and no launch,
// which also means each pass starts with the same single unprinted badge and an empty folder.
TEST_F(CertificatesTest, APageNotWrittenOrNotProvedIsNotLeftAndMarksNothingPrinted) {
    read_book(ali);
    for (const auto fault : test::kStoreFaults) {
        SCOPED_TRACE(test::store_fault_name(fault));
        // Declared inside the loop so that it is destroyed at the end of each pass, before the
        // next fault is set. The checks below run while it is still alive.
        test::StoreFaultScope scope(fault);
        EXPECT_EQ(call("create_certificates").error(), "Sertifika dosyası kaydedilemedi.");
        EXPECT_TRUE(downloads_files().empty());
        EXPECT_EQ(printed(ali), "");
        EXPECT_TRUE(launcher->opened.empty());
    }
}

}  // namespace
}  // namespace sorvek
