/*
 * Copies a named stream out of a compound file held in memory, and adds up the cell areas an XLS
 * stream declares. `CompoundFile::load` must succeed before `stream` is called: it checks the
 * header, gathers the sector table (FAT), and through that table reads the directory and the mini
 * stream. `stream` then finds the directory entry and follows its sector chain. Steps along a
 * chain are counted against the table's size, so a chain that loops ends as a failure.
 */
#include "import/xls_guard.h"

#include <vector>

#include "import/spreadsheet.h"

namespace sorvek::import {

namespace {

// These two stand where a sector number could: the first closes a chain, the second marks an
// unused slot. Both fail the `sector >= table.size()` tests below.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::string_view kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Reading past the end answers `kFreeSector`, which callers treat as "no sector" or as an index
// out of range.
std::uint32_t u32_at(std::string_view data, std::size_t offset) {
    if (offset + 4 > data.size()) return kFreeSector;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t u16_at(std::string_view data, std::size_t offset) {
    if (offset + 2 > data.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Views the file's bytes but owns the tables, the directory and the mini stream. After a failed
// `load` these may be partly filled, so the object must not be searched then.
class CompoundFile {
public:
    // Reads from `bytes`, which must outlive it.
    explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

    bool load() {
        if (bytes_.size() < 512 || std::string_view(bytes_).substr(0, 8) != kCompoundSignature) return false;
        // The shifts are powers of two: 9 means 512-byte sectors and 12 means 4096. The mini shift
        // must be 6, since `stream` uses 64-byte mini sectors as a fixed number.
        const std::uint16_t sector_shift = u16_at(bytes_, 0x1E);
        const std::uint16_t mini_shift = u16_at(bytes_, 0x20);
        if ((sector_shift != 9 && sector_shift != 12) || mini_shift != 6) return false;
        sector_size_ = 1u << sector_shift;
        mini_cutoff_ = u32_at(bytes_, 0x38);
        // The order matters: the directory and the mini FAT are themselves chains in `fat_`.
        return load_fat() && load_directory_and_mini();
    }

    std::optional<std::string> stream(std::u16string_view name) const {
        for (std::size_t offset = 0; offset + 128 <= directory_.size(); offset += 128) {
            const std::uint16_t name_bytes = u16_at(directory_, offset + 0x40);
            const auto type = static_cast<unsigned char>(directory_[offset + 0x42]);
            // Type 2 is a stream; storages and the root entry are passed over. The name field has
            // 64 bytes, so a longer length would read into the fields after it.
            if (type != 2 || name_bytes < 2 || name_bytes > 64) continue;
            std::u16string entry;
            // The length includes the closing zero, which the condition leaves out: "Book" has 10
            // bytes, and `i` takes 0, 2, 4 and 6.
            for (std::size_t i = 0; i + 2 < name_bytes; i += 2) entry += static_cast<char16_t>(u16_at(directory_, offset + i));
            if (!same_name(entry, name)) continue;
            const std::uint32_t start = u32_at(directory_, offset + 0x74);
            const std::uint64_t size = u32_at(directory_, offset + 0x78);
            if (size > kMaxMemberBytes) return std::nullopt;
            // Short streams share the mini stream, which is already assembled and has no header in
            // front, so nothing is skipped there.
            if (size < mini_cutoff_) return chain(mini_fat_, start, size, mini_stream_, 64);
            return chain(fat_, start, size, bytes_, sector_size_, 1);
        }
        return std::nullopt;
    }

private:
    static bool same_name(std::u16string_view a, std::u16string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }

    // Follows a sector chain of `table` in `source`; `skip` is 1 for the file's own sectors
    // (the header occupies the first sector's place).
    std::optional<std::string> chain(const std::vector<std::uint32_t>& table, std::uint32_t sector, std::uint64_t size,
                                     std::string_view source, std::uint32_t unit, std::uint32_t skip = 0) const {
        // With size 0 the loop does not run and the start sector is not looked at: an empty stream
        // is a valid result.
        std::string out;
        std::size_t steps = 0;
        while (out.size() < size) {
            // A chain with more steps than the table has entries must have visited a sector twice.
            if (sector >= table.size() || ++steps > table.size()) return std::nullopt;
            // File sector 0 lies after the header: (0 + 1) * 512 = 512. The 64-bit sum keeps large
            // sector numbers from wrapping.
            const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + skip) * unit;
            if (offset >= source.size()) return std::nullopt;
            // The last sector gives only what is still needed: 600 bytes in 512-byte sectors are
            // read as 512 and then 88.
            out.append(source.substr(offset, std::min<std::uint64_t>(unit, size - out.size())));
            sector = table[sector];
        }
        if (out.size() != size) return std::nullopt;
        return out;
    }

    bool load_fat() {
        std::vector<std::uint32_t> fat_sectors;
        // The header has room for 109 FAT sector numbers; larger files list the rest in the chain
        // of sectors read next.
        for (std::size_t i = 0; i < 109; ++i) {
            const std::uint32_t s = u32_at(bytes_, 0x4C + 4 * i);
            if (s == kFreeSector || s == kEndOfChain) break;
            fat_sectors.push_back(s);
        }
        std::uint32_t difat = u32_at(bytes_, 0x44);
        const std::uint32_t per_sector = sector_size_ / 4;
        for (std::size_t guard = 0; difat != kEndOfChain && difat != kFreeSector; ++guard) {
            const std::uint64_t offset = (static_cast<std::uint64_t>(difat) + 1) * sector_size_;
            // A list of more sectors than the file can hold must be going in circles; `guard` ends
            // it.
            if (guard > bytes_.size() / sector_size_ || offset + sector_size_ > bytes_.size()) return false;
            // The last slot is the link to the next list sector: of 128 slots in a 512-byte
            // sector, 127 are FAT sector numbers.
            for (std::uint32_t i = 0; i + 1 < per_sector; ++i) {
                const std::uint32_t s = u32_at(bytes_, offset + 4 * i);
                if (s != kFreeSector && s != kEndOfChain) fat_sectors.push_back(s);
            }
            difat = u32_at(bytes_, offset + 4 * (per_sector - 1));
        }
        for (std::uint32_t s : fat_sectors) {
            const std::uint64_t offset = (static_cast<std::uint64_t>(s) + 1) * sector_size_;
            if (offset + sector_size_ > bytes_.size()) return false;
            // The FAT sectors are joined in list order, so that `fat_[n]` is the sector that
            // follows sector n.
            for (std::uint32_t i = 0; i < per_sector; ++i) fat_.push_back(u32_at(bytes_, offset + 4 * i));
        }
        return !fat_.empty();
    }

    // For chains read without a known size, the directory and the mini FAT. It runs to the end
    // mark and needs whole sectors, where `chain` stops at a byte count.
    std::optional<std::string> whole_chain(const std::vector<std::uint32_t>& table, std::uint32_t sector,
                                           std::string_view source, std::uint32_t unit, std::uint32_t skip) const {
        std::string out;
        std::size_t steps = 0;
        while (sector != kEndOfChain) {
            if (sector >= table.size() || ++steps > table.size()) return std::nullopt;
            const std::uint64_t offset = (static_cast<std::uint64_t>(sector) + skip) * unit;
            if (offset + unit > source.size()) return std::nullopt;
            out.append(source.substr(offset, unit));
            sector = table[sector];
        }
        return out;
    }

    bool load_directory_and_mini() {
        auto directory = whole_chain(fat_, u32_at(bytes_, 0x30), bytes_, sector_size_, 1);
        // At least the root entry must be there, because its fields are read at fixed offsets
        // below.
        if (!directory || directory->size() < 128) return false;
        directory_ = std::move(*directory);
        const std::uint32_t mini_fat_start = u32_at(bytes_, 0x3C);
        // A file without a mini FAT still loads; a non-empty stream below the cutoff then fails in
        // `chain`, whose table is empty.
        if (mini_fat_start != kEndOfChain && mini_fat_start != kFreeSector) {
            auto mini_fat = whole_chain(fat_, mini_fat_start, bytes_, sector_size_, 1);
            if (!mini_fat) return false;
            for (std::size_t i = 0; i + 4 <= mini_fat->size(); i += 4) mini_fat_.push_back(u32_at(*mini_fat, i));
            // The root entry's chain holds the mini stream.
            const std::uint32_t root_start = u32_at(directory_, 0x74);
            const std::uint64_t root_size = u32_at(directory_, 0x78);
            auto mini = chain(fat_, root_start, root_size, bytes_, sector_size_, 1);
            if (!mini) return false;
            mini_stream_ = std::move(*mini);
        }
        return true;
    }

    std::string_view bytes_;
    std::uint32_t sector_size_ = 512;
    std::uint32_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::string directory_;
    std::string mini_stream_;
};

}  // namespace

std::optional<std::string> read_compound_stream(std::string_view file, std::u16string_view name) {
    CompoundFile compound(file);
    if (!compound.load()) return std::nullopt;
    return compound.stream(name);
}

std::uint64_t declared_xls_cells(std::string_view stream) {
    std::uint64_t total = 0;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint16_t type = u16_at(stream, at);
        const std::uint16_t length = u16_at(stream, at + 2);
        // `substr` clips a body that runs past the end, and the size tests below then decide
        // whether it can be used.
        const std::string_view body = stream.substr(at + 4, length);
        // The fields read are one past the last row and column, so the area counts from the
        // sheet's first cell, not from the first used one: 100 rows and 8 columns add 800.
        if (type == 0x0200 && body.size() >= 14) {  // BIFF8 DIMENSIONS: 32-bit rows
            total += static_cast<std::uint64_t>(u32_at(body, 4)) * u16_at(body, 10);
        } else if (type == 0x0200 && body.size() >= 10) {  // earlier BIFF: 16-bit rows
            total += static_cast<std::uint64_t>(u16_at(body, 2)) * u16_at(body, 6);
        }
        // Even an empty record moves the position by its four header bytes, so the loop ends.
        at += 4 + static_cast<std::size_t>(length);
    }
    return total;
}

std::optional<std::string> read_xls_workbook_stream(std::string_view file) {
    // Most files tried as XLS are something else: the signature says so before any parsing.
    if (!file.starts_with(kCompoundSignature)) return std::nullopt;
    CompoundFile compound(file);
    if (!compound.load()) return std::nullopt;
    auto stream = compound.stream(u"Workbook");
    // `stream` gives nothing for a missing, damaged or oversized stream alike, so each of these
    // leads to the second name.
    if (!stream) stream = compound.stream(u"Book");
    return stream;
}

}  // namespace sorvek::import
