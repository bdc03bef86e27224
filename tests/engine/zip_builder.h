// ZipBuilder: writes small zip archives for tests with libzip: files with Unix modes, folder entries,
// symbolic links, any raw name, stored or deflated, encrypted, or made on another system.
// corruptStoredData damages an entry's data so that its checksum no longer matches; changeEntryField,
// changeEntryMethod, changeLocalField16, changeLocalName, changeCentralField, changeCentralName,
// repeatCentralRecord, overwriteEntryData and reverseCentralRecords change an archive behind libzip's
// back in other ways; reorderCentralDirectory and its shuffle and reversal list the entries in another
// order.
// writeRawZip writes stored entries byte for byte as given (names, flags, extra fields), for what
// libzip will not write.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test {

class ZipBuilder {
  public:
    explicit ZipBuilder(const boost::filesystem::path& file) {
        int error = 0;
        archive_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive_) {
            throw std::runtime_error("cannot create " + file.string());
        }
    }
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;
    ~ZipBuilder() {
        if (archive_) {
            zip_discard(archive_);
        }
    }

    // A regular file; mode 0 stores no Unix mode at all. Stored entries keep their bytes as they
    // are in the archive, so corruptStoredData can find them.
    ZipBuilder& file(std::string_view name, std::string_view content, unsigned mode = 0644,
                     bool stored = false) {
        const zip_int64_t index = add(name, content);
        if (stored) {
            zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        setAttributes(index, mode == 0 ? 0u : (S_IFREG | mode) << 16);
        return *this;
    }

    // A folder entry: its name ends with "/", or only the DOS folder attribute marks it.
    ZipBuilder& folder(std::string_view name, unsigned mode = 0755, bool dosAttributeOnly = false) {
        const zip_int64_t index =
            dosAttributeOnly ? add(name, "")
                             : checked(zip_dir_add(archive_, std::string(name).c_str(), ZIP_FL_ENC_GUESS));
        setAttributes(index, ((S_IFDIR | mode) << 16) | 0x10u);
        return *this;
    }

    // A file as an archiver on another system writes it: `system` is the entry's "made by" host
    // (ZIP_OPSYS_DOS, ZIP_OPSYS_WINDOWS_NTFS, ...) and the attributes hold no Unix mode, only the
    // DOS archive bit.
    ZipBuilder& fileMadeBy(zip_uint8_t system, std::string_view name, std::string_view content) {
        const zip_int64_t index = add(name, content);
        zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0, system, 0x20);
        return *this;
    }

    // A file whose external attributes are exactly these, as made on `system`.
    ZipBuilder& fileWithAttributes(std::string_view name, std::string_view content, zip_uint8_t system,
                                   zip_uint32_t attributes) {
        const zip_int64_t index = add(name, content);
        zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0, system, attributes);
        return *this;
    }

    // A file encrypted with the given method (ZIP_EM_AES_256, ZIP_EM_TRAD_PKWARE) and password.
    ZipBuilder& encryptedFile(std::string_view name, std::string_view content, zip_uint16_t method,
                              const char* password = "secret") {
        const zip_int64_t index = add(name, content);
        setAttributes(index, (S_IFREG | 0644u) << 16);
        if (zip_file_set_encryption(archive_, static_cast<zip_uint64_t>(index), method, password) != 0) {
            throw std::runtime_error(std::string("zip_file_set_encryption: ") + zip_strerror(archive_));
        }
        return *this;
    }

    ZipBuilder& link(std::string_view name, std::string_view target) {
        const zip_int64_t index = add(name, target);
        setAttributes(index, (S_IFLNK | 0777u) << 16);
        return *this;
    }

    // Writes the archive; the builder is spent afterwards.
    void close() {
        if (zip_close(archive_) != 0) {
            throw std::runtime_error(std::string("zip_close: ") + zip_strerror(archive_));
        }
        archive_ = nullptr;
    }

  private:
    zip_int64_t add(std::string_view name, std::string_view content) {
        const std::string& data = contents_.emplace_back(content);
        zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
        if (!source) {
            throw std::runtime_error("zip_source_buffer failed");
        }
        const zip_int64_t index = zip_file_add(archive_, std::string(name).c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
        }
        return checked(index);
    }

    zip_int64_t checked(zip_int64_t index) {
        if (index < 0) {
            throw std::runtime_error(std::string("zip add: ") + zip_strerror(archive_));
        }
        return index;
    }

    void setAttributes(zip_int64_t index, unsigned attributes) {
        zip_file_set_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         attributes);
    }

    zip_t* archive_ = nullptr;
    std::deque<std::string> contents_;  // libzip reads the buffers only when the archive is closed
};

