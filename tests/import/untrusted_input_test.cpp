// Import files are untrusted: a zip bomb, a huge declared range, entity tricks and runaway
// repeats are refused with the readers' own sentences, in bounded time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "import/shared_tables.h"
#include "import/xls_guard.h"

namespace sorvek::test {
namespace {

using S = std::string;

// Builds workbooks that are damaged or that declare far more than they hold, passes them to the
// book and student importers, and compares the exact error sentence. Archives are made with
// libzip, and a compound file is laid out by hand to test the XLS helpers directly. Tests with a
// memory bound sample the peak resident size after their files exist and again after reading. That
// figure is a high-water mark, in KiB on Linux, and never falls, so the difference is growth
// beyond any earlier peak; building fixtures after the first sample would count against the
// reader.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Streams head, `filler` bytes of blanks and tail into a ZIP member without holding them.
struct StreamedMember {
    S head, tail;
    std::uint64_t filler = 0;
    // Offset into head, filler and tail taken as one run of bytes. Opening resets it, so a source
    // opened again starts from the beginning.
    std::uint64_t position = 0;
    zip_error_t error{};

    // Used both as the end of reading and as the size reported to libzip, so the two cannot
    // disagree.
    std::uint64_t size() const { return head.size() + filler + tail.size(); }

    // libzip drives the member through this single function: state is the pointer given to
    // zip_source_function, and the meaning of data and length depends on the command. A read
    // returns the bytes written, with 0 for the end, and -1 reports failure.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<StreamedMember*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN: self->position = 0; return 0;
            case ZIP_SOURCE_READ: {
                auto* out = static_cast<char*>(data);
                zip_uint64_t written = 0;
                // Each pass copies from one segment only, so a request that crosses a border takes
                // several. With a head of 10 bytes, a request for 50 at position 0 copies 10 bytes
                // of head and then 40 blanks. Every pass moves at least one byte, so the loop
                // ends.
                while (written < length && self->position < self->size()) {
                    const std::uint64_t p = self->position;
                    const std::uint64_t room = length - written;
                    std::uint64_t n = 0;
                    if (p < self->head.size()) {
                        n = std::min<std::uint64_t>(room, self->head.size() - p);
                        std::memcpy(out + written, self->head.data() + p, n);
                    } else if (p < self->head.size() + self->filler) {
                        n = std::min<std::uint64_t>(room, self->head.size() + self->filler - p);
                        std::memset(out + written, ' ', n);
                    } else {
                        const std::uint64_t t = p - self->head.size() - self->filler;
                        n = std::min<std::uint64_t>(room, self->tail.size() - t);
                        std::memcpy(out + written, self->tail.data() + t, n);
                    }
                    written += n;
                    self->position += n;
                }
                return static_cast<zip_int64_t>(written);
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                // Only the size is marked as known; libzip takes no other field of the structure
                // from this source.
                st->valid = ZIP_STAT_SIZE;
                st->size = self->size();
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error, data, length);
            // Nothing is released here because the caller owns the object, which is a local
            // variable of write_zip_bomb.
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                // The list of supported commands is variadic and ends at -1. A command handled
                // above but left out here would not be announced to libzip.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: return -1;
        }
    }
};

// A valid XLSX whose sheet part inflates to 300 MiB (blanks between the rows).
void write_zip_bomb(const std::filesystem::path& path) {
    // A complete workbook comes first, so that the relationships and the other parts are valid and
    // just the sheet part has to be swapped.
    write_raw_xlsx(path, "<sheetData/>");
    StreamedMember sheet;
    sheet.head = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Kitap Adı</t></is></c>"
                 "<c r=\"B1\" t=\"inlineStr\"><is><t>Yazar</t></is></c></row>";
    sheet.filler = 300ull * 1024 * 1024;
    sheet.tail = "</sheetData></worksheet>";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &error);
    // A failed ASSERT returns from this helper alone, which is why it returns void; the calling
    // test goes on.
    ASSERT_NE(archive, nullptr);
    zip_source_t* source = zip_source_function(archive, StreamedMember::callback, &sheet);
    // Without the overwrite flag, adding a name that already exists in the archive fails.
    const zip_int64_t index = zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    // The callback runs during zip_close, not when the member is added, so sheet has to stay alive
    // until this call returns.
    ASSERT_EQ(zip_close(archive), 0);
    // 300 MiB in under 2 MiB is a ratio above 150 to 1, which shows that the blanks really were
    // deflated.
    ASSERT_LT(std::filesystem::file_size(path), 2u * 1024 * 1024);
}

