/*
 * Reads the lendings and returns between two days as one ordered list, gives them their JSON form,
 * and stores the finished PDF under a new name. Reading and storing are separate calls that share
 * no state, so each checks the day range again before it touches the database or the disk. Reading
 * is all or nothing: the first row that cannot be read ends the call with a sentence for the user,
 * and no shortened list is answered. Storing goes from the range to the shape of the bytes, then
 * the clock, then the write.
 */
#include "reports/loan_history.h"

#include <cstring>

#include "common/new_file.h"
#include "db/database_info.h"
#include "reports/date_range.h"

namespace sorvek {

namespace {

// Both halves are inclusive and compare stored days as text. A loan whose book or student row is
// gone is left out by the joins; an open loan has no return day and so no return row.
constexpr const char* kMovementsQuery =
    "SELECT I.alis_tarihi AS event_date, 0 AS event_order, I.islem_id, O.ad, O.soyad, "
    "COALESCE(O.okul_no,''), COALESCE(O.sinif,''), K.kitap_adi, K.kitap_id, "
    "COALESCE(K.isbn,''), COALESCE(I.son_teslim_tarihi,'') "
    "FROM Odunc_Islemleri I JOIN Kitaplar K ON I.kitap_id=K.kitap_id "
    "JOIN Ogrenciler O ON I.ogrenci_id=O.ogrenci_id WHERE I.alis_tarihi BETWEEN ?1 AND ?2 "
    "UNION ALL "
    "SELECT I.teslim_tarihi, 1, I.islem_id, O.ad, O.soyad, "
    "COALESCE(O.okul_no,''), COALESCE(O.sinif,''), K.kitap_adi, K.kitap_id, "
    "COALESCE(K.isbn,''), COALESCE(I.son_teslim_tarihi,'') "
    "FROM Odunc_Islemleri I JOIN Kitaplar K ON I.kitap_id=K.kitap_id "
    "JOIN Ogrenciler O ON I.ogrenci_id=O.ogrenci_id WHERE I.teslim_tarihi BETWEEN ?1 AND ?2 "
    "ORDER BY event_date, islem_id, event_order";

constexpr const char* kRowUnreadable = "Hareket satırları okunamadı.";

// Cuts ASCII white space from both ends; a text of nothing but blanks gives the empty string,
// which needs its own return because there is no first character to count from.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}


// The outer optional tells whether the column could be read, the inner one whether it holds a
// value. NULL becomes "", while a failed read stays nullopt so that the caller can give up on the
// row.
std::optional<std::string> text_or_empty(const sql::Statement& st, int column) {
    auto value = st.optional_text(column);
    if (!value) return std::nullopt;
    return value->value_or(std::string());
}

// Reads the columns by their position in kMovementsQuery, so both halves of that UNION and the
// numbers here have to change together. Nothing is moved into the row until every column has been
// read.
std::optional<LoanHistoryRow> read_movement(const sql::Statement& st) {
    LoanHistoryRow row;
    auto day = text_or_empty(st, 0);
    auto order = st.int64(1);
    auto loan = st.int64(2);
    auto first_name = text_or_empty(st, 3);
    auto last_name = text_or_empty(st, 4);
    if (!day || !order || !loan || !first_name || !last_name) return std::nullopt;
    // rest[i] is column 5 + i: rest[0] is the school number in column 5, and rest[3] is kitap_id
    // in column 8, read as text because it serves as the barcode.
    std::optional<std::string> rest[6];
    for (int i = 0; i < 6; ++i) {
        rest[i] = text_or_empty(st, 5 + i);
        if (!rest[i]) return std::nullopt;
    }
    row.event_date = std::move(*day);
    // The query writes this number itself as a constant: 0 in the lending half, 1 in the return
    // half.
    row.movement = *order == 0 ? "Ödünç Verme" : "İade";
    row.loan_id = *loan;
    row.member_type = "Öğrenci";
    // The trim removes the joining blank when one of the names is empty: "Ayşe" and "" give
    // "Ayşe", not "Ayşe ".
    row.member_name = trimmed(*first_name + " " + *last_name);
    row.member_number = std::move(*rest[0]);
    row.member_group = std::move(*rest[1]);
    row.book_name = std::move(*rest[2]);
    row.barcode = std::move(*rest[3]);
    row.isbn = std::move(*rest[4]);
    row.due_date = std::move(*rest[5]);
    return row;
}

bool ends_with(std::span<const std::uint8_t> bytes, std::string_view tail) {
    // The size is compared first; with fewer bytes than the tail, the subtraction below would
    // point before the start of the data.
    return bytes.size() >= tail.size() &&
           std::memcmp(bytes.data() + bytes.size() - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

Json to_json(const LoanHistoryRow& row) {
    Json out = Json::object();
    out["eventDate"] = row.event_date;
    out["movement"] = row.movement;
    out["loanId"] = row.loan_id;
    out["memberType"] = row.member_type;
    out["memberName"] = row.member_name;
    out["memberNumber"] = row.member_number;
    out["memberGroup"] = row.member_group;
    out["bookName"] = row.book_name;
    out["barcode"] = row.barcode;
    out["isbn"] = row.isbn;
    out["dueDate"] = row.due_date;
    return out;
}

Json to_json(const LoanHistory& history) {
    Json out = Json::object();
    out["schoolName"] = history.school_name;
    out["start"] = history.start;
    out["end"] = history.end;
    out["createdOn"] = history.created_on;
    Json rows = Json::array();
    for (const auto& row : history.rows) rows.push_back(to_json(row));
    out["rows"] = std::move(rows);
    return out;
}

Result<std::vector<LoanHistoryRow>> prepare_loan_history_pdf(sql::Database& db, std::string_view start,
                                                             std::string_view end) {
    // BETWEEN compares texts, which follows the calendar only for zero-padded days: as text
    // "2025-9-1" comes after "2025-10-01". Refusing other forms here keeps the query from quietly
    // choosing the wrong rows.
    if (auto range = check_date_range(start, end); !range) return fail(range.error());
    auto st = db.prepare(kMovementsQuery);
    if (!st) return fail("Ödünç ve iade hareketleri hazırlanamadı.");
    // Each parameter stands in both halves of the UNION, so one bind of ?1 and ?2 limits the
    // lendings and the returns alike.
    st->bind(1, start).bind(2, end);
    std::vector<LoanHistoryRow> rows;
    for (bool first = true;; first = false) {
        auto more = st->step();
        // A failure on the first step means that the query did not start; a later one means that
        // reading broke off after some rows, and those are dropped with it.
        if (!more) return fail(first ? "Hareketler okunamadı." : kRowUnreadable);
        if (!*more) return rows;
        auto row = read_movement(*st);
        if (!row) return fail(kRowUnreadable);
        rows.push_back(std::move(*row));
    }
}


bool is_loan_history_pdf(std::span<const std::uint8_t> bytes) {
    // The lower bound has to hold before the comparison below, which reads five bytes. Only the
    // two ends of the data are looked at; what lies between them is not parsed.
    if (bytes.size() < 5 || bytes.size() > kLoanHistoryPdfMaxBytes) return false;
    if (std::memcmp(bytes.data(), "%PDF-", 5) != 0) return false;
    // A carriage return before the final line feed is refused: only "%%EOF" or "%%EOF\n" end it.
    return ends_with(bytes, "%%EOF") || (bytes.size() > 5 && ends_with(bytes, "%%EOF\n"));
}

Result<std::filesystem::path> save_loan_history_pdf(const std::filesystem::path& folder, std::string_view start,
                                                    std::string_view end, std::span<const std::uint8_t> bytes,
                                                    std::chrono::system_clock::time_point now) {
    if (auto range = check_date_range(start, end); !range) return fail(range.error());
    if (!is_loan_history_pdf(bytes)) return fail("Geçerli bir hareket PDF'i oluşturulamadı.");
    const auto since_epoch = now.time_since_epoch();
    // A clock set before 1970 gives a negative count, which would put a minus sign into the file
    // name.
    if (since_epoch.count() < 0) return fail("Rapor tarihi doğrulanamadı.");
    // The nanoseconds let the same range be saved repeatedly without replacing an earlier PDF.
    // Should two saves still arrive at one name, the second ends as name_taken below.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // The days are canonical "%Y-%m-%d" texts once checked, so they are safe in a file name.
    const std::filesystem::path path = folder / ("Odunc_Iade_Hareketleri_" + std::string(start) + "_" +
                                                 std::string(end) + "_" + std::to_string(nanoseconds) + ".pdf");
    switch (write_new_file_verified(path, bytes)) {
        case NewFileError::none: return path;
        case NewFileError::name_taken:
        case NewFileError::cannot_create: return fail("PDF kaydedilemedi. İndirilenler klasörünü kontrol ediniz.");
        // Leaves the switch for the general sentence after it, which also gives the function an
        // answer on the path that no case returns from.
        case NewFileError::cannot_write: break;
        case NewFileError::cannot_read_back: return fail("PDF doğrulanamadı.");
        case NewFileError::content_differs: return fail("PDF kaydı doğrulanamadı.");
    }
    return fail("PDF kaydedilemedi.");
}

}  // namespace sorvek
