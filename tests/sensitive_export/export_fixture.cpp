/*
 * Prepares the database, clock and temporary folder that the export tests share, and offers
 * helpers that look at results from outside the program. SetUp builds on the administrator
 * fixture, points TMPDIR at a folder of the test and inserts rows on both sides of the limits
 * being counted; TearDown puts the variable back. The free functions use child processes, either
 * to let work die halfway or to capture what another program prints.
 */
#include "export_fixture.h"

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "support/library_platform.h"

namespace sorvek::test {

namespace fs = std::filesystem;

void ExportFixture::SetUp() {
    AdminFixture::SetUp();
    platform.wall_now = fixed_local_time(2026, 10, 5, 10, 0, 0, 0);
    // An unset variable and an empty one are different states, so the flag records which it was
    // and TearDown can restore either.
    if (const char* tmp = std::getenv("TMPDIR")) {
        had_tmpdir_ = true;
        saved_tmpdir_ = tmp;
    }
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // The loans refer to students 1 and 2 by the ids that insertion order gives them. Against the
    // fixed day, the first loan is due today, the second was due yesterday and the third has been
    // returned.
    execute(R"(
        INSERT INTO Ogrenciler (okul_no, ad, soyad, sinif, durum) VALUES ('1', 'Ayşe', 'Kaya', '9/A', 'Aktif');
        INSERT INTO Ogrenciler (okul_no, ad, soyad, sinif, durum) VALUES ('2', 'Ömer', 'Çelik', '9/A', 'Aktif');
        INSERT INTO Ogrenciler (okul_no, ad, soyad, sinif, durum) VALUES ('3', 'Işıl', 'Demir', '10/B', 'Arsiv');
        INSERT INTO Ogrenciler (okul_no, ad, soyad, sinif, durum) VALUES ('4', 'Can', 'Er', '10/B', NULL);
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi) VALUES ('SOR1', '9750000000001', 'Çalıkuşu');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi) VALUES ('SOR2', '9750000000002', 'Sinekli Bakkal');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi) VALUES ('SOR3', '9750000000003', 'Kuyucaklı Yusuf');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES ('SOR1', 1, '2026-09-20', '2026-10-05');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES ('SOR2', 2, '2026-09-01', '2026-10-04');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) VALUES ('SOR3', 1, '2026-08-01', '2026-08-16', '2026-08-10');
        INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES ('9750000000001', 2, '2026-10-01', 'Bekliyor');
        INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES ('9750000000002', 1, '2026-10-01', 'Hazir');
        INSERT INTO Rezervasyonlar (isbn, ogrenci_id, tarih, durum) VALUES ('9750000000003', 1, '2026-10-01', 'Iptal');
        INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi) VALUES (1, '2026-10-01 00:00:00', 'Ceza');
    )");
}

void ExportFixture::TearDown() {
    if (had_tmpdir_)
        ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

std::int64_t ExportFixture::plain_count(const fs::path& file, std::string_view table) {
    auto db = sql::Database::open(file.string(), SQLITE_OPEN_READONLY);
    if (!db) throw std::runtime_error("plaintext copy does not open: " + db.error().message);
    // A table name can't be bound as a parameter, so it is quoted into the statement.
    auto st = db->prepare("SELECT COUNT(*) FROM " + sql::quote_identifier(table));
    if (!st) throw std::runtime_error("plaintext copy is not readable: " + st.error().message);
    auto row = st->step();
    if (!row || !*row) throw std::runtime_error("no count");
    return *st->int64(0);
}

std::vector<fs::path> ExportFixture::temporary_entries(std::string_view prefix) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temporary.path()))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    return found;
}

bool killed_in_child(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    // The child works on a copy of this process's memory, but files it writes are real and stay
    // for the parent to inspect. If the work returns, _exit ends the child without running
    // destructors or exit handlers, so it can't clean up folders the parent still uses.
    if (child == 0) {
        work();
        ::_exit(0);  // the seam was never reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// SIGKILL can't be caught, so no cleanup code gets to run, as in a sudden death of the program.
void kill_now() { ::kill(::getpid(), SIGKILL); }

std::string program_output(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the arguments by this null.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string out;
    std::array<char, 4096> chunk;
    // The output is read to its end before the wait: a child that fills the pipe would otherwise
    // block while the parent waits for it.
    for (ssize_t got; (got = ::read(pipe_fds[0], chunk.data(), chunk.size())) > 0;) out.append(chunk.data(), got);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program that could not be started ends with 127 and is reported here as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("program failed: " + argv[0]);
    return out;
}

}  // namespace sorvek::test