TEST(UntrustedInput, ZipBombIsRefusedWithoutInflatingItWhole) {
    TempDir dir;
    write_zip_bomb(dir / "bomba.xlsx");
    const long before = peak_rss_kib();
    auto books = book_import::read_book_import_workbook((dir / "bomba.xlsx").string());
    ASSERT_FALSE(books);
    EXPECT_EQ(books.error(), "Excel çalışma sayfası okunamadı.");
    auto students = student_import::parse_student_workbook((dir / "bomba.xlsx").string());
    ASSERT_FALSE(students);
    EXPECT_EQ(students.error(), "Excel çalışma sayfası okunamadı.");
    // The limit is 64 MiB for both importers together, far below the 300 MiB of the sheet part, so
    // holding the inflated part in memory would fail here.
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "KiB";
}

TEST(UntrustedInput, HugeDeclaredRangeBuildsNoGrid) {
    TempDir dir;
    // This range spans 16,384 columns by 1,048,576 rows, about 17 billion cells, while the files
    // below store three at most.
    const S dimension = "<dimension ref=\"A1:XFD1048576\"/>";
    write_raw_xlsx(dir / "bos.xlsx", dimension + "<sheetData/>");
    write_raw_xlsx(dir / "baslik.xlsx",
                   dimension + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>",
                   {"Kitap Listesi"});
    write_raw_xlsx(dir / "uzak.xlsx",
                   dimension + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                               "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"s\"><v>2</v></c></row></sheetData>",
                   {"Kitap Adı", "Yazar", "uzak hücre"});
    const long before = peak_rss_kib();
    // The sentences differ because reading gets further in the second file: the first has no
    // heading at all, the second has a title heading but no author.
    const std::pair<S, S> refused[] = {{"bos.xlsx", "Excel dosyasında sütun başlığı bulunamadı."},
                                       {"baslik.xlsx", "Excel dosyasında yazar sütunu bulunamadı."}};
    for (const auto& [name, sentence] : refused) {
        auto rows = book_import::read_book_import_workbook((dir / name).string());
        ASSERT_FALSE(rows) << name;
        EXPECT_EQ(rows.error(), sentence);
    }
    // A real cell at the far corner is one sparse row, not a grid of a million rows.
    auto rows = book_import::read_book_import_workbook((dir / "uzak.xlsx").string());
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    // rowNumber is the one-based row of the sheet, kept across the gap, although this is only the
    // second stored row.
    EXPECT_EQ(rows->front().rowNumber, 1048576u);
    // The text sits in column XFD, under no heading, so the row is returned with an empty title
    // rather than dropped.
    EXPECT_EQ(rows->front().title, "");
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "KiB";
}

TEST(UntrustedInput, RunawayOdsRepeatsAreRefused) {
    TempDir dir;
    // Wraps the given rows in a complete document whose row 1 holds the two headings, so the rows
    // under test start at row 2.
    auto ods = [](const S& rows) {
        return "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
               "<table:table><table:table-row><table:table-cell><text:p>Kitap Adı</text:p></table:table-cell>"
               "<table:table-cell><text:p>Yazar</text:p></table:table-cell></table:table-row>" +
               rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    };
    // Text in every cell of a 16,384-wide row repeated a million times.
    write_zip(dir / "tekrar.ods", {{"content.xml", ods("<table:table-row table:number-rows-repeated=\"1048575\">"
                                                       "<table:table-cell table:number-columns-repeated=\"16384\">"
                                                       "<text:p>x</text:p></table:table-cell></table:table-row>")}});
    // Text repeated past the widest sheet.
    write_zip(dir / "genis.ods", {{"content.xml", ods("<table:table-row><table:table-cell table:number-columns-repeated="
                                                      "\"18446744073709551615\"><text:p>x</text:p></table:table-cell>"
                                                      "</table:table-row>")}});
    // Empty repeats of any size cost nothing.
    write_zip(dir / "bosluk.ods", {{"content.xml", ods("<table:table-row table:number-rows-repeated=\"4000000000\">"
                                                       "<table:table-cell table:number-columns-repeated=\"99999999999\"/>"
                                                       "</table:table-row><table:table-row><table:table-cell>"
                                                       "<text:p>Son</text:p></table:table-cell></table:table-row>")}});
    const long before = peak_rss_kib();
    // The first file asks for 1,048,575 x 16,384 cells, about 17 billion, all with text. The
    // second repeats a column 2^64 - 1 times, the largest unsigned 64-bit value, so adding even
    // one to the count would wrap to 0.
    for (const char* name : {"tekrar.ods", "genis.ods"}) {
        auto rows = book_import::read_book_import_workbook((dir / name).string());
        ASSERT_FALSE(rows) << name;
        EXPECT_EQ(rows.error(), "Excel çalışma sayfası okunamadı.") << name;
    }
    auto rows = book_import::read_book_import_workbook((dir / "bosluk.ods").string());
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    // One heading row, 4,000,000,000 skipped rows and this one make 4,000,000,002. Empty repeats
    // still advance the row number, and the result just fits in 32 unsigned bits.
    EXPECT_EQ(rows->front().rowNumber, 4000000002u);
    EXPECT_EQ(rows->front().title, "Son");
    EXPECT_LT(peak_rss_kib() - before, 256 * 1024) << "KiB";
}

