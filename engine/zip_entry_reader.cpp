#include "engine/zip_entry_reader.h"

#include <limits.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/zip_library.h"

namespace qm {

namespace {

// Compressed bytes read at a time: few enough reads that a large entry's cost is inflating it.
constexpr std::size_t kInputSize = 256 * 1024;
constexpr zip_uint64_t kNeededDetails =
    ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_COMP_SIZE;
// Zstandard's number in the zip format; this libzip's header predates it.
constexpr zip_uint16_t kZstdMethod = 93;

std::string compressionName(zip_uint16_t method) {
    switch (method) {
        case ZIP_CM_SHRINK:
            return "Shrink";
        case ZIP_CM_REDUCE_1:
        case ZIP_CM_REDUCE_2:
        case ZIP_CM_REDUCE_3:
        case ZIP_CM_REDUCE_4:
            return "Reduce";
        case ZIP_CM_IMPLODE:
        case ZIP_CM_PKWARE_IMPLODE:
            return "Implode";
        case ZIP_CM_DEFLATE64:
            return "Deflate64";
        case ZIP_CM_BZIP2:
            return "bzip2";
        case ZIP_CM_LZMA:
            return "LZMA";
        case ZIP_CM_LZMA2:
            return "LZMA2";
        case kZstdMethod:
            return "zstd";
        case ZIP_CM_XZ:
            return "xz";
        case ZIP_CM_PPMD:
            return "PPMd";
        default:
            return "method " + std::to_string(method);
    }
}

std::string unsupportedCompression(const zip_stat_t& stat) {
    if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0) {
        return "uses a compression method this installer cannot unpack";
    }
    return "uses " + compressionName(stat.comp_method) + " compression, which this installer cannot unpack";
}

// Why libzip would not open an entry, when the cause is what this build can unpack and not damage.
std::string unsupportedReasonOf(int error, const zip_stat_t& stat) {
    switch (error) {
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
            return "is encrypted";
        case ZIP_ER_COMPNOTSUPP:
            return unsupportedCompression(stat);
        default:
            return {};
    }
}

// Method numbers the format assigns: 0 to 20 and 93 to 99. A directory with any other (a flipped bit
// turns deflate's 8 into 4104) is damaged, not made by a tool this build lacks.
bool isAssignedMethod(zip_uint16_t method) {
    return method <= 20 || (method >= 93 && method <= 99);
}

}  // namespace

std::string damageOf(const zip_stat_t& stat) {
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && !isAssignedMethod(stat.comp_method)) {
        return "uses compression method " + std::to_string(stat.comp_method) + ", which does not exist";
    }
    return {};
}

std::string unsupportedReasonOf(const zip_stat_t& stat) {
    if (!damageOf(stat).empty()) {
        return {};
    }
    // No password is ever given: any encryption stops the unpack.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
        return "is encrypted";
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        zipLibrary().compressionMethodSupported(stat.comp_method, 0) == 0) {
        return unsupportedCompression(stat);
    }
    return {};
}

ZipEntryReader::ZipEntryReader(const ZipArchive& archive)
    : archive_(archive.get()), headers_(archive.get_deleter().file, archive.get_deleter().directory) {}

ZipEntryReader::~ZipEntryReader() = default;

zip_uint64_t ZipEntryReader::entries() const {
    const zip_int64_t count = zipLibrary().getNumEntries(archive_, 0);
    return count < 0 ? 0 : static_cast<zip_uint64_t>(count);
}

bool ZipEntryReader::checkArchive() {
    systemError_ = 0;
    damage_.clear();
    ZipHeaderCheck::Result result = headers_.checkArchive(entries());
    if (result == ZipHeaderCheck::Result::Agrees) {
        result = headers_.checkReader(archive_);
    }
    switch (result) {
        case ZipHeaderCheck::Result::Agrees:
            return true;
        case ZipHeaderCheck::Result::Differs:
            damage_ = headers_.damage();
            return false;
        case ZipHeaderCheck::Result::Unreadable:
            systemError_ = headers_.systemError();
            return false;
    }
    return false;
}

zip_int64_t ZipEntryReader::damaged(const char* what) {
    if (damage_.empty()) {
        damage_ = what;
    }
    return -1;
}

