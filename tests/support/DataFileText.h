#pragma once

// Data files for tests, through the data layer's own reader and writer.

#include "data/CryptUtil.h"

#include <cstdint>
#include <string>

// The text of a data file, or "<unreadable>".
inline std::string read_plain(const std::string& path) {
    CCryptUtil crypt;
    uint32_t length = 0;
    uint8_t* raw = nullptr;
    if (crypt.ReadDataFile(path, &length, &raw) != 0)
        return "<unreadable>";
    std::string text(reinterpret_cast<const char*>(raw), length);
    delete[] raw;
    return text;
}

// Writes text as a data file; false when that failed.
inline bool write_plain(const std::string& path, const std::string& text) {
    CCryptUtil crypt;
    return crypt.CreateDataFile(path, static_cast<uint32_t>(text.size()),
                                reinterpret_cast<const uint8_t*>(text.data())) == 1;
}