TEST(UntrustedInput, DocumentTypesAndEntitiesAreRefused) {
    TempDir dir;
    const S external = "<!DOCTYPE worksheet [<!ENTITY dis SYSTEM \"file:///etc/hostname\">]>";
    // Each entity repeats the one before ten times, so d grows from 10 characters to 10,000. That
    // is small enough to expand without harm, so the test depends on the refusal itself and not on
    // running out of memory.
    const S laughs = "<!DOCTYPE sst [<!ENTITY a \"hahahahaha\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
    const S rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    write_zip(dir / "dis.xlsx",
              {{"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rels_ns +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/workbook.xml", "<workbook xmlns:r=\"" + rels_ns + "\"><sheets><sheet r:id=\"s\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s\" Type=\"" + rels_ns +
                                                  "/worksheet\" Target=\"s.xml\"/></Relationships>"},
               {"xl/s.xml", "<?xml version=\"1.0\"?>" + external +
                                "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&dis;</t></is></c>"
                                "</row></sheetData></worksheet>"}});
    write_zip(dir / "kahkaha.xlsx",
              {{"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rels_ns +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/workbook.xml", "<workbook xmlns:r=\"" + rels_ns + "\"><sheets><sheet r:id=\"s\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"s\" Type=\"" + rels_ns + "/worksheet\" Target=\"s.xml\"/>"
                "<Relationship Id=\"t\" Type=\"" + rels_ns + "/sharedStrings\" Target=\"t.xml\"/></Relationships>"},
               {"xl/t.xml", "<?xml version=\"1.0\"?>" + laughs + "<sst><si><t>&d;</t></si></sst>"},
               {"xl/s.xml", "<worksheet><sheetData/></worksheet>"}});
    auto external_read = book_import::read_book_import_workbook((dir / "dis.xlsx").string());
    ASSERT_FALSE(external_read);
    EXPECT_EQ(external_read.error(), "Excel çalışma sayfası okunamadı.");
    // No cell uses the shared string, and the sheet is empty; the table is read and refused all
    // the same.
    auto laughs_read = student_import::parse_student_workbook((dir / "kahkaha.xlsx").string());
    ASSERT_FALSE(laughs_read);
    // A refused shared string part is reported as a file that cannot be opened, while the refused
    // sheet part above gives the sentence about the worksheet.
    EXPECT_EQ(laughs_read.error(), "Excel dosyası açılamadı.");
}

