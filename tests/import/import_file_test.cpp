// Every reader of both imports reads only regular files under the size cap and the row limit:
// a pipe, a device, a folder or a socket is refused at once, as is a file one byte over the cap,
// each with its reader's sentence followed by the reason.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "import/import_file.h"
#include "import/pdf_class_list.h"
#include "import/shared_tables.h"

namespace sorvek::test {
namespace {

using S = std::string;
namespace fs = std::filesystem;

const S kNotRegular =
    "Seçilen öğe normal bir dosya değil (klasör, aygıt, adlandırılmış boru veya soket); yalnızca normal dosyalar "
    "okunur.";
const S kTooLarge = "Dosya 32 MB sınırından büyük.";
const S kTooManyRows = "Dosya 50.000 satır sınırını aşıyor.";

long long resident_bytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A reader run in a child process, so that a read which waits on a pipe forever or copies an
// endless device cannot take the test program (or the machine) with it: the child stops itself
// once it has grown by 128 MiB, and is stopped when it has not answered within a minute of its
// start; no refusal comes near either bound. Children started together are awaited together.
class BoundedRead {
public:
    explicit BoundedRead(const std::function<S()>& read) {
        int channel[2];
        if (pipe(channel) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(channel[0]);
            const int out = channel[1];
            std::thread([out, start = resident_bytes(getpid())] {
                for (;;) {
                    if (resident_bytes(getpid()) > start + (128ll << 20)) {
                        const S grew = "<grew by 128 MiB>";
                        (void)!write(out, grew.data(), grew.size());
                        _exit(0);
                    }
                    usleep(10'000);
                }
            }).detach();
            const S answer = read();
            (void)!write(out, answer.data(), answer.size());
            _exit(0);
        }
        close(channel[1]);
        fd_ = channel[0];
    }

    // The reader's answer, or what stopped it.
    S answer() {
        S text;
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                if (got <= 0) break;
                text.append(buffer, static_cast<std::size_t>(got));
            } else if (std::chrono::steady_clock::now() > deadline_) {
                kill(pid_, SIGKILL);
                text = "<no answer within a minute>";
                break;
            }
        }
        close(fd_);
        waitpid(pid_, nullptr, 0);
        return text;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
};

// Each reader of an import file, by what it is given and how its refusal reads.
struct Reader {
    const char* extension;
    std::function<S(const S& path)> read;  // the one sentence of a refused file
    std::function<S(const S& name, const S& reason)> sentence;
};

S student_csv(const S& path) {
    auto rows = student_import::parse_student_csv(path);
    return rows ? "<read>" : rows.error();
}
S student_workbook(const S& path) {
    auto rows = student_import::parse_student_workbook(path);
    return rows ? "<read>" : rows.error();
}
S book_workbook(const S& path) {
    auto rows = book_import::read_book_import_workbook(path);
    return rows ? "<read>" : rows.error();
}
S student_pdf(const S& path) {
    auto read = student_import::parse_student_pdf_text({path});
    return read.errors.size() == 1 ? read.errors[0] : "<" + std::to_string(read.errors.size()) + " sentences>";
}

std::vector<Reader> every_reader() {
    auto csv = [](const S&, const S& reason) { return "CSV dosyası okunamadı. " + reason; };
    auto excel = [](const S&, const S& reason) { return "Excel dosyası açılamadı. " + reason; };
    auto books = [](const S& name, const S& reason) { return name + ": Demirbaş Excel dosyası açılamadı. " + reason; };
    auto pdf = [](const S& name, const S& reason) { return name + " PDF dosyası okunamadı. " + reason; };
    std::vector<Reader> readers = {{".csv", student_csv, csv}, {".pdf", student_pdf, pdf}};
    for (const char* extension : {".xls", ".xlsx", ".xlsb", ".ods", ".XLSX"}) {
        readers.push_back({extension, student_workbook, excel});
        readers.push_back({extension, book_workbook, books});
    }
    return readers;
}

void make_socket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays
}

TEST(ImportFiles, APipeADeviceAFolderOrASocketIsRefusedAtOnceByEveryReader) {
    TempDir dir;
    const std::pair<S, std::function<void(const fs::path&)>> kinds[] = {
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a named pipe",
         [](const fs::path& p) {
             ASSERT_EQ(mkfifo((p.string() + ".boru").c_str(), 0600), 0);
             fs::create_symlink(p.string() + ".boru", p);
         }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a socket", make_socket},
    };
    struct Run {
        S what, name, expected;
        std::unique_ptr<BoundedRead> read;
    };
    std::vector<Run> runs;
    int n = 0;
    // All children start before any answer is awaited, so a returning fault costs one minute.
    for (const auto& [kind, make] : kinds) {
        for (const auto& reader : every_reader()) {
            const S name = "liste" + std::to_string(++n) + reader.extension;
            const fs::path path = dir / name;
            make(path);
            runs.push_back({kind + " named " + name, name, reader.sentence(name, kNotRegular),
                            std::make_unique<BoundedRead>([read = reader.read, path] { return read(path.string()); })});
        }
    }
    for (auto& run : runs) EXPECT_EQ(run.read->answer(), run.expected) << run.what;
}

TEST(ImportFiles, AFileAtTheCapIsReadAndOneByteMoreIsRefused) {
    TempDir dir;
    // A class list padded with blank lines, which give no records, to exactly the cap.
    const S list = "Okul No;Ad;Soyad;Sınıf\n1;ALİ;KAYA;9-A\n";
    {
        std::ofstream out(dir / "liste.csv", std::ios::binary);
        out << list << S(import::kMaxImportFileBytes - list.size(), '\n');
    }
    ASSERT_EQ(fs::file_size(dir / "liste.csv"), import::kMaxImportFileBytes);
    auto rows = student_import::parse_student_csv((dir / "liste.csv").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(rows->size(), 1u);

    // One byte over: refused by its size before anything is read (the files are sparse).
    int n = 0;
    for (const auto& reader : every_reader()) {
        const S name = "buyuk" + std::to_string(++n) + reader.extension;
        std::ofstream(dir / name).close();
        fs::resize_file(dir / name, import::kMaxImportFileBytes + 1);
        BoundedRead read([&] { return reader.read((dir / name).string()); });
        EXPECT_EQ(read.answer(), reader.sentence(name, kTooLarge)) << name;
    }
}

TEST(ImportFiles, RowsOverTheLimitAreRefused) {
    TempDir dir;
    const std::size_t limit = import::kMaxImportRows;
    auto write_list = [&](const S& name, std::size_t rows) {
        std::ofstream out(dir / name, std::ios::binary);
        out << "Okul No;Ad;Soyad;Sınıf\n";
        for (std::size_t i = 1; i <= rows; ++i) out << i << ";AD;SOYAD;9-A\n;;;\n";  // blank records do not count
    };
    write_list("tam.csv", limit);
    write_list("fazla.csv", limit + 1);
    auto full = student_import::parse_student_csv((dir / "tam.csv").string());
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->size(), limit);
    auto over = student_import::parse_student_csv((dir / "fazla.csv").string());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "CSV dosyası okunamadı. " + kTooManyRows);

