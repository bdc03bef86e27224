// ZipBuilder: writes small zip archives for tests with libzip: files with Unix modes, folder entries,
// symbolic links, any raw name, stored or deflated. corruptStoredData damages an entry's data so
// that its checksum no longer matches.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <boost/filesystem/path.hpp>
#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Flips one byte of the first occurrence of marker (the data of a stored entry) in the archive.
inline void corruptStoredData(const boost::filesystem::path& file, std::string_view marker) {
    std::string bytes;
    {
        std::ifstream in(file.string(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos) {
        throw std::runtime_error("marker not found in " + file.string());
    }
    bytes[at + marker.size() / 2] ^= 0x20;
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qm::test