inline std::string readArchiveBytes(const boost::filesystem::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeArchiveBytes(const boost::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Flips one byte of the first occurrence of marker (the data of a stored entry) in the archive.
inline void corruptStoredData(const boost::filesystem::path& file, std::string_view marker) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos) {
        throw std::runtime_error("marker not found in " + file.string());
    }
    bytes[at + marker.size() / 2] ^= 0x20;
    writeArchiveBytes(file, bytes);
}

inline std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

inline std::uint16_t littleEndian16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Copies an archive without Zip64 records to `out` with its directory's records put in another order
// by `reorder`: the bytes and offsets stay, only the order the entries are listed in changes.
inline void reorderCentralDirectory(const boost::filesystem::path& in, const boost::filesystem::path& out,
                                    const std::function<void(std::vector<std::string>&)>& reorder) {
    std::string bytes = readArchiveBytes(in);
    const std::size_t end = bytes.rfind(std::string("PK\5\6", 4));
    if (end == std::string::npos || end + 22 > bytes.size()) {
        throw std::runtime_error("no end record in " + in.string());
    }
    const std::size_t count = littleEndian16(bytes, end + 10);
    const std::size_t offset = littleEndian32(bytes, end + 16);
    std::vector<std::string> records;
    for (std::size_t at = offset; records.size() < count;) {
        if (at + 46 > end || littleEndian32(bytes, at) != 0x02014b50) {
            throw std::runtime_error("an unreadable directory in " + in.string());
        }
        const std::size_t size = 46u + littleEndian16(bytes, at + 28) + littleEndian16(bytes, at + 30) +
                                 littleEndian16(bytes, at + 32);
        records.push_back(bytes.substr(at, size));
        at += size;
    }
    reorder(records);
    std::string directory;
    for (const std::string& record : records) {
        directory += record;
    }
    bytes.replace(offset, directory.size(), directory);
    writeArchiveBytes(out, bytes);
}

// The same with the records in a random order drawn from seed.
inline void shuffleCentralDirectory(const boost::filesystem::path& in, const boost::filesystem::path& out,
                                    std::uint64_t seed) {
    reorderCentralDirectory(in, out, [seed](std::vector<std::string>& records) mutable {
        for (std::size_t i = records.size(); i > 1; --i) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            std::swap(records[i - 1], records[seed % i]);
        }
    });
}

// The same with the records listed last first.
inline void reverseCentralDirectory(const boost::filesystem::path& in, const boost::filesystem::path& out) {
    reorderCentralDirectory(
        in, out, [](std::vector<std::string>& records) { std::reverse(records.begin(), records.end()); });
}

// The offsets of the named entry's local header and central directory header.
struct EntryHeaders {
    std::size_t local = std::string::npos;
    std::size_t central = std::string::npos;
};

inline EntryHeaders findEntryHeaders(const std::string& bytes, std::string_view name) {
    EntryHeaders headers;
    // Signature, then where the name's length and the name itself lie in that header.
    const auto find = [&](std::string_view signature, std::size_t lengthAt, std::size_t nameAt) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            if (at + nameAt <= bytes.size() && littleEndian16(bytes, at + lengthAt) == name.size() &&
                bytes.compare(at + nameAt, name.size(), name) == 0) {
                return at;
            }
        }
        throw std::runtime_error("no header for " + std::string(name));
    };
    headers.local = find(std::string_view("PK\3\4", 4), 26, 30);
    headers.central = find(std::string_view("PK\1\2", 4), 28, 46);
    return headers;
}

// The 32-bit fields that the local and the central header of an entry both hold.
enum class EntryField { Crc, CompressedSize, Size };

// Which of an entry's two headers a change goes to.
enum class EntryHeader { Both, Local };

