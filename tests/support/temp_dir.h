/*
 * Creates a randomly named directory under the system temporary directory on construction and
 * removes it recursively on destruction. Copying is deleted so that one object owns the removal.
 * File, Write, Read and Exists all resolve names relative to it.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // Two random numbers in the name make collisions between concurrent test runs unlikely.
        std::random_device seed;
        m_path = std::filesystem::temp_directory_path() /
                 ("qinghe-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string File(const std::string& name) const {
        return (m_path / name).string();
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    [[nodiscard]] std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    [[nodiscard]] bool Exists(const std::string& name) const {
        return std::filesystem::exists(m_path / name);
    }

private:
    std::filesystem::path m_path;
};
