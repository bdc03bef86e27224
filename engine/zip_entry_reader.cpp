#include "engine/zip_entry_reader.h"

#include <algorithm>
#include <cstdint>

#include "engine/zip_checksum.h"
#include "engine/zip_library.h"

namespace qm {

namespace {

// Compressed bytes read at a time: few enough reads that a large entry's cost is inflating it.
constexpr std::size_t kInputSize = 256 * 1024;
// Raw deflate data, as zip stores it: no zlib header, the largest window.
constexpr int kRawDeflateWindowBits = -15;
constexpr zip_uint64_t kNeededDetails =
    ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;

}  // namespace

ZipEntryReader::ZipEntryReader() = default;

ZipEntryReader::~ZipEntryReader() {
    if (streamInitialised_) {
        zipLibrary().inflateFinish(&stream_);
    }
}

bool ZipEntryReader::open(zip_t* archive, zip_uint64_t index) {
    const ZipLibrary& zip = zipLibrary();
    file_.reset();
    zip_stat_t stat;
    zip.statInit(&stat);
    if (zip.statIndex(archive, index, 0, &stat) != 0) {
        return false;
    }
    inflating_ = (stat.valid & kNeededDetails) == kNeededDetails && stat.comp_method == ZIP_CM_DEFLATE &&
                 stat.encryption_method == ZIP_EM_NONE;
    file_.reset(zip.fopenIndex(archive, index, inflating_ ? ZIP_FL_COMPRESSED : 0));
    if (!file_) {
        return false;
    }
    if (!inflating_) {
        return true;
    }
    // One stream for every entry: resetting it keeps its window and state allocated.
    if (!streamInitialised_) {
        if (zip.inflateStart(&stream_, kRawDeflateWindowBits, ZLIB_VERSION, sizeof(z_stream)) != Z_OK) {
            file_.reset();
            return false;
        }
        streamInitialised_ = true;
        input_.resize(kInputSize);
    } else if (zip.inflateRestart(&stream_) != Z_OK) {
        file_.reset();
        return false;
    }
    stream_.avail_in = 0;
    streamEnded_ = false;
    inputEnded_ = false;
    expectedSize_ = stat.size;
    expectedCrc_ = stat.crc;
    size_ = 0;
    crc_ = 0;
    return true;
}

zip_int64_t ZipEntryReader::read(char* data, std::size_t size) {
    if (!file_) {
        return -1;
    }
    if (!inflating_) {
        return zipLibrary().fread(file_.get(), data, size);
    }
    return inflateInto(data, size);
}

zip_int64_t ZipEntryReader::inflateInto(char* data, std::size_t size) {
    const ZipLibrary& zip = zipLibrary();
    if (streamEnded_) {
        return 0;
    }
    stream_.next_out = reinterpret_cast<Bytef*>(data);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0 && !inputEnded_) {
            const zip_int64_t count = zip.fread(file_.get(), input_.data(), input_.size());
            if (count < 0) {
                return -1;
            }
            inputEnded_ = count == 0;
            stream_.next_in = input_.data();
            stream_.avail_in = static_cast<uInt>(count);
        }
        const int result = zip.inflateData(&stream_, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        // Without input nothing more can come: the compressed data ended before its stream did.
        if (result != Z_OK && !(result == Z_BUF_ERROR && !inputEnded_)) {
            return -1;
        }
    }
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - data);
    crc_ = updateZipChecksum(crc_, reinterpret_cast<const unsigned char*>(data), produced);
    size_ += produced;
    // As libzip judges it: more data than the archive gives as the size fails at once, less with the
    // right checksum passes.
    if (size_ > expectedSize_ || (streamEnded_ && crc_ != expectedCrc_)) {
        return -1;
    }
    return static_cast<zip_int64_t>(produced);
}

}  // namespace qm
