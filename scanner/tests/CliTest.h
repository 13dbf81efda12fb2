// The fixture of the command's end-to-end tests: each test in a fresh folder
// of its own (named for the suite, the process and the test, so that suites
// run at once never meet), removed after it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scanner/tests/HostRun.h"

namespace scanner::testing {

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("virodu-" + std::string(info->test_suite_name()) + "-" +
                                                         std::to_string(getpid()) + "-" + info->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `text` to `name` below the folder, with the folders it needs.
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // virodu with `args`, run from the folder.
    HostRun runHere(const std::string& args) const { return runHost(VIRODU_HOST_PATH, args, dir_, dir_); }

    std::filesystem::path dir_;
};

}  // namespace scanner::testing
