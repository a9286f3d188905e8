#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Reads a captured page from tests/data as raw bytes.
inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QINGHE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
