/*
 * Checks save_barcode_label_pdf: which bytes it refuses, where and under what name it stores a
 * PDF, and what remains after a failed write. Each test gets a temporary folder, a fixed clock and
 * a recording launcher, all handed in through Platform. The expected order is to find the
 * downloads folder, check the contents, create the file and then show it through the launcher. A
 * failure at one step must keep the later ones from happening, which the tests read from the
 * folder and the launcher's list.
 */
#include "books/label_pdf.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "support/new_file_faults.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// Keeps each target instead of opening it, so a test can tell which files were shown and that a
// failed save showed none.
struct RecordingLauncher final : Launcher {
    std::vector<std::string> opened;
    Status open(const std::string& target) override {
        opened.push_back(target);
        return fail("no handler in tests");  // a failing handler changes nothing of the answer
    }
};

// 2026-12-17 19:05:06.007 local time.
std::chrono::system_clock::time_point fixed_instant() {
    // std::tm counts years from 1900 and months from 0, so 11 is December.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 17;
    local.tm_hour = 19;
    local.tm_min = 5;
    local.tm_sec = 6;
    // A negative value lets mktime work out whether summer time applies.
    local.tm_isdst = -1;
    // mktime reads the fields as local time, so the expected file name does not depend on the
    // machine's time zone. time_t is used here for whole seconds, and the 7 milliseconds are added
    // afterwards.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
}

// Fills the rest with 'x' and cuts the head when size is smaller, so pdf(4) holds just "%PDF", one
// byte short of the full signature.
std::vector<std::uint8_t> pdf(std::size_t size, std::string_view head = "%PDF-") {
    std::vector<std::uint8_t> bytes(size, 'x');
    std::copy(head.begin(), head.begin() + std::min(head.size(), size), bytes.begin());
    return bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LabelPdf : public ::testing::Test {
protected:
    void SetUp() override {
        platform.wall_now = fixed_instant;
        platform.launcher = launcher;
        // The lambda reads the member when called, and a test may replace the whole function to
        // simulate a missing folder.
        platform.downloads_folder = [this]() -> Result<fs::path> { return downloads; };
    }
    test::TempFolder folder;
    // Neither of the two folder levels exists yet, so a successful save must create both. The
    // member has to stay below folder, from which it is initialised.
    fs::path downloads = folder / "İndirilenler" / "etiketler";
    // Platform holds the launcher too; this pointer keeps the concrete type so that tests can read
    // opened.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    Platform platform;
};

TEST_F(LabelPdf, RefusedContents) {
    constexpr const char* not_pdf = "Etiket dosyası geçerli bir PDF değil.";
    constexpr const char* too_big = "Etiket PDF dosyası güvenli boyut sınırını aşıyor.";
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{}, not_pdf},
        {pdf(4, "%PDF"), not_pdf},
        {pdf(100, "%PDX-"), not_pdf},
        {pdf(kLabelPdfMaxBytes + 1, "<html"), not_pdf},  // the shape is checked before the size
        {pdf(kLabelPdfMaxBytes + 1), too_big},
    };
    for (const auto& [bytes, sentence] : cases) {
        auto saved = save_barcode_label_pdf(bytes, platform);
        ASSERT_FALSE(saved) << bytes.size();
        EXPECT_EQ(saved.error(), sentence) << bytes.size();
    }
    // Refused contents must not even cause the folder to be created.
    EXPECT_FALSE(fs::exists(downloads));
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(LabelPdf, StoresUnderItsNameCreatingTheFolderAndShowsIt) {
    // Five bytes are the bare signature and the smallest accepted file; kLabelPdfMaxBytes itself
    // is still allowed. Different milliseconds give the two files different names.
    const std::pair<std::size_t, int> sizes[] = {{5, 7}, {kLabelPdfMaxBytes, 8}};
    for (auto [size, millis] : sizes) {
        // The fixed instant ends in 7 ms: for 8 this subtracts 7 - 8 = -1 ms, which moves the
        // clock on to 008.
        platform.wall_now = [millis] { return fixed_instant() - std::chrono::milliseconds(7 - millis); };
        const auto bytes = pdf(size);
        auto saved = save_barcode_label_pdf(bytes, platform);
        ASSERT_TRUE(saved) << saved.error();
        char name[64];
        std::snprintf(name, sizeof name, "Sorvek_Barkod_Etiketleri_20261217_190506_%03d.pdf", millis);
        EXPECT_EQ(*saved, downloads / name);
        EXPECT_EQ(read_file(*saved), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(launcher->opened.back(), saved->string());
    }
    struct stat info{};
    ASSERT_EQ(::stat((downloads / "Sorvek_Barkod_Etiketleri_20261217_190506_007.pdf").c_str(), &info), 0);
    // The labels must be readable and writable by their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LabelPdf, NeverOverwritesAFileOfTheSameMillisecond) {
    // The clock stands still, so both saves arrive at the same file name; the second must fail and
    // leave the first file's 10 bytes alone.
    ASSERT_TRUE(save_barcode_label_pdf(pdf(10), platform));
    auto second = save_barcode_label_pdf(pdf(20, "%PDF-2"), platform);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "Etiket PDF dosyası İndirilenler klasörüne yazılamadı.");
    EXPECT_EQ(read_file(downloads / "Sorvek_Barkod_Etiketleri_20261217_190506_007.pdf").size(), 10u);
    EXPECT_EQ(launcher->opened.size(), 1u);
}

TEST_F(LabelPdf, APartlyWrittenFileIsRemoved) {
    // A file-size limit below the PDF's size makes the write stop part-way.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write returns an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, because an ordinary process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto saved = save_barcode_label_pdf(pdf(100'000), platform);
    // Limit and handler are restored before the assertions: a failing ASSERT returns at once and
    // would leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Etiket PDF dosyası İndirilenler klasörüne yazılamadı.");
    EXPECT_TRUE(fs::is_empty(downloads));
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(LabelPdf, AFileNotWrittenOrNotProvedIsNotLeftOrShown) {
    // Tries one simulated storage fault per pass; each must give the same sentence and leave an
    // existing but empty folder.
    for (const auto fault : test::kStoreFaults) {
        test::StoreFaultScope scope(fault);
        auto saved = save_barcode_label_pdf(pdf(100), platform);
        ASSERT_FALSE(saved) << test::store_fault_name(fault);
        EXPECT_EQ(saved.error(), "Etiket PDF dosyası İndirilenler klasörüne yazılamadı.") << test::store_fault_name(fault);
        EXPECT_TRUE(fs::is_empty(downloads)) << test::store_fault_name(fault);
    }
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(LabelPdf, FolderFailures) {
    // The four-byte contents would be refused as well, so getting the folder's sentence proves
    // that the folder is asked for first.
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    EXPECT_EQ(save_barcode_label_pdf(pdf(4), platform).error(), "İndirilenler klasörü bulunamadı.");  // before the checks

    // A plain file stands where a parent folder is needed, so creating "sub" below it fails
    // whatever the permissions are.
    test::write_file(folder / "file", "x");
    platform.downloads_folder = [this]() -> Result<fs::path> { return folder / "file" / "sub"; };
    EXPECT_EQ(save_barcode_label_pdf(pdf(10), platform).error(), "İndirilenler klasörüne erişilemedi.");
    EXPECT_TRUE(launcher->opened.empty());
}

}  // namespace
}  // namespace sorvek