TEST(UntrustedInput, DamagedBinaryRecordsAreRefused) {
    TempDir dir;
    write_xlsb(dir / "iyi.xlsb", {student_table()});
    // Cut the sheet part short in the middle of a record, and claim a vast string length.
    int error = 0;
    zip_t* archive = zip_open((dir / "iyi.xlsb").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t st;
    zip_stat(archive, "xl/worksheets/sheet1.bin", 0, &st);
    // st.size is the uncompressed size, so the buffer holds the whole sheet part as the reader
    // will see it.
    S sheet(st.size, '\0');
    zip_file_t* file = zip_fopen(archive, "xl/worksheets/sheet1.bin", 0);
    zip_fread(file, sheet.data(), st.size);
    zip_fclose(file);
    // Discarding closes the archive without writing anything back.
    zip_discard(archive);
    std::filesystem::copy_file(dir / "iyi.xlsb", dir / "kisa.xlsb");
    std::filesystem::copy_file(dir / "iyi.xlsb", dir / "uzun.xlsb");
    auto replace_sheet = [](const std::filesystem::path& path, const S& bytes) {
        int e = 0;
        zip_t* z = zip_open(path.c_str(), 0, &e);
        // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The bytes must therefore outlive that call, which holds for the temporary
        // passed below because it lives until the whole call expression ends.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        zip_file_add(z, "xl/worksheets/sheet1.bin", src, ZIP_FL_OVERWRITE);
        zip_close(z);
    };
    // The last six bytes are the two closing records, so dropping five leaves one byte of the
    // first of them.
    replace_sheet(dir / "kisa.xlsb", sheet.substr(0, sheet.size() - 5));
    // A string cell (type 6) whose length field says two billion characters.
    S vast = sheet.substr(0, sheet.size() - 6) + S("\x06\x0C", 2) + S(8, '\0') + S("\xFF\xFF\xFF\x7F", 4) +
             sheet.substr(sheet.size() - 6);  // before the two closing records
    // The inserted record is itself well formed: type 6, body size 0x0C, that is 8 zero bytes and
    // a 4-byte length. Just the length is false: it promises 0x7FFFFFFF characters and none
    // follow.
    replace_sheet(dir / "uzun.xlsb", vast);
    for (const char* name : {"kisa.xlsb", "uzun.xlsb"}) {
        auto rows = student_import::parse_student_workbook((dir / name).string());
        ASSERT_FALSE(rows) << name;
        EXPECT_EQ(rows.error(), "Excel çalışma sayfası okunamadı.") << name;
    }
}

}  // namespace
}  // namespace sorvek::test

namespace sorvek::test {
namespace {

TEST(UntrustedInput, XlsDeclaringHugeSheetsIsRefusedBeforeItsCellsAreRead) {
    const auto fixture = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/import/huge_range.xls";
    // The fixture is stored, not built here, so the first sample can be taken straight away.
    const long before = peak_rss_kib();
    auto rows = book_import::read_book_import_workbook(fixture.string());
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), "Excel çalışma sayfası okunamadı.");
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "KiB";
}