// Rewrites the field in both headers of the named entry, so that the archive still opens and only
// the entry's data disagrees with what the archive says of it; or in its local header only, so that
// the headers disagree.
inline void changeEntryField(const boost::filesystem::path& file, std::string_view name, EntryField field,
                             const std::function<std::uint32_t(std::uint32_t)>& change,
                             EntryHeader which = EntryHeader::Both) {
    std::string bytes = readArchiveBytes(file);
    const EntryHeaders headers = findEntryHeaders(bytes, name);
    const std::size_t shift = 4 * static_cast<std::size_t>(field);
    std::vector<std::size_t> fields{headers.local + 14 + shift};
    if (which == EntryHeader::Both) {
        fields.push_back(headers.central + 16 + shift);
    }
    for (const std::size_t at : fields) {
        const std::uint32_t value = change(littleEndian32(bytes, at));
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
        }
    }
    writeArchiveBytes(file, bytes);
}

// Gives the named entry another compression method number in both its headers: with a stored entry
// whose data is left as it is, this makes an entry of a method libzip cannot write (LZMA, xz, zstd,
// PPMd, Deflate64), which a reader must refuse by its method before it looks at the data.
inline void changeEntryMethod(const boost::filesystem::path& file, std::string_view name,
                              std::uint16_t method) {
    std::string bytes = readArchiveBytes(file);
    const EntryHeaders headers = findEntryHeaders(bytes, name);
    for (const std::size_t at : {headers.local + 8, headers.central + 10}) {
        bytes[at] = static_cast<char>(method & 0xFF);
        bytes[at + 1] = static_cast<char>(method >> 8);
    }
    writeArchiveBytes(file, bytes);
}

// Changes a 16-bit field of the named entry's local header only (at: its offset in the header, 6 for
// the flags, 8 for the compression method), as a damaged download can.
inline void changeLocalField16(const boost::filesystem::path& file, std::string_view name, std::size_t at,
                               const std::function<std::uint16_t(std::uint16_t)>& change) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t field = findEntryHeaders(bytes, name).local + at;
    const std::uint16_t value = change(littleEndian16(bytes, field));
    bytes[field] = static_cast<char>(value & 0xFF);
    bytes[field + 1] = static_cast<char>(value >> 8);
    writeArchiveBytes(file, bytes);
}

// Replaces the byte at `at` of the named entry's name in its local header only, as a damaged download
// can: the directory still names the entry as before.
inline void changeLocalName(const boost::filesystem::path& file, std::string_view name, std::size_t at,
                            char byte) {
    std::string bytes = readArchiveBytes(file);
    bytes[findEntryHeaders(bytes, name).local + 30 + at] = byte;
    writeArchiveBytes(file, bytes);
}

// Changes a field of `width` bytes (2 or 4) of the named entry's central directory record only (at:
// its offset in the record: 8 for the flags, 10 for the compression method, 42 for the local header's
// offset), so that the directory says something else than the local header.
inline void changeCentralField(const boost::filesystem::path& file, std::string_view name, std::size_t at,
                               int width, const std::function<std::uint32_t(std::uint32_t)>& change) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t field = findEntryHeaders(bytes, name).central + at;
    const std::uint32_t value =
        change(width == 2 ? littleEndian16(bytes, field) : littleEndian32(bytes, field));
    for (int i = 0; i < width; ++i) {
        bytes[field + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    writeArchiveBytes(file, bytes);
}

// Replaces the byte at `at` of the named entry's name in its central directory record only.
inline void changeCentralName(const boost::filesystem::path& file, std::string_view name, std::size_t at,
                              char byte) {
    std::string bytes = readArchiveBytes(file);
    bytes[findEntryHeaders(bytes, name).central + 46 + at] = byte;
    writeArchiveBytes(file, bytes);
}

// Adds `copies` more records of the named entry to the central directory, right after its own, all
// naming the same local header. The archive must have no comment and no Zip64 end record, and at most
// 65,535 records in all.
inline void repeatCentralRecord(const boost::filesystem::path& file, std::string_view name,
                                std::size_t copies) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t central = findEntryHeaders(bytes, name).central;
    const std::size_t length = 46 + littleEndian16(bytes, central + 28) +
                               littleEndian16(bytes, central + 30) + littleEndian16(bytes, central + 32);
    const std::string record = bytes.substr(central, length);
    std::string repeated;
    repeated.reserve(record.size() * copies);
    for (std::size_t i = 0; i < copies; ++i) {
        repeated += record;
    }
    bytes.insert(central + length, repeated);
    const std::size_t end = bytes.size() - 22;
    const auto put = [&bytes](std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
    };
    const auto count = static_cast<std::uint32_t>(littleEndian16(bytes, end + 10) + copies);
    if (littleEndian32(bytes, end) != 0x06054b50 || count > 0xFFFF) {
        throw std::runtime_error("cannot repeat a record in " + file.string());
    }
    put(end + 8, count, 2);
    put(end + 10, count, 2);
    put(end + 12, static_cast<std::uint32_t>(littleEndian32(bytes, end + 12) + repeated.size()), 4);
    writeArchiveBytes(file, bytes);
}

