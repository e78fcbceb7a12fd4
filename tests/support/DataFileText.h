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

// A data text of catalog 2.1 (an older one than the example's) holding these parts as they
// stand: for texts that are too large or refer to what the catalog no longer has.
inline std::string Catalog21(const std::string& choices, const std::string& reqs,
                             const std::string& notes) {
    return "<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER><catalog id=\"TARVOS-N\" "
           "version=\"2.1\"/><code>TN</code><choices>" +
           choices + "</choices><requirements>" + reqs + "</requirements><notes>" + notes +
           "</notes></BrennixSelection>";
}

// n copies of before + i + after, i counting from 0: many elements of distinct names.
inline std::string Repeated(int n, const std::string& before, const std::string& after) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += before + std::to_string(i) + after;
    return out;
}
