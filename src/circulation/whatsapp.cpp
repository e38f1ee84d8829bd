/*
 * Builds guardian reminders for open loans that are due, and the chat link for one of them. List
 * and link share one query head and one row reader, so both show the same texts. A phone is stored
 * as typed and turned into its twelve-digit form whenever it is needed. Opening a link uses a
 * write transaction, because a phone given by the caller may have to be stored on the way.
 */
#include "circulation/whatsapp.h"

#include <curl/curl.h>

#include <climits>
#include <memory>

#include "calendar/stored_day.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr const char* kPhoneFormat =
    "Veli telefonu 05xx xxx xx xx, 5xx xxx xx xx veya 905xx xxx xx xx biçiminde olmalıdır.";

// Callers append their own WHERE clause, so the text ends in a line break and has none yet.
// read_notification_row fetches the columns by position; the order here and the indexes there must
// change together.
constexpr const char* kNotificationHead =
    "SELECT I.islem_id, O.ogrenci_id, O.ad, O.soyad, O.sinif, O.veli_telefon, K.kitap_adi, K.kitap_id,\n"
    "I.alis_tarihi, I.son_teslim_tarihi\n"
    "FROM Odunc_Islemleri I\n"
    "JOIN Kitaplar K ON I.kitap_id = K.kitap_id\n"
    "JOIN Ogrenciler O ON I.ogrenci_id = O.ogrenci_id\n";

// One reminder from a row of the notification query; none when a value has the wrong class.
std::optional<WhatsAppNotification> read_notification_row(const sql::Statement& st, CalendarDate today) {
    auto loan = st.int64(0);
    auto student = st.int64(1);
    auto first = st.text(2);
    auto last = st.text(3);
    // Class and phone may be NULL and then become empty text, unlike the other columns, which must
    // hold a value. An empty phone is what later makes the link function turn to the caller's
    // phone.
    auto class_name = st.optional_text(4);
    auto phone = st.optional_text(5);
    auto title = st.text(6);
    auto barcode = st.text(7);
    auto issued = st.text(8);
    auto due = st.text(9);
    if (!loan || !student || !first || !last || !class_name || !phone || !title || !barcode || !issued || !due)
        return std::nullopt;
    WhatsAppNotification n;
    n.loan_id = *loan;
    n.student_id = *student;
    // Trimming the joined name removes the blank left over when one of the two parts is empty.
    n.student_name = std::string(trim_unicode_whitespace(*first + " " + *last));
    n.class_name = class_name->value_or("");
    n.phone = phone->value_or("");
    n.book_title = std::move(*title);
    n.book_barcode = std::move(*barcode);
    n.issued_date = format_display_date(*issued);
    n.due_date = format_display_date(*due);
    n.timing_label = describe_due_timing(*due, today);
    // Comes last because it uses fields filled above: the title has already been moved into the
    // record, and the due day is wanted in its dotted form.
    n.message = build_overdue_message(n.student_name, n.book_title, n.due_date);
    return n;
}

Status store_phone(sql::Database& db, std::int64_t student_id, std::string_view phone) {
    auto st = db.prepare("UPDATE Ogrenciler SET veli_telefon = ?1 WHERE ogrenci_id = ?2");
    if (!st) return fail("Veli telefonu öğrenci kaydına yazılamadı.");
    st->bind(1, phone).bind(2, student_id);
    if (!st->run()) return fail("Veli telefonu öğrenci kaydına yazılamadı.");
    return {};
}

}  // namespace

std::string keep_ascii_digits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// Reduces the input to digits first, so blanks, brackets and a leading plus do not matter. "0500
// 000 00 00" has 11 digits, loses its 0 and becomes "905000000000"; ten digits starting with 5
// just get "90" in front. Length and prefix must both fit, so a number written with "0090" is
// refused.
Result<std::string> normalize_guardian_phone(std::string_view text) {
    const std::string digits = keep_ascii_digits(text);
    if (digits.size() == 10 && digits.starts_with("5")) return "90" + digits;
    if (digits.size() == 11 && digits.starts_with("05")) return "90" + digits.substr(1);
    if (digits.size() == 12 && digits.starts_with("905")) return digits;
    return fail(kPhoneFormat);
}