// Replaces the first byte of the named entry's data, as the archive holds it.
inline void overwriteEntryData(const boost::filesystem::path& file, std::string_view name, char byte) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t local = findEntryHeaders(bytes, name).local;
    bytes[local + 30 + littleEndian16(bytes, local + 26) + littleEndian16(bytes, local + 28)] = byte;
    writeArchiveBytes(file, bytes);
}

// The zip format's CRC-32 (reflected polynomial 0xEDB88320), bit by bit: for the small raw archives.
inline std::uint32_t rawZipChecksum(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// One stored file of a raw archive: the name's bytes as stored, the general-purpose flags (bit 11:
// the name is UTF-8), the "made by" host and the central directory's extra fields, which the local
// header holds too (as Info-ZIP writes a Unicode Path field in both) unless localExtra says otherwise.
// With a descriptor the entry is written as to a pipe: flag bit 3 in both headers, zeros for the local
// checksum and sizes, and these bytes right after the data (dataDescriptor gives a writer's). With
// localZip64 the local sizes read 0xFFFFFFFF and a Zip64 field after the other local extra fields
// gives these (size, compressed size); with offsetInZip64 the directory record gives its local
// header's offset in a Zip64 field and 0xFFFFFFFF in its own.
struct RawZipEntry {
    std::string name;
    std::string content;
    std::uint16_t flags = 0;
    std::uint8_t madeBy = ZIP_OPSYS_UNIX;
    std::string centralExtra;
    std::optional<std::string> localExtra;
    std::optional<std::string> descriptor;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> localZip64;
    bool offsetInZip64 = false;
};

inline void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

// The data descriptor a streaming writer puts after a stored entry's content: its signature
// (PK\7\8) when `signature`, the checksum, then both sizes in 8 bytes each when `wide` (Zip64), else in 4.
inline std::string dataDescriptor(std::string_view content, bool signature, bool wide) {
    std::string bytes;
    if (signature) {
        bytes += std::string_view("PK\7\10", 4);
    }
    putLittleEndian(bytes, rawZipChecksum(content), 4);
    for (int size = 0; size < 2; ++size) {
        putLittleEndian(bytes, content.size(), wide ? 8 : 4);
    }
    return bytes;
}

// An Info-ZIP Unicode Path extra field (0x7075, version 1 unless given) giving utf8Name for the
// stored name.
inline std::string unicodePathField(std::string_view utf8Name, std::string_view storedName,
                                    std::uint8_t version = 1) {
    std::string field;
    const auto put = [&field](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            field += static_cast<char>(value >> (8 * i));
        }
    };
    put(0x7075, 2);
    put(static_cast<std::uint32_t>(5 + utf8Name.size()), 2);
    put(version, 1);
    put(rawZipChecksum(storedName), 4);
    field += utf8Name;
    return field;
}

