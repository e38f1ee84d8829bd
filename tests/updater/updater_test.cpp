/*
 * Runs the updater from manifest to replaced executable against a local HTTP server. Each test
 * gets a new server, key pair and folder holding a small "old program" file. offer() publishes a
 * manifest and package, check_for_update reads the manifest, and download_and_install fetches,
 * verifies and swaps the file. The tests then look at the executable and at what else is left in
 * the folder.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "signing.h"
#include "updater/update_signature.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

TEST(UpdateSignature, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
    auto key = testing::make_signing_key();
    auto other = testing::make_signing_key();
    const std::string content = "new program bytes";
    const std::string signature = testing::sign(key, content);
    EXPECT_TRUE(verify_update_signature(key.public_base64, signature, content).has_value());

    // One change per row: altered content, another public key, a signature by another key, a
    // shortened signature, text that is not Base64, an empty key and a 31-byte key. Cutting four
    // characters leaves valid Base64 of 61 bytes instead of 64, so the length itself must be
    // refused.
    const std::tuple<std::string, std::string, std::string> refused[] = {
        {key.public_base64, signature, content + "!"},
        {other.public_base64, signature, content},
        {key.public_base64, testing::sign(other, content), content},
        {key.public_base64, signature.substr(4), content},
        {key.public_base64, "not base64!", content},
        {"", signature, content},
        {testing::base64(std::string(31, 'k')), signature, content},
    };
    for (const auto& [public_key, sig, bytes] : refused) {
        auto verdict = verify_update_signature(public_key, sig, bytes);
        ASSERT_FALSE(verdict.has_value());
        EXPECT_EQ(verdict.error(), "Güncelleme paketinin imzası doğrulanamadı.");
    }
}

// A release server on loopback: the manifest and the package, both replaceable per test.
class ReleaseServer {
public:
    ReleaseServer() {
        // The handlers read the members on each request, so a test can change them after the
        // server has started. Change them only between requests, since the server runs on its own
        // thread.
        server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.status = manifest_status;
            response.set_content(manifest, "application/json");
        });
        server_.Get("/sorvek", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(package, "application/octet-stream");
        });
        // The system picks a free port, so parallel runs do not collide. Binding before the thread
        // starts means url() already knows the port.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the listening loop has begun would be lost and the join would hang.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~ReleaseServer() {
        // stop() ends the listening loop; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::string manifest;
    int manifest_status = 200;
    std::string package;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp fills in the name.
        char pattern[] = "/tmp/sorvek-updater-XXXXXX";
        folder_ = mkdtemp(pattern);
        executable_ = folder_ / "sorvek";
        std::ofstream(executable_, std::ios::binary) << "old program";
        // The server and key are members, so both exist before SetUp runs.
        config_ = {server_.url("/latest.json"), key_.public_base64};
    }
    void TearDown() override { fs::remove_all(folder_); }

    void offer(const std::string& version, const std::string& package, const std::string& signature) {
        server_.package = package;
        // The values are pasted in without JSON escaping, so they must contain no quotes,
        // backslashes or control characters.
        server_.manifest = R"({"version":")" + version + R"(","notes":"Notlar","pub_date":"2026-12-01","url":")" +
                           server_.url("/sorvek") + R"(","signature":")" + signature + R"("})";
    }

    // Names come in unspecified order, which is harmless while tests expect a single entry.
    std::vector<fs::path> folder_entries() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(folder_)) out.push_back(entry.path().filename());
        return out;
    }

    ReleaseServer server_;
    testing::SigningKey key_ = testing::make_signing_key();
    fs::path folder_;
    fs::path executable_;
    UpdaterConfig config_;
};

TEST_F(UpdaterTest, WithoutAChannelTheCheckFailsWithASentence) {
    // Nothing configured, no endpoint, and no public key. In the last case the endpoint is live,
    // so this sentence shows that the missing key is noticed before the empty manifest is parsed.
    for (UpdaterConfig config : {UpdaterConfig{}, UpdaterConfig{"", key_.public_base64}, UpdaterConfig{config_.endpoint, ""}}) {
        auto found = check_for_update(config, "2.1.2");
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error(), "Bu kurulumda güncelleme kanalı tanımlanmamış.");
    }
}

TEST_F(UpdaterTest, TheRunningVersionOrAnOlderOneIsNoUpdate) {
    for (const char* version : {"2.1.2", "2.0.9"}) {
        // The dummy signature does not matter, because checking for an update does not verify it.
        offer(version, "x", "x");
        auto found = check_for_update(config_, "2.1.2");
        ASSERT_TRUE(found.has_value()) << found.error();
        // The outer result is a success and the inner optional is empty: having nothing newer is
        // not an error.
        EXPECT_FALSE(found->has_value()) << version;
    }
}

TEST_F(UpdaterTest, UnreachableOrMalformedManifestsFail) {
    // The body is empty here too, so the server sentence shows that the status is judged before
    // the content.
    server_.manifest_status = 404;
    EXPECT_EQ(check_for_update(config_, "2.1.2").error(), "Güncelleme sunucusuna ulaşılamadı.");
    server_.manifest_status = 200;
    server_.manifest = "<html>";
    EXPECT_EQ(check_for_update(config_, "2.1.2").error(), "Güncelleme bilgisi okunamadı.");
}

TEST_F(UpdaterTest, ASignedUpdateReplacesTheExecutable) {
    const std::string package = "new program\n" + std::string(100000, '\x7f');
    offer("2.1.3", package, testing::sign(key_, package));
    auto found = check_for_update(config_, "2.1.2");
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->version, "2.1.3");
    EXPECT_EQ((*found)->notes, "Notlar");

    auto installed = download_and_install(config_, **found, executable_);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(executable_), package);
    // SetUp creates the file through a plain stream, which gives no execute permission, so the
    // installation has to set it.
    EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The executable is the sole entry, so no temporary download or backup stays behind.
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"sorvek"});
}

TEST_F(UpdaterTest, ABadSignatureInstallsNothingAndLeavesNoFiles) {
    const std::string package = "tampered program";
    // The right key signs different bytes, so the offer is well formed and is refused only once
    // the package has been downloaded.
    offer("2.1.3", package, testing::sign(key_, "the program that was signed"));
    auto found = check_for_update(config_, "2.1.2");
    ASSERT_TRUE(found.has_value() && found->has_value());
    auto installed = download_and_install(config_, **found, executable_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "Güncelleme paketinin imzası doğrulanamadı.");
    // The old content must survive, which requires verification to come before the replacement.
    EXPECT_EQ(read_file(executable_), "old program");
    EXPECT_EQ(folder_entries(), std::vector<fs::path>{"sorvek"});
}

TEST_F(UpdaterTest, AFailedDownloadInstallsNothing) {
    offer("2.1.3", "x", testing::sign(key_, "x"));
    auto found = check_for_update(config_, "2.1.2");
    ASSERT_TRUE(found.has_value() && found->has_value());
    UpdateOffer missing = **found;
    // The server has no handler for this path and answers 404. The signature is valid for the real
    // package, so the download is the one thing that can fail.
    missing.url = server_.url("/missing");
    EXPECT_EQ(download_and_install(config_, missing, executable_).error(), "Güncelleme paketi indirilemedi.");
    EXPECT_EQ(read_file(executable_), "old program");
}

}  // namespace
}  // namespace sorvek
