// Opening a package whose last directory records' comments hold end records, against the same package
// without them. Both sides do what an install does with a package before it unpacks anything: open it
// (the directory is found, and libzip reads it) and check the archive (every local header against its
// directory record, and libzip's reading against the directory found). Each end record names the real
// directory's start and its count, and everything up to itself as its size: a reader that weighs it
// reads the directory before it finds the records do not fill it.
//
//   zip_end_records_bench make FILE ENTRIES FAKES    writes a package of ENTRIES stored one-byte
//                                                    files (a Zip64 end record past 65,535) with FAKES
//                                                    end records in the comments of its last directory
//                                                    records: one in each of the last ones up to 100,
//                                                    all in the last one's comment beyond
//   zip_end_records_bench compare PLAIN FAKED [ROUNDS] [TARGET]
//                                                    ROUNDS (default 15) rounds, each one opening of
//                                                    each package in an alternating order, after one
//                                                    untimed round; prints the medians and the ratios
//                                                    FAKED / PLAIN round by round (min, median, max).
//                                                    Ends with 1 when the median ratio is above TARGET
//                                                    (default 1.5), or either package fails to open
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "engine/zip_archive.h"
#include "engine/zip_entry_reader.h"
#include "tests/engine/zip_layout.h"

namespace {

namespace test = qm::test;

constexpr std::size_t kEndRecord = 22;
constexpr std::uint32_t kWrap = 0x10000;
constexpr std::uint64_t kLargestComment = 0xFFFF;

void put16(std::string& bytes, std::size_t at, std::size_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

int make(const std::string& file, std::uint32_t entries, std::uint32_t fakes) {
    if (entries == 0 || (fakes > 100 && fakes * kEndRecord > kLargestComment)) {
        std::fprintf(stderr, "at least one entry, and at most %llu fakes\n",
                     static_cast<unsigned long long>(kLargestComment / kEndRecord));
        return 2;
    }
    // Which records' comments hold how many end records.
    std::vector<std::uint32_t> inComment(entries, 0);
    if (fakes <= 100) {
        for (std::uint32_t i = 0; i < fakes && i < entries; ++i) {
            inComment[entries - 1 - i] = 1;
        }
    } else {
        inComment[entries - 1] = fakes;
    }
    std::string bytes;
    std::vector<std::string> records;
    records.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::string name = "Foo.vst3/Contents/Resources/r" + std::to_string(1000000 + i);
        records.push_back(test::centralRecordBytes(name, "x", static_cast<std::uint32_t>(bytes.size())));
        bytes += test::localHeaderBytes(name, "x") + "x";
    }
    const std::uint64_t directoryAt = bytes.size();
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::string& record = records[i];
        put16(record, 32, inComment[i] * kEndRecord);
        bytes += record;
        for (std::uint32_t fake = 0; fake < inComment[i]; ++fake) {
            bytes += test::endRecordBytes(static_cast<std::uint16_t>(entries % kWrap),
                                          static_cast<std::uint32_t>(bytes.size() - directoryAt),
                                          static_cast<std::uint32_t>(directoryAt));
        }
    }
    const std::uint64_t directorySize = bytes.size() - directoryAt;
    if (entries < 0xFFFF) {
        bytes += test::endRecordBytes(static_cast<std::uint16_t>(entries),
                                      static_cast<std::uint32_t>(directorySize),
                                      static_cast<std::uint32_t>(directoryAt));
    } else {
        bytes += test::zip64EndBytes(bytes.size(), entries, directorySize, directoryAt);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}

// Seconds of one opening and check; throws where the package does not open or check whole.
double openAndCheck(const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    const qm::ZipArchive archive = qm::openZipArchive(boost::filesystem::path(file));
    qm::ZipEntryReader reader(archive);
    if (!reader.checkArchive()) {
        throw std::runtime_error(file + " is damaged: " + reader.damage());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int compare(const std::string& plain, const std::string& faked, int rounds, double target) {
    std::vector<double> plainTimes;
    std::vector<double> fakedTimes;
    std::vector<double> ratios;
    openAndCheck(plain);
    openAndCheck(faked);
    for (int round = 0; round < rounds; ++round) {
        double p = 0;
        double f = 0;
        if (round % 2 == 0) {
            p = openAndCheck(plain);
            f = openAndCheck(faked);
        } else {
            f = openAndCheck(faked);
            p = openAndCheck(plain);
        }
        plainTimes.push_back(p);
        fakedTimes.push_back(f);
        ratios.push_back(f / p);
    }
    const double ratio = median(ratios);
    std::printf(
        "%-28s plain %9.2f ms  with end records %9.2f ms  ratio min/median/max %.3f / %.3f / %.3f%s\n",
        boost::filesystem::path(faked).filename().c_str(), median(plainTimes) * 1e3, median(fakedTimes) * 1e3,
        *std::min_element(ratios.begin(), ratios.end()), ratio,
        *std::max_element(ratios.begin(), ratios.end()), ratio > target ? "  MISSED" : "");
    return ratio > target ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make" && argc == 5) {
            return make(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])),
                        static_cast<std::uint32_t>(std::stoul(argv[4])));
        }
        if (mode == "compare" && argc >= 4 && argc <= 6) {
            return compare(argv[2], argv[3], argc > 4 ? std::stoi(argv[4]) : 15,
                           argc > 5 ? std::stod(argv[5]) : 1.5);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: zip_end_records_bench make FILE ENTRIES FAKES\n"
                 "       zip_end_records_bench compare PLAIN FAKED [ROUNDS] [TARGET]\n");
    return 2;
}