inline void writeRawZip(const boost::filesystem::path& file, const std::vector<RawZipEntry>& entries) {
    std::string bytes;
    std::string central;
    const auto put = [](std::string& out, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out += static_cast<char>(value >> (8 * i));
        }
    };
    for (const RawZipEntry& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(bytes.size());
        const std::uint32_t crc = rawZipChecksum(entry.content);
        const auto size = static_cast<std::uint32_t>(entry.content.size());
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
        std::string localExtra = entry.localExtra.value_or(entry.centralExtra);
        if (entry.localZip64) {
            putLittleEndian(localExtra, 0x0001, 2);
            putLittleEndian(localExtra, 16, 2);
            putLittleEndian(localExtra, entry.localZip64->first, 8);
            putLittleEndian(localExtra, entry.localZip64->second, 8);
        }
        std::string centralExtra = entry.centralExtra;
        if (entry.offsetInZip64) {
            putLittleEndian(centralExtra, 0x0001, 2);
            putLittleEndian(centralExtra, 8, 2);
            putLittleEndian(centralExtra, offset, 8);
        }
        const bool streamed = entry.descriptor.has_value();
        const auto flags = static_cast<std::uint16_t>(entry.flags | (streamed ? 0x0008 : 0));
        const std::uint32_t localSize = entry.localZip64 ? 0xFFFFFFFF : streamed ? 0 : size;
        put(bytes, 0x04034b50, 4);
        for (const auto& [value, width] : std::initializer_list<std::pair<std::uint32_t, int>>{
                 {20, 2},
                 {flags, 2},
                 {0, 2},
                 {0, 2},
                 {0, 2},
                 {streamed ? 0 : crc, 4},
                 {localSize, 4},
                 {localSize, 4},
                 {nameLength, 2},
                 {static_cast<std::uint32_t>(localExtra.size()), 2}}) {
            put(bytes, value, width);
        }
        bytes += entry.name;
        bytes += localExtra;
        bytes += entry.content;
        bytes += entry.descriptor.value_or("");
        put(central, 0x02014b50, 4);
        for (const auto& [value, width] : std::initializer_list<std::pair<std::uint32_t, int>>{
                 {static_cast<std::uint32_t>(entry.madeBy) << 8 | 20, 2},
                 {20, 2},
                 {flags, 2},
                 {0, 2},
                 {0, 2},
                 {0, 2},
                 {crc, 4},
                 {size, 4},
                 {size, 4},
                 {nameLength, 2},
                 {static_cast<std::uint32_t>(centralExtra.size()), 2},
                 {0, 2},
                 {0, 2},
                 {0, 2},
                 {entry.madeBy == ZIP_OPSYS_UNIX ? (S_IFREG | 0644u) << 16 : 0x20u, 4},
                 {entry.offsetInZip64 ? 0xFFFFFFFF : offset, 4}}) {
            put(central, value, width);
        }
        central += entry.name;
        central += centralExtra;
    }
    const auto count = static_cast<std::uint32_t>(entries.size());
    const auto centralOffset = static_cast<std::uint32_t>(bytes.size());
    bytes += central;
    put(bytes, 0x06054b50, 4);
    for (const auto& [value, width] :
         std::initializer_list<std::pair<std::uint32_t, int>>{{0, 2},
                                                              {0, 2},
                                                              {count, 2},
                                                              {count, 2},
                                                              {static_cast<std::uint32_t>(central.size()), 4},
                                                              {centralOffset, 4},
                                                              {0, 2}}) {
        put(bytes, value, width);
    }
    writeArchiveBytes(file, bytes);
}

// Lists the directory's records in the reverse of their order, as a writer may that does not list
// them in the order of their data. The archive must end with its end record (no comment, no Zip64).
inline void reverseCentralRecords(const boost::filesystem::path& file) {
    std::string bytes = readArchiveBytes(file);
    const std::size_t end = bytes.size() - 22;
    if (littleEndian32(bytes, end) != 0x06054b50) {
        throw std::runtime_error("no plain end record in " + file.string());
    }
    const std::size_t start = littleEndian32(bytes, end + 16);
    std::vector<std::string> records;
    for (std::size_t at = start; at < end;) {
        const std::size_t length = 46 + littleEndian16(bytes, at + 28) + littleEndian16(bytes, at + 30) +
                                   littleEndian16(bytes, at + 32);
        records.push_back(bytes.substr(at, length));
        at += length;
    }
    std::string reversed;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        reversed += *record;
    }
    bytes.replace(start, reversed.size(), reversed);
    writeArchiveBytes(file, bytes);
}

}  // namespace qm::test