// A minimal compound file whose small workbook stream lives in the mini stream.
std::string compound_file_with_small_stream(const std::string& stream) {
    // Both helpers overwrite bytes in place, lowest byte first, and do not grow the string, so the
    // offset must already lie inside it.
    auto u16 = [](std::string& s, std::size_t at, std::uint16_t v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
    };
    auto u32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    };
    // Five blocks of 512 bytes: the header, then sectors 0 to 3 with the FAT, the directory, the
    // mini FAT and the mini stream. Sector n starts at 512 * (n + 1), so the directory in sector 1
    // is at 1024.
    std::string file(512 * 5, '\0');
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    u16(file, 0x18, 0x3E);
    u16(file, 0x1A, 3);
    u16(file, 0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 gives 512 bytes, and the 6 below gives mini
    // sectors of 64 bytes.
    u16(file, 0x1E, 9);
    u16(file, 0x20, 6);
    u32(file, 0x2C, 1);           // FAT sectors
    u32(file, 0x30, 1);           // first directory sector
    // Streams shorter than this are kept in the mini stream, which is why a 100-byte workbook
    // takes that path.
    u32(file, 0x38, 4096);        // mini stream cutoff
    u32(file, 0x3C, 2);           // first mini FAT sector
    u32(file, 0x40, 1);
    u32(file, 0x44, 0xFFFFFFFE);  // no DIFAT sectors
    // The header lists the FAT sectors in 109 slots that end exactly at byte 512. Slot 0 names
    // sector 0, and the rest are marked free.
    for (int i = 0; i < 109; ++i) u32(file, 0x4C + 4 * static_cast<std::size_t>(i), i == 0 ? 0 : 0xFFFFFFFF);
    const std::size_t fat = 512, directory = 1024, mini_fat = 1536, mini_stream = 2048;
    for (std::size_t i = 0; i < 128; ++i) u32(file, fat + 4 * i, 0xFFFFFFFF);
    u32(file, fat, 0xFFFFFFFD);
    // The directory, the mini FAT and the mini stream take one sector each, so each chain ends
    // where it starts.
    for (int s = 1; s <= 3; ++s) u32(file, fat + 4 * static_cast<std::size_t>(s), 0xFFFFFFFE);
    // Fills a 128-byte directory entry. The name length is in bytes and counts the terminator, so
    // Workbook gives 18. The three 0xFFFFFFFF links mean no siblings and no child, even for the
    // root, so the stream can only be found by going through the entries and not by following the
    // tree.
    auto entry = [&](std::size_t at, const std::u16string& name, char type, std::uint32_t start, std::uint32_t size) {
        for (std::size_t i = 0; i < name.size(); ++i) u16(file, at + 2 * i, name[i]);
        u16(file, at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
        file[at + 0x42] = type;
        u32(file, at + 0x44, 0xFFFFFFFF);
        u32(file, at + 0x48, 0xFFFFFFFF);
        u32(file, at + 0x4C, 0xFFFFFFFF);
        u32(file, at + 0x74, start);
        u32(file, at + 0x78, size);
    };
    // The root entry owns the mini stream: it starts in sector 3 and is 128 bytes long, room for
    // two mini sectors.
    entry(directory, u"Root Entry", 5, 3, 128);
    entry(directory + 128, u"Workbook", 2, 0, static_cast<std::uint32_t>(stream.size()));
    for (std::size_t i = 0; i < 128; ++i) u32(file, mini_fat + 4 * i, 0xFFFFFFFF);
    // Mini sector 0 leads to 1, where the chain ends. The stream must therefore be 65 to 128 bytes
    // long to match this chain.
    u32(file, mini_fat, 1);
    u32(file, mini_fat + 4, 0xFFFFFFFE);
    file.replace(mini_stream, stream.size(), stream);
    return file;
}

TEST(UntrustedInput, DeclaredXlsCellsAreSummedFromTheWorkbookStream) {
    std::string dimensions("\x00\x02\x0E\x00", 4);
    dimensions += std::string("\x00\x00\x00\x00\x10\x27\x00\x00\x00\x00\x0A\x00\x00\x00", 14);  // 10,000 x 10
    std::string stream = std::string("\x09\x08\x00\x00", 4) + dimensions + dimensions;            // a BOF, two sheets
    // The records take 4 + 18 + 18 = 40 bytes. Padding to 100 makes the stream cross from the
    // first 64-byte mini sector into the second, and the zeros must add nothing to the sum.
    stream.resize(100, '\0');
    // The entry is stored as Workbook and asked for in lower case, so the lookup has to ignore
    // case.
    const auto read = import::read_compound_stream(compound_file_with_small_stream(stream), u"workbook");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, stream);
    // Each sheet declares 10,000 x 10 = 100,000 cells, and the two are added up.
    EXPECT_EQ(import::declared_xls_cells(*read), 200000u);
    EXPECT_FALSE(import::read_compound_stream("not a compound file", u"Workbook"));
    // Cutting at 2000 bytes keeps the header, the FAT and the directory, but ends inside the mini
    // FAT, before the mini stream at 2048. The entry is found and its data is not.
    EXPECT_FALSE(import::read_compound_stream(compound_file_with_small_stream(stream).substr(0, 2000), u"Workbook"));
}

}  // namespace
}  // namespace sorvek::test

namespace sorvek::test {
namespace {

TEST(UntrustedInput, ArchiveListingTooManyMembersIsNotOpened) {
    TempDir dir;
    write_xlsx(dir / "iyi.xlsx", {book_table()});
    std::filesystem::copy_file(dir / "iyi.xlsx", dir / "kalabalik.xlsx");
    int error = 0;
    zip_t* archive = zip_open((dir / "kalabalik.xlsx").c_str(), 0, &error);
    ASSERT_NE(archive, nullptr);
    // The added members are empty and sit outside the workbook's own folders, so nothing but the
    // number of entries sets this file apart from the one it was copied from.
    for (int i = 0; i < 10000; ++i) {
        zip_source_t* empty = zip_source_buffer(archive, "", 0, 0);
        ASSERT_GE(zip_file_add(archive, ("dolgu/" + std::to_string(i)).c_str(), empty, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    // The original must still import, which ties the refusal below to the member count and not to
    // the table.
    EXPECT_TRUE(book_import::read_book_import_workbook((dir / "iyi.xlsx").string()));
    auto rows = book_import::read_book_import_workbook((dir / "kalabalik.xlsx").string());
    ASSERT_FALSE(rows);
    // This is the sentence for a file that could not be opened, not the one for an unreadable
    // worksheet, so the refusal comes before the sheet is read.
    EXPECT_EQ(rows.error(), "Demirbaş Excel dosyası açılamadı.");
}

}  // namespace
}  // namespace sorvek::test