bool ZipEntryReader::open(zip_uint64_t index) {
    const ZipLibrary& zip = zipLibrary();
    file_.reset();
    unsupportedReason_.clear();
    systemError_ = 0;
    damage_.clear();
    zip_stat_t stat;
    zip.statInit(&stat);
    if (zip.statIndex(archive_, index, 0, &stat) != 0) {
        damaged("its details cannot be read");
        return false;
    }
    if (damage_ = damageOf(stat); !damage_.empty()) {
        return false;
    }
    // Headers that disagree are damage, whatever either says of the method or encryption.
    switch (headers_.check(index, entries(), stat)) {
        case ZipHeaderCheck::Result::Agrees:
            break;
        case ZipHeaderCheck::Result::Differs:
            damaged(headers_.failedEntry() == index && *headers_.damage() != '\0'
                        ? headers_.damage()
                        : "its local header differs from its directory entry");
            return false;
        case ZipHeaderCheck::Result::Unreadable:
            systemError_ = headers_.systemError();
            return false;
    }
    unsupportedReason_ = unsupportedReasonOf(stat);
    if (!unsupportedReason_.empty()) {
        return false;
    }
    if ((stat.valid & kNeededDetails) != kNeededDetails) {
        damaged("its details cannot be read");
        return false;
    }
    expectedSize_ = stat.size;
    expectedCrc_ = stat.crc;
    streamEnded_ = false;
    // Other tools read an entry without a single data byte as an empty file, as its size and
    // checksum then say; libzip would give an empty file whatever they say.
    noData_ = stat.comp_size == 0;
    if (noData_) {
        return true;
    }
    size_ = 0;
    inflating_ =
        stat.comp_method == ZIP_CM_DEFLATE && stat.encryption_method == ZIP_EM_NONE && zip.hasFastInflate();
    file_.reset(zip.fopenIndex(archive_, index, inflating_ ? ZIP_FL_COMPRESSED : 0));
    if (!file_) {
        zip_error_t* error = zip.getError(archive_);
        unsupportedReason_ = unsupportedReasonOf(zip.errorCodeZip(error), stat);
        if (unsupportedReason_.empty()) {
            failedWith(error);
        }
        return false;
    }
    if (!inflating_) {
        return true;
    }
    if (!stream_) {
        stream_ = std::make_unique<inflate_state>();
        zip.inflateInit(stream_.get());
        input_.resize(kInputSize);
    } else {
        zip.inflateReset(stream_.get());
    }
    // Raw deflate data, as zip stores it, with the largest window; the checksum is ours to check.
    stream_->crc_flag = ISAL_DEFLATE;
    stream_->hist_bits = 0;
    stream_->avail_in = 0;
    inputEnded_ = false;
    size_ = 0;
    crc_ = 0;
    return true;
}

zip_int64_t ZipEntryReader::failedWith(const zip_error_t* error) {
    systemError_ = error != nullptr ? machineErrorOf(*error) : 0;
    if (systemError_ != 0) {
        return -1;
    }
    switch (error != nullptr ? zipLibrary().errorCodeZip(error) : ZIP_ER_OK) {
        case ZIP_ER_CRC:
            return damaged("its checksum does not match its data");
        case ZIP_ER_EOF:
            return damaged("its data is cut short");
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_ZLIB:
            return damaged("its compressed data is damaged");
        case ZIP_ER_INCONS:
            // libzip's word for data whose length is not the size the directory gives.
            return damaged("its data does not match its directory entry");
        default:
            return damaged("its data cannot be read");
    }
}

zip_int64_t ZipEntryReader::read(char* data, std::size_t size) {
    if (noData_) {
        if (streamEnded_) {
            return 0;
        }
        streamEnded_ = true;
        return expectedSize_ == 0 && expectedCrc_ == 0
                   ? 0
                   : damaged("it holds no data, but its directory gives it a size or a checksum");
    }
    if (!file_) {
        return -1;
    }
    if (!inflating_) {
        const zip_int64_t count = zipLibrary().fread(file_.get(), data, size);
        if (count < 0) {
            return failedWith(zipLibrary().fileGetError(file_.get()));
        }
        // libzip checks the checksum but not the size: data longer or shorter than the archive
        // gives is damage here as when inflating here.
        size_ += static_cast<zip_uint64_t>(count);
        if (size_ > expectedSize_) {
            return damaged("its data is longer than its directory entry says");
        }
        if (count == 0 && size_ < expectedSize_) {
            return damaged("its data is shorter than its directory entry says");
        }
        return count;
    }
    return inflateInto(data, size);
}

bool ZipEntryReader::readLinkText(std::string& text) {
    text.clear();
    char piece[1024];
    for (;;) {
        const zip_int64_t count = read(piece, sizeof piece);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        if (text.size() + static_cast<std::size_t>(count) >= PATH_MAX) {
            text.append(piece, PATH_MAX - text.size());
            return true;
        }
        text.append(piece, static_cast<std::size_t>(count));
    }
}

zip_int64_t ZipEntryReader::inflateInto(char* data, std::size_t size) {
    const ZipLibrary& zip = zipLibrary();
    if (streamEnded_) {
        return 0;
    }
    inflate_state& stream = *stream_;
    stream.next_out = reinterpret_cast<std::uint8_t*>(data);
    stream.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0 && !inputEnded_) {
            const zip_int64_t count = zip.fread(file_.get(), input_.data(), input_.size());
            if (count < 0) {
                return failedWith(zip.fileGetError(file_.get()));
            }
            inputEnded_ = count == 0;
            stream.next_in = input_.data();
            stream.avail_in = static_cast<std::uint32_t>(count);
        }
        const std::uint8_t* before = stream.next_out;
        if (zip.inflate(&stream) != ISAL_DECOMP_OK) {
            return damaged("its compressed data is damaged");
        }
        if (stream.block_state == ISAL_BLOCK_FINISH) {
            streamEnded_ = true;
            break;
        }
        // Without input nothing more can come: the compressed data ended before its stream did.
        if (inputEnded_ && stream.avail_in == 0 && stream.next_out == before) {
            return damaged("its data is cut short");
        }
    }
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream.next_out) - data);
    crc_ = zip.crc32(crc_, reinterpret_cast<const unsigned char*>(data), produced);
    size_ += produced;
    // More data than the archive gives as the size fails at once, less once the stream has ended.
    if (size_ > expectedSize_) {
        return damaged("its data is longer than its directory entry says");
    }
    if (streamEnded_ && crc_ != expectedCrc_) {
        return damaged("its checksum does not match its data");
    }
    if (streamEnded_ && size_ < expectedSize_) {
        return damaged("its data is shorter than its directory entry says");
    }
    return static_cast<zip_int64_t>(produced);
}

}  // namespace qm