std::string format_display_date(std::string_view text) {
    const auto day = parse_stored_day(text);
    return day ? format_dotted_date(*day) : std::string(text);
}

// A day that cannot be read and one still ahead share the same "check it" label. Lateness is in
// plain calendar days: due 1 March and today 4 March gives "3 gün gecikti". The penalty on return
// counts with the school calendar, so the two numbers can differ.
std::string describe_due_timing(std::string_view due, CalendarDate today) {
    const auto day = parse_stored_day(due);
    if (!day || *day > today) return "Teslim tarihi kontrol edilmeli";
    if (*day == today) return "Bugün iade edilecek";
    const auto late = (std::chrono::sys_days{today} - std::chrono::sys_days{*day}).count();
    return std::to_string(late) + " gün gecikti";
}

std::string build_overdue_message(std::string_view name, std::string_view title, std::string_view due) {
    std::string text = "Sayın Velimiz, Sorvek Zozeduduv sistemine göre öğrencimiz ";
    text += name;
    text += " tarafından ödünç alınan '";
    text += title;
    text += "' adlı kitabın son teslim tarihi ";
    text += due;
    text += " itibarıyla dolmuştur. Sistemimizde ceza puanı oluşmaması adına kitabı okula iade etmenizi rica ederiz. "
            "İyi günler.";
    return text;
}

std::string percent_encode(std::string_view text) {
    // libcurl leaves exactly the unreserved characters of RFC 3986 and writes upper-case digits;
    // the length is passed, so a NUL byte inside the text is encoded too.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // curl takes the length as an int, and each byte can grow to three, so long text goes
        // through in pieces. Cutting inside a UTF-8 character is harmless because bytes are
        // encoded one by one. The loop never passes 0, which curl would read as a request to
        // measure the text itself.
        const std::size_t chunk = std::min<std::size_t>(text.size() - at, INT_MAX / 4);
        // The buffer is allocated by libcurl and must be released with curl_free, not with delete.
        std::unique_ptr<char, decltype(&curl_free)> escaped(
            curl_easy_escape(nullptr, text.data() + at, static_cast<int>(chunk)), &curl_free);
        if (!escaped) return {};
        out += escaped.get();
        at += chunk;
    }
    return out;
}

