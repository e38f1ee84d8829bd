/*
 * Checks the JSON file that stands beside a database and holds its wrapped keys: where it lies,
 * how it is written, what the reader accepts and how it is replaced. A write goes through a .tmp
 * file and sets the old envelope aside as .bak, so the tests block one of these names to stop the
 * write at a chosen step. Whatever step fails, the old envelope must still be there in full.
 * Reading reports one of three sentences, which separate an unreadable file, an invalid document
 * and an unsupported one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/key_envelope.h"
#include "vault_fixture.h"

namespace sorvek::testing {
namespace {

using EnvelopeFile = TempFolder;

// The ciphertext contains "/" and "+", so the exact-text test also shows that these are written to
// the JSON unescaped.
const WrappedDatabaseKey kFirst{"AAECAwQFBgcICQoLDA0ODw==", "AAECAwQFBgcICQoL", "c2VhbGVk/+8="};
const WrappedDatabaseKey kSecond{"DwwNDg8QERITFBUWFxgZGg==", "GRobHB0eHyAhIiMk", "b3RoZXI="};

// Builds a version 1 envelope with one recipient; a test that needs more recipients or another
// identifier changes the returned value.
RecoveryEnvelope sample(EnvelopeState state = EnvelopeState::active) {
    return {1, "00112233445566778899aabbccddeeff", state, {kFirst}};
}

TEST(KeyEnvelopePath, AppendsToTheFullFileName) {
    EXPECT_EQ(key_envelope_path("/data/sorvek.db"), fs::path("/data/sorvek.db.sorvek-key.json"));
    EXPECT_EQ(key_envelope_path("/data/sorvek.db.creating"), fs::path("/data/sorvek.db.creating.sorvek-key.json"));
    EXPECT_EQ(key_envelope_path("/y/sorvek_2_0_el_ile_1.backup"), fs::path("/y/sorvek_2_0_el_ile_1.backup.sorvek-key.json"));
}

TEST_F(EnvelopeFile, WritesTheExactDocumentPrivately) {
    ASSERT_TRUE(write_key_envelope(database, sample()));
    const fs::path envelope = key_envelope_path(database);
    // The comparison is byte for byte, so member order, the two-space indent and the missing
    // newline at the end are all part of the format.
    EXPECT_EQ(file_text(envelope),
              "{\n"
              "  \"version\": 1,\n"
              "  \"database_id\": \"00112233445566778899aabbccddeeff\",\n"
              "  \"state\": \"active\",\n"
              "  \"recipients\": [\n"
              "    {\n"
              "      \"salt\": \"AAECAwQFBgcICQoLDA0ODw==\",\n"
              "      \"nonce\": \"AAECAwQFBgcICQoL\",\n"
              "      \"ciphertext\": \"c2VhbGVk/+8=\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(file_mode(envelope), 0600u);
    // A first write leaves only the envelope: no backup link, no temporary file.
    EXPECT_FALSE(fs::exists(envelope.string() + ".bak"));
    EXPECT_FALSE(fs::exists(envelope.string() + ".tmp"));
}

TEST_F(EnvelopeFile, ReadsBackWhatWasWritten) {
    RecoveryEnvelope written = sample(EnvelopeState::prepared);
    written.recipients.push_back(kSecond);
    ASSERT_TRUE(write_key_envelope(database, written));
    const auto read = read_key_envelope(database);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, written);
}

struct ReadCase {
    const char* name;
    std::string text;
    const char* error;  // nullptr: accepted
};

// GoogleTest finds this function through the namespace of ReadCase, so the two have to stay
// together. It prints the name alone, because the text of one case is over two million characters
// long.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class EnvelopeReadRules : public TempFolder, public ::testing::WithParamInterface<ReadCase> {};

// Accepted cases must use the identifier "ab" and exactly one recipient, since that is what the
// first branch checks. Refused cases are told apart by their sentence.
TEST_P(EnvelopeReadRules, AcceptsOrRefusesWithItsSentence) {
    put_file(key_envelope_path(database), GetParam().text);
    const auto read = read_key_envelope(database);
    if (GetParam().error == nullptr) {
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->database_id, "ab");
        EXPECT_EQ(read->recipients.size(), 1u);
    } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(error_of(read), GetParam().error);
    }
}

// kInvalid is for content that breaks the document's form, kUnsupported for a well-formed one with
// another version or no recipients, and kUnreadable for a file that cannot be read as UTF-8 text.
constexpr const char* kInvalid = "Veritabanı güvenlik zarfı geçersiz.";
constexpr const char* kUnsupported = "Veritabanı güvenlik zarfının sürümü desteklenmiyor.";
constexpr const char* kUnreadable = "Veritabanı güvenlik zarfı okunamadı.";
const std::string kRecipient = R"({"salt":"AA==","nonce":"AA==","ciphertext":"AA=="})";

// version, state and recipients are pasted in as raw JSON, so the caller supplies the quotes. This
// lets a case give a member the wrong type: "1" makes a number and "\"1\"" a string.
std::string doc(const std::string& version, const std::string& state, const std::string& recipients) {
    return R"({"version":)" + version + R"(,"database_id":"ab","state":)" + state + R"(,"recipients":)" + recipients + "}";
}

// Versions 0 and 2 are unsupported, while 256, -1 and 1.5 are invalid: they are not whole numbers
// from 0 to 255. A repeated member is refused where the reader uses it but tolerated inside an
// unknown one. The salt "**" is accepted, because the reader checks just that it is a string;
// unwrap_database_key later skips a recipient it cannot decode. In the deep case, substr(1) drops
// the opening brace of doc(), so the extra member becomes part of the same object.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeReadRules,
    ::testing::Values(
        ReadCase{"OtherOrderSpacingAndExtraMember",
                 "\n { \"recipients\" : [ " + kRecipient + " ] ,\t\"extra\": {\"salt\": 1, \"salt\": 2},"
                 " \"state\":\"active\", \"database_id\":\"ab\", \"version\":1 }\n",
                 nullptr},
        ReadCase{"SaltNotBase64", doc("1", "\"active\"", R"([{"salt":"**","nonce":"AA==","ciphertext":"AA=="}])"), nullptr},
        ReadCase{"Version2", doc("2", "\"active\"", "[" + kRecipient + "]"), kUnsupported},
        ReadCase{"Version0", doc("0", "\"active\"", "[" + kRecipient + "]"), kUnsupported},
        ReadCase{"EmptyRecipients", doc("1", "\"active\"", "[]"), kUnsupported},
        ReadCase{"Version256", doc("256", "\"active\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"VersionNegative", doc("-1", "\"active\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"VersionFraction", doc("1.5", "\"active\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"VersionAsString", doc("\"1\"", "\"active\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"StateCapitalised", doc("1", "\"Active\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"StateOtherWord", doc("1", "\"open\"", "[" + kRecipient + "]"), kInvalid},
        ReadCase{"RecipientsNotArray", doc("1", "\"active\"", kRecipient), kInvalid},
        ReadCase{"RecipientMissingNonce", doc("1", "\"active\"", R"([{"salt":"AA==","ciphertext":"AA=="}])"), kInvalid},
        ReadCase{"RecipientMemberNotString", doc("1", "\"active\"", R"([{"salt":"AA==","nonce":7,"ciphertext":"AA=="}])"), kInvalid},
        ReadCase{"RecipientMemberTwice",
                 doc("1", "\"active\"", R"([{"salt":"AA==","salt":"AA==","nonce":"AA==","ciphertext":"AA=="}])"), kInvalid},
        ReadCase{"MissingRecipients", R"({"version":1,"database_id":"ab","state":"active"})", kInvalid},
        ReadCase{"StateTwice", R"({"version":1,"database_id":"ab","state":"active","state":"active","recipients":[)" +
                                   kRecipient + "]}",
                 kInvalid},
        ReadCase{"DatabaseIdNotString", R"({"version":1,"database_id":5,"state":"active","recipients":[)" + kRecipient + "]}",
                 kInvalid},
        ReadCase{"NotJson", "version=1", kInvalid},
        ReadCase{"NotAnObject", "[1]", kInvalid},
        // An extra member nested far too deep is refused before any tree is built.
        ReadCase{"ExtraMemberTooDeep",
                 R"({"extra":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "," +
                     doc("1", "\"active\"", "[" + kRecipient + "]").substr(1),
                 kInvalid},
        ReadCase{"NotUtf8", doc("1", "\"act\xff\"", "[" + kRecipient + "]"), kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvelopeFile, MissingFileIsUnreadable) {
    EXPECT_EQ(error_of(read_key_envelope(database)), kUnreadable);
    // A folder at the envelope's name exists but has no text to read, and it gets the same
    // sentence as a missing file.
    fs::create_directory(key_envelope_path(database));
    EXPECT_EQ(error_of(read_key_envelope(database)), kUnreadable);
}

TEST_F(EnvelopeFile, ExtraMemberIsGoneAfterTheNextWrite) {
    // Position 1 is just after the opening brace, so the note becomes the first member. Reading
    // accepts it but has no field for it, and the next write is built from the fields alone.
    put_file(key_envelope_path(database), doc("1", "\"prepared\"", "[" + kRecipient + "]").insert(1, "\"note\":\"x\","));
    auto envelope = read_key_envelope(database);
    ASSERT_TRUE(envelope);
    ASSERT_TRUE(write_key_envelope(database, *envelope));
    EXPECT_EQ(file_text(key_envelope_path(database)).find("note"), std::string::npos);
}

TEST_F(EnvelopeFile, StaleTemporaryAndBackupFilesDoNotDisturbAWrite) {
    const fs::path envelope = key_envelope_path(database);
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::prepared)));
    // Leftovers of an earlier write that stopped halfway. They must neither be taken for the
    // envelope nor keep the new write from using these names.
    put_file(envelope.string() + ".tmp", "half");
    put_file(envelope.string() + ".bak", "old");
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::active)));
    EXPECT_EQ(read_key_envelope(database)->state, EnvelopeState::active);
    EXPECT_FALSE(fs::exists(envelope.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(envelope.string() + ".bak"));
}

// The reader thread counts every failed read, so a moment in which the envelope is absent, empty
// or half written would show up. It is a matter of timing: a pass does not prove that no gap
// exists, but a failure does.
TEST_F(EnvelopeFile, ReadersNeverFindTheEnvelopeMissingWhileItIsReplaced) {
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::prepared)));
    std::atomic<bool> writing = true;
    std::atomic<int> failed_reads = 0;
    std::thread reader([&] {
        while (writing) {
            if (!read_key_envelope(database)) ++failed_reads;
        }
    });
    // The outcome is kept in a variable and checked after the join. An ASSERT in the loop would
    // return while the thread is still joinable, and destroying such a thread ends the program.
    bool all_written = true;
    for (int i = 0; i < 100 && all_written; ++i)
        all_written = write_key_envelope(database, sample(i % 2 ? EnvelopeState::prepared : EnvelopeState::active)).has_value();
    // Has to come before the join, because the reader loops until this flag is false.
    writing = false;
    reader.join();
    EXPECT_TRUE(all_written);
    EXPECT_EQ(failed_reads, 0);
}

// Something that cannot be removed (a folder with content) stands where the write needs a file.
void block(const fs::path& path) {
    // path itself becomes a folder too. A plain remove fails because of its content, and a file
    // cannot be renamed onto it; remove_all does clear it.
    fs::create_directories(path / "inside");
}

TEST_F(EnvelopeFile, OldEnvelopeThatCannotBeSetAsideStaysInPlace) {
    const fs::path envelope = key_envelope_path(database);
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::prepared)));
    const std::string before = file_text(envelope);
    block(envelope.string() + ".bak");

    const auto written = write_key_envelope(database, sample(EnvelopeState::active));
    ASSERT_FALSE(written);
    EXPECT_EQ(error_of(written), "Eski veritabanı güvenlik zarfı değiştirilemedi.");
    EXPECT_EQ(file_text(envelope), before);
    // Shows the order of the steps: the new text was already complete in .tmp when setting the old
    // envelope aside failed. The state tells the two files apart, prepared in the old one and
    // active in the new one.
    EXPECT_NE(file_text(envelope.string() + ".tmp").find("\"active\""), std::string::npos);

    // The next write, once the way is clear, removes the stale temporary file.
    fs::remove_all(envelope.string() + ".bak");
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::active)));
    EXPECT_FALSE(fs::exists(envelope.string() + ".tmp"));
}

TEST_F(EnvelopeFile, TemporaryFileThatCannotBeWrittenLeavesTheEnvelope) {
    const fs::path envelope = key_envelope_path(database);
    ASSERT_TRUE(write_key_envelope(database, sample(EnvelopeState::prepared)));
    const std::string before = file_text(envelope);
    // This stops the write one step earlier than a blocked .bak does, before the old envelope is
    // touched.
    block(envelope.string() + ".tmp");
    EXPECT_EQ(error_of(write_key_envelope(database, sample(EnvelopeState::active))),
              "Veritabanı güvenlik zarfı diske yazılamadı.");
    EXPECT_EQ(file_text(envelope), before);
}

TEST_F(EnvelopeFile, TextThatIsNotUtf8CannotBeRendered) {
    RecoveryEnvelope envelope = sample();
    // A lead byte without its continuation cannot be put into JSON text, so the write fails while
    // rendering and no envelope file appears.
    envelope.database_id = "\xc3";
    EXPECT_EQ(error_of(write_key_envelope(database, envelope)), "Veritabanı güvenlik zarfı oluşturulamadı.");
    EXPECT_FALSE(fs::exists(key_envelope_path(database)));
}

}  // namespace
}  // namespace sorvek::testing
