/*
 * Turns class-list rows into a preview of what an import would do, without writing to the
 * database. Rows are normalised, filtered by the optional class and checked for missing fields and
 * duplicates, then matched against the active students to count creations, updates and archive
 * candidates. Every blocking problem becomes an entry in the errors, and a single entry makes the
 * preview impossible to apply. A hash over the scope, the rows, the active students and the open
 * loans becomes the token. The apply step uses the same loading and matching functions and
 * rebuilds the preview to compare tokens, so their results must depend only on the data.
 */
#include "students/student_import_preview.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>

#include <openssl/evp.h>

#include "common/sha256_hex.h"
#include "common/turkish_text.h"

namespace sorvek {

namespace {

using student_import::class_grade;
using student_import::infer_school_unit;
using student_import::normalize_import_row;
using student_import::same_number_and_name;

constexpr const char* kAmbiguous =
    "Aynı birim, numara ve ad-soyad birden fazla aktif kayda ait. Öğrencileri inceleyin; otomatik eşleştirme "
    "yapılmadı.";
constexpr const char* kClassGoesBack =
    "Ad-soyad ve numara aynı fakat sınıf geriliyor. Aynı adlı farklı öğrenciler olabilir; mevcut kaydı inceleyin.";


// Writes out the data the token stands for, one tagged entry per item: a row gives
// R|Lise|12|ALİ|KAYA|9A; and an open loan of student 7 gives L|7; at the end. Order counts, so the
// same data must always arrive in the same order: the student query sorts down to the id and the
// loan ids are sorted. Source file names are left out, so they do not affect the token.
std::string preview_listing(const std::optional<std::string>& scope, bool full_roster,
                            const std::vector<StudentImportRow>& rows, const ExistingStudents& existing,
                            const std::vector<std::int64_t>& open_loans) {
    std::string listing = "V4|" + scope.value_or("") + "|" + (full_roster ? "true" : "false") + ";";
    // Sized up front: the listing of a large class list is as long as its rows, and growing it
    // by doubling would hold up to three times that for a moment.
    std::size_t size = listing.size() + 48 * (existing.rows.size() + open_loans.size());
    // Eight bytes cover the seven fixed characters of an R entry. The 48 above covers an E entry's
    // eight fixed characters plus an id of up to 20, and likewise the shorter L entries.
    for (const auto& r : rows)
        size += 8 + r.schoolUnit.size() + r.schoolNumber.size() + r.firstName.size() + r.lastName.size() +
                r.className.size();
    for (const auto& s : existing.rows)
        size += s.schoolUnit.size() + s.schoolNumber.size() + s.firstName.size() + s.lastName.size() +
                s.className.size();
    listing.reserve(size);
    for (const auto& r : rows)
        listing.append("R|").append(r.schoolUnit).append("|").append(r.schoolNumber).append("|").append(r.firstName)
            .append("|").append(r.lastName).append("|").append(r.className).append(";");
    for (const auto& s : existing.rows)
        listing.append("E|").append(std::to_string(s.studentId)).append("|").append(s.schoolUnit).append("|")
            .append(s.schoolNumber).append("|").append(s.firstName).append("|").append(s.lastName).append("|")
            .append(s.className).append(";");
    for (auto id : open_loans) listing.append("L|").append(std::to_string(id)).append(";");
    return listing;
}

// The rows seen so far by their identity (unit, number, first and last name), kept as indexes
// into the preview's rows rather than as copies of the four texts.
class RowsByIdentity {
public:
    // Hash and Equal keep the address of the vector, not of its rows, so it may grow and
    // reallocate while this object is in use. The vector itself must stay where it is, and the
    // four identity texts of a row already added must not change.
    explicit RowsByIdentity(const std::vector<StudentImportRow>& rows) : seen_(0, Hash{&rows}, Equal{&rows}) {}
    // The index of the first row with the identity of row `index`, which is `index` itself when
    // it is the first.
    std::size_t first_of(std::size_t index) { return *seen_.insert(index).first; }

private:
    // Must read the same four fields as Equal, or equal rows could land in different buckets and a
    // duplicate would be missed. Multiplying before each step makes the order of the texts count,
    // so swapped first and last names normally differ; overflow just wraps.
    struct Hash {
        const std::vector<StudentImportRow>* rows;
        std::size_t operator()(std::size_t i) const {
            const auto& r = (*rows)[i];
            std::size_t h = 0;
            for (const std::string* text : {&r.schoolUnit, &r.schoolNumber, &r.firstName, &r.lastName})
                h = h * 1'000'003 ^ std::hash<std::string>{}(*text);
            return h;
        }
    };
    // The class is left out on purpose of identity: the same student listed in two classes counts
    // as a duplicate.
    struct Equal {
        const std::vector<StudentImportRow>* rows;
        bool operator()(std::size_t a, std::size_t b) const {
            const auto& x = (*rows)[a];
            const auto& y = (*rows)[b];
            return x.schoolUnit == y.schoolUnit && x.schoolNumber == y.schoolNumber && x.firstName == y.firstName &&
                   x.lastName == y.lastName;
        }
    };
    std::unordered_set<std::size_t, Hash, Equal> seen_;
};

}  // namespace

// Loads the students an import may match or archive. A missing status counts as active and a
// missing unit as Genel. Students already marked as graduated or transferred, by class or by
// number, are left out, as are numbers containing SILINDI. The pattern stops at NAK, so it matches
// both NAKIL and NAKİL. The sort ends with the id, which fixes the order the token relies on.
Result<ExistingStudents> load_existing_students(sql::Database& db) {
    auto st = db.prepare(
        "SELECT ogrenci_id, okul_no, COALESCE(okul_birimi, 'Genel'), ad, soyad, COALESCE(sinif, '') "
        "FROM Ogrenciler WHERE COALESCE(durum, 'Aktif')='Aktif' "
        "AND NOT (UPPER(COALESCE(sinif,'')) LIKE '%MEZUN%' AND UPPER(COALESCE(sinif,'')) LIKE '%NAK%') "
        "AND UPPER(okul_no) NOT LIKE '%-MEZUN-%' AND UPPER(okul_no) NOT LIKE '%SILINDI%' "
        "ORDER BY okul_birimi, okul_no, ogrenci_id");
    if (!st) return fail("Mevcut öğrenciler önizleme için okunamadı.");
    ExistingStudents out;
    while (true) {
        auto step = st->step();
        if (!step) return fail("Mevcut öğrenci sorgusu çalıştırılamadı.");
        if (!*step) break;
        auto id = st->int64(0);
        auto number = st->text(1);
        auto unit = st->text(2);
        auto first = st->text(3);
        auto last = st->text(4);
        auto class_name = st->text(5);
        // One unreadable column fails the whole load. Skipping the student instead would make an
        // import create them a second time.
        if (!id || !number || !unit || !first || !last || !class_name)
            return fail("Bir mevcut öğrenci kaydı okunamadı.");
        // Stores the index the next line's row will get, and must come first because that line
        // moves the number away.
        out.by_number.emplace(*number, out.rows.size());
        out.rows.push_back({*id, std::move(*number), std::move(*unit), std::move(*first), std::move(*last),
                            std::move(*class_name)});
    }
    return out;
}

// Looks first for the same number and names in the row's own unit. Only if there is none does it
// turn to students stored under Genel whose class points to the row's unit: a Lise row can thus
// match a Genel student when infer_school_unit gives Lise for the stored class. The result is an
// index into existing.rows, not a student id.
StudentImportMatch find_student_import_conflicts(const ExistingStudents& existing, const StudentImportRow& row) {
    // The identity rule needs equal numbers, so only the students with the row's number can match;
    // the multimap keeps them in load order.
    std::vector<std::size_t> same_identity;
    auto [first, last] = existing.by_number.equal_range(row.schoolNumber);
    for (auto it = first; it != last; ++it) {
        const auto& s = existing.rows[it->second];
        if (same_number_and_name(row, s.schoolNumber, s.firstName, s.lastName)) same_identity.push_back(it->second);
    }
    std::vector<std::size_t> candidates;
    for (auto i : same_identity)
        if (existing.rows[i].schoolUnit == row.schoolUnit) candidates.push_back(i);
    if (candidates.empty()) {
        // A Genel row has no wider unit to fall back on, so it counts as a new student.
        if (row.schoolUnit == "Genel") return std::monostate{};
        for (auto i : same_identity) {
            const auto& s = existing.rows[i];
            if (s.schoolUnit == "Genel" && infer_school_unit("", to_turkish_upper(s.className)) == row.schoolUnit)
                candidates.push_back(i);
        }
        if (candidates.empty()) return std::monostate{};
    }
    // Two or more candidates are never settled by picking one; the sentence blocks the import.
    if (candidates.size() > 1) return std::string(kAmbiguous);
    const auto& match = existing.rows[candidates.front()];
    const auto stored_grade = class_grade(match.className);
    const auto row_grade = class_grade(row.className);
    // Stored grade 6 with row grade 5 is a conflict, while 5 to 6 or an equal grade passes. If
    // either class gives no grade, the test is skipped.
    if (stored_grade && row_grade && *row_grade < *stored_grade) return std::string(kClassGoesBack);
    return candidates.front();
}

// The number is not compared, because the match was found through an equal number. Stored Ali
// against ALİ in the row counts as unchanged, so a difference in letter case alone causes no
// write.
bool student_import_row_unchanged(const ExistingStudentRow& stored, const StudentImportRow& row) {
    return stored.schoolUnit == row.schoolUnit && to_turkish_upper(stored.firstName) == row.firstName &&
           to_turkish_upper(stored.lastName) == row.lastName && to_turkish_upper(stored.className) == row.className;
}

// A loan is open while its return date is null.
std::optional<std::vector<std::int64_t>> read_students_with_open_loans(sql::Database& db) {
    auto st = db.prepare(
        "SELECT DISTINCT ogrenci_id FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL AND ogrenci_id IS NOT NULL");
    if (!st) return std::nullopt;
    std::vector<std::int64_t> ids;
    while (true) {
        auto step = st->step();
        if (!step) return std::nullopt;
        if (!*step) break;
        auto id = st->int64(0);
        if (!id) return std::nullopt;
        ids.push_back(*id);
    }
    // The ascending order is needed twice: the preview searches this list with a binary search,
    // and the token lists the ids in this order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

Result<StudentImportPreview> build_student_import_preview(sql::Database& db, std::vector<StudentImportRow> rows,
                                                          const std::optional<std::string>& scope_class,
                                                          bool full_roster) {
    StudentImportPreview preview;
    std::optional<std::string> scope;
    // A scope that is empty after upper-casing counts as no scope, so the whole list is taken.
    if (scope_class) {
        auto upper = to_turkish_upper(*scope_class);
        if (!upper.empty()) scope = std::move(upper);
    }

    // Rows of one file arrive together; positions count every row of the file.
    std::size_t position = 0;
    std::string previous_file;
    preview.rows.reserve(rows.size());
    RowsByIdentity identities(preview.rows);
    for (auto& input : rows) {
        // Counted before any row is filtered out, so the number in an error is the row's place
        // among all rows of its file. Three rows of one file get 1, 2 and 3, and the next file
        // starts again at 1.
        if (position != 0 && previous_file == input.sourceFile) {
            ++position;
        } else {
            position = 1;
            previous_file = input.sourceFile;
        }
        auto row = normalize_import_row(std::move(input));
        // Rows of other classes go before the check for missing fields, so their gaps do not block
        // an import limited to one class.
        if (scope && row.className != *scope) continue;
        if (row.schoolNumber.empty() || row.firstName.empty() || row.lastName.empty() || row.className.empty()) {
            preview.errors.push_back((row.sourceFile.empty() ? std::string("Bilinmeyen") : row.sourceFile) +
                                     " dosyasının " + std::to_string(position) +
                                     ". satırında okul numarası, ad, soyad veya sınıf eksik.");
            continue;
        }
        // Added before the duplicate test, which finds rows by their index in this vector. A
        // duplicate stays in the list, but its error blocks the import.
        preview.rows.push_back(std::move(row));
        const std::size_t index = preview.rows.size() - 1;
        const std::size_t first = identities.first_of(index);
        if (first != index) {
            const auto& added = preview.rows[index];
            preview.errors.push_back(added.schoolUnit + " birimindeki " + added.schoolNumber +
                                     " numarası ve aynı ad-soyad dosyalarda birden fazla kez bulundu. Kayıtları "
                                     "inceleyin. Sınıflar: " +
                                     preview.rows[first].className + " ve " + added.className + ".");
        }
    }
    rows = {};
    // With a full roster, an empty list would otherwise make every active student in scope a
    // candidate for archiving.
    if (preview.rows.empty()) preview.errors.push_back("Önizleme için geçerli öğrenci bulunamadı.");

    auto existing = load_existing_students(db);
    if (!existing) return fail(existing.error());

    std::unordered_set<std::int64_t> matched;
    for (const auto& row : preview.rows) {
        auto match = find_student_import_conflicts(*existing, row);
        if (auto* conflict = std::get_if<std::string>(&match)) {
            // The student behind a conflict is not marked as matched and may be counted as a
            // candidate below, but this error keeps the archive count at zero.
            preview.errors.push_back(*conflict);
        } else if (std::holds_alternative<std::monostate>(match)) {
            ++preview.createCount;
        } else {
            const auto& student = existing->rows[std::get<std::size_t>(match)];
            matched.insert(student.studentId);
            if (!student_import_row_unchanged(student, row)) ++preview.updateCount;
        }
    }

    auto open_loans = read_students_with_open_loans(db);
    if (!open_loans) return fail("Aktif ödünç koruması hesaplanamadı.");

    // Counts every unmatched student in scope, including those whose open loan will keep them from
    // being archived.
    std::uint64_t candidates = 0;
    if (full_roster && !existing->rows.empty()) {
        for (const auto& s : existing->rows) {
            if (matched.contains(s.studentId)) continue;
            if (scope && to_turkish_upper(s.className) != *scope) continue;
            ++candidates;
            if (std::binary_search(open_loans->begin(), open_loans->end(), s.studentId)) ++preview.archiveSkippedCount;
        }
        if (preview.archiveSkippedCount != 0)
            preview.warnings.push_back("Üzerinde aktif kitap bulunan " + std::to_string(preview.archiveSkippedCount) +
                                       " öğrenci arşivlenmeyecek.");
    }
    if (preview.errors.empty()) {
        // The share is taken of all active students, even with a class scope, and includes those
        // kept by a loan. Of 10 students, 6 candidates give 0.6 and block the import, while 5 give
        // exactly 0.5 and pass; if 2 of those 5 have open loans, the archive count is 3.
        const double share = existing->rows.empty()
                                 ? 0.0
                                 : static_cast<double>(candidates) / static_cast<double>(existing->rows.size());
        if (share > 0.5) {
            preview.errors.push_back(std::to_string(existing->rows.size()) + " öğrenciden " +
                                     std::to_string(candidates) +
                                     " tanesi arşiv adayı. Arşivlenecek öğrenci oranı güvenli sınırın üzerinde.");
        } else {
            preview.archiveCount = candidates - preview.archiveSkippedCount;
        }
    }

    // Uses the upper-cased scope and the normalised rows, the same values the preview keeps and
    // the apply step passes back in.
    preview.previewToken = sha256_hex(preview_listing(scope, full_roster, preview.rows, *existing, *open_loans));

    // Summarises only the rows that were kept, so a file whose rows were all filtered out or
    // incomplete does not appear.
    std::map<std::string, std::pair<std::uint64_t, std::set<std::string>>> per_file;
    for (const auto& row : preview.rows) {
        ++preview.unitCounts[row.schoolUnit];
        auto& file = per_file[row.sourceFile];
        ++file.first;
        file.second.insert(row.schoolUnit);
    }
    // std::map and std::set order std::string by bytes, a shorter text before its extensions.
    for (auto& [file, data] : per_file)
        preview.fileSummaries.push_back({file, data.first, std::vector<std::string>(data.second.begin(), data.second.end())});

    // Set after the last step that can add an error. The command clears it again when a file could
    // not be read.
    preview.canApply = preview.errors.empty();
    preview.scopeClass = scope;
    preview.fullRoster = full_roster;
    return preview;
}

}  // namespace sorvek
