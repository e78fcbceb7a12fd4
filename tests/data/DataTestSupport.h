/*
 * Shared helpers for the data tests: byte buffers to and from hex, little-endian fields,
 * whole-file reads and writes, and access to the error log that CCryptUtil writes into the test's
 * temporary folder. The fixture clears that log in SetUp and creates a fresh folder. Tests then
 * clear the log again before each case and read it afterwards with ReadLog or the Expect helpers,
 * so every record counted belongs to the step under test.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LogTail.h"
#include "tests/support/TempDir.h"

namespace datatest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder the error log goes to (brennix_add_test gives every test its own).
inline std::string LogDir() {
    // An unset or empty TMPDIR falls back to /tmp; the result always ends in a slash.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

inline Bytes ReadBytes(const fs::path& path) {
    // A missing or unreadable file yields an empty buffer rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes FromText(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads two hex digits per byte and ignores a trailing odd digit; a non-hex pair makes std::stoul
// throw.
inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Least significant byte first: Le32(16) is 10 00 00 00 and Le32(1000) is e8 03 00 00.
inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One line of the error log, split into its columns.
struct LogRecord {
    std::string when, code, lastError, file, line, function, call, message;
};

// Every record in the log folder (all _ERRORdd.log files, so a run across midnight still counts).
inline std::vector<LogRecord> ReadLog() {
    std::vector<LogRecord> records;
    // rfind with position 0 is a prefix test: only names starting with _ERROR and ending in .log
    // are read.
    for (const auto& entry : fs::directory_iterator(LogDir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("_ERROR", 0) != 0 || entry.path().extension() != ".log")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text;
        while (std::getline(in, text)) {
            auto cols = SplitLogRecord(text);
            // Short rows are padded with empty columns and extra columns are dropped, so a
            // malformed line never throws and fails only on the compared column.
            cols.resize(8); // a malformed record shows as empty columns
            records.push_back(
                {cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6], cols[7]});
        }
    }
    return records;
}

inline void ClearLog() {
    for (const auto& entry : fs::directory_iterator(LogDir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("_ERROR", 0) == 0 && entry.path().extension() == ".log")
            fs::remove(entry.path());
    }
}

// Expects exactly one record, made by the cipher's source file, with these three texts.
inline void ExpectOneRecord(const std::string& function, const std::string& call,
                            const std::string& message) {
    std::vector<LogRecord> log = ReadLog();
    // ASSERT, so the column checks below never index an empty log.
    ASSERT_EQ(log.size(), 1u) << "expected one record " << function << " / " << call;
    EXPECT_EQ(log[0].function, function);
    EXPECT_EQ(log[0].call, call);
    EXPECT_EQ(log[0].message, message);
    // The code column of these records is expected to be eight zeros.
    EXPECT_EQ(log[0].code, "00000000");
    EXPECT_TRUE(log[0].file.ends_with("data/CryptUtil.cpp")) << log[0].file;
}

inline void ExpectNoRecord() {
    std::vector<LogRecord> log = ReadLog();
    // gtest builds the failure message only when the check fails, so log[0] is read only when the
    // log is not empty.
    EXPECT_TRUE(log.empty()) << "unexpected record: " << log[0].function << " / " << log[0].call
                             << " / " << log[0].message;
}

// A fresh folder under the test's temporary folder, and an empty error log.
class CDataTest : public testing::Test {
protected:
    void SetUp() override { ClearLog(); }

    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        // Sorted, so tests can compare against a fixed list whatever order the directory lists in.
        std::sort(names.begin(), names.end());
        return names;
    }

    CTempDir m_tmp;
    // Initialised from m_tmp, which is declared first and so is constructed first.
    fs::path m_dir = m_tmp.Path();
};

} // namespace datatest