    Table books = {{S("Kitap Adı"), S("Yazar")}};
    for (std::size_t i = 1; i <= limit; ++i) books.push_back({S("Kitap ") + std::to_string(i), S("Yazar")});
    write_xlsx(dir / "tam.xlsx", {books});
    books.push_back({S("Bir kitap daha"), S("Yazar")});
    write_xlsx(dir / "fazla.xlsx", {books});
    auto all_books = book_import::read_book_import_workbook((dir / "tam.xlsx").string());
    ASSERT_TRUE(all_books) << all_books.error();
    EXPECT_EQ(all_books->size(), limit);
    auto too_many_books = book_import::read_book_import_workbook((dir / "fazla.xlsx").string());
    ASSERT_FALSE(too_many_books);
    EXPECT_EQ(too_many_books.error(), "fazla.xlsx: Excel çalışma sayfası okunamadı. " + kTooManyRows);

    Table students = {{S("No"), S("Ad"), S("Soyad"), S("Sınıf")}};
    for (std::size_t i = 0; i <= limit; ++i) students.push_back({S(std::to_string(i)), S("AD"), S("SOYAD"), S("9-A")});
    write_xlsx(dir / "sinif.xlsx", {students});
    auto too_many_students = student_import::parse_student_workbook((dir / "sinif.xlsx").string());
    ASSERT_FALSE(too_many_students);
    EXPECT_EQ(too_many_students.error(), "Excel çalışma sayfası okunamadı. " + kTooManyRows);
}

}  // namespace
}  // namespace sorvek::test