// The base must match, and then every character is checked, base included, which is why ':' and
// '/' are in the set. '&' is not: a built link has a single parameter, and an ampersand in the
// message arrives as "%26".
bool is_safe_whatsapp_url(std::string_view url) {
    if (!url.starts_with(kWhatsAppBase)) return false;
    for (char c : url) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view("%?=/.:_~-").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// The due day is compared as text, which works because both sides are year first and padded. Loans
// due today are included, and the longest overdue come first.
Result<std::vector<WhatsAppNotification>> get_whatsapp_notifications(sql::Database& db, CalendarDate today) {
    auto st = db.prepare(std::string(kNotificationHead) +
                         "WHERE I.teslim_tarihi IS NULL AND I.son_teslim_tarihi <= ?1\n"
                         "ORDER BY I.son_teslim_tarihi, O.sinif, O.ad, O.soyad");
    if (!st) return fail("WhatsApp bildirim listesi hazırlanamadı.");
    st->bind(1, format_stored_day(today));
    std::vector<WhatsAppNotification> list;
    bool first = true;
    while (true) {
        auto row = st->step();
        // The first step also runs the query, so its failure is reported as the records being
        // unreadable, a later one as a single bad row.
        if (!row) return fail(first ? "WhatsApp bildirim kayıtları okunamadı." : "WhatsApp bildirim satırı okunamadı.");
        first = false;
        if (!*row) break;
        auto n = read_notification_row(*st, today);
        // One unreadable row fails the whole list, so that no loan is left out unnoticed.
        if (!n) return fail("WhatsApp bildirim satırı okunamadı.");
        list.push_back(std::move(*n));
    }
    return list;
}

Result<std::string> update_whatsapp_phone(sql::Database& db, std::int64_t student_id, std::string_view phone) {
    const std::string trimmed(trim_unicode_whitespace(phone));
    auto normalized = normalize_guardian_phone(trimmed);
    // An unusable number is refused before a transaction is opened.
    if (!normalized) return fail(std::move(normalized.error()));
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Veli telefonu güncelleme işlemi başlatılamadı.");
    if (auto ok = store_phone(db, student_id, trimmed); !ok) return fail(std::move(ok.error()));
    // An UPDATE that matches no student still succeeds, so the change count is what reveals an
    // unknown id. It must be read directly after store_phone, before another write replaces it.
    if (db.changes() == 0) return fail("Telefonu güncellenecek öğrenci bulunamadı.");
    if (!tx->commit()) return fail("Veli telefonu güncellenemedi.");
    return std::move(*normalized);
}

Result<WhatsAppLink> open_whatsapp_notification(sql::Database& db, std::int64_t loan_id, std::string_view phone,
                                                CalendarDate today) {
    // The write lock first: a reader that later wants to write can be refused halfway.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("WhatsApp işlemi başlatılamadı.");

    WhatsAppNotification n;
    {
        // The statement lives only in this block, so it is gone before the phone is written and
        // the transaction committed. The conditions repeat those of the list: a loan returned
        // meanwhile, or not yet due, gives no link.
        auto st = db.prepare(std::string(kNotificationHead) +
                             "WHERE I.islem_id = ?1 AND I.teslim_tarihi IS NULL\n"
                             "AND I.son_teslim_tarihi <= ?2");
        if (!st) return fail("WhatsApp bildirimi hazırlanamadı.");
        st->bind(1, loan_id).bind(2, format_stored_day(today));
        auto row = st->step();
        if (!row) return fail("WhatsApp bildirimi hazırlanamadı.");
        if (!*row) return fail("Bu ödünç için gönderilebilir güncel bildirim bulunamadı.");
        auto read = read_notification_row(*st, today);
        if (!read) return fail("WhatsApp bildirimi hazırlanamadı.");
        n = std::move(*read);
    }

    // The stored phone wins; the caller's is looked at only when the stored one is blank.
    std::string chosen(trim_unicode_whitespace(n.phone));
    if (chosen.empty()) {
        chosen = std::string(trim_unicode_whitespace(phone));
        if (chosen.empty()) return fail("Bu öğrencinin veli telefonu kayıtlı değil.");
        // Checked before storing, so a number that cannot be used never reaches the student
        // record.
        if (auto checked = normalize_guardian_phone(chosen); !checked) return fail(std::move(checked.error()));
        if (auto ok = store_phone(db, n.student_id, chosen); !ok) return fail(std::move(ok.error()));
        // Keeps the returned notification in step with the phone just stored.
        n.phone = chosen;
    }
    // A phone already on record has not been checked in this call, so it may fail here; the
    // caller's number is not tried in its place.
    auto normalized = normalize_guardian_phone(chosen);
    if (!normalized) return fail(std::move(normalized.error()));

    WhatsAppLink link;
    link.normalized_phone = std::move(*normalized);
    link.url = std::string(kWhatsAppBase) + link.normalized_phone + "?text=" + percent_encode(n.message);
    link.message = n.message;
    // Moves the notification away, so the lines reading its message have to stay above this one.
    link.notification = std::move(n);
    if (!tx->commit()) return fail("WhatsApp bildirimi tamamlanamadı.");
    return link;
}

}  // namespace sorvek
