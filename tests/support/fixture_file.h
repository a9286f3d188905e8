#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Reads a captured page from tests/data as raw bytes.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QINGHE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#include "text/gbk_text.h"

// A fixture's bytes as a ByteBlock, as a web request would deliver them.
inline ByteBlock ReadFixtureBytes(const std::string& name) {
    const std::string bytes = ReadFixture(name);
    return ByteBlock(bytes.begin(), bytes.end());
}
