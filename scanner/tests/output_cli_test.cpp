// virodu's new formats as a user runs them: the bundled example in
// SARIF, CSV and HTML against its expected files (regenerate them with
// scanner/tests/update_expected.sh), and the HTML page written beside
// another format.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "scanner/tests/CliTest.h"

namespace fs = std::filesystem;

namespace {

using scanner::testing::HostRun;
using scanner::testing::slurp;

const std::string kExample = VIRODU_EXAMPLE_DIR;

class OutputCli : public scanner::testing::CliTest {
protected:
    // Standard output of the host with `args`, and its exit status.
    std::pair<int, std::string> run(const std::string& args) {
        const HostRun r = scanner::testing::runHost(VIRODU_HOST_PATH, args, dir_);
        return {r.status, r.out};
    }
};

TEST_F(OutputCli, ExampleGivesItsExpectedSarifCsvAndHtml) {
    const std::string model = "'" + kExample + "'";
    const auto [sarifStatus, sarif] = run("--format sarif " + model);
    EXPECT_EQ(sarifStatus, 0);
    nlohmann::json got = nlohmann::json::parse(sarif);
    nlohmann::json want = nlohmann::json::parse(slurp(kExample + "/expected.sarif"));
    // The root is where this checkout is; the expected file names a stand-in.
    nlohmann::json& root = got["runs"][0]["originalUriBaseIds"]["SRCROOT"]["uri"];
    EXPECT_EQ(root, "file://" + kExample + "/");
    root = want["runs"][0]["originalUriBaseIds"]["SRCROOT"]["uri"];
    EXPECT_EQ(got, want);

    const auto [csvStatus, csv] = run("--format csv " + model);
    EXPECT_EQ(csvStatus, 0);
    EXPECT_EQ(csv, slurp(kExample + "/expected.csv"));

    const auto [htmlStatus, html] = run("--format html " + model);
    EXPECT_EQ(htmlStatus, 0);
    EXPECT_EQ(html, slurp(kExample + "/expected.html"));
}

TEST_F(OutputCli, HtmlFileGoesBesideAnotherFormatWithLinksFromWhereItIs) {
    const fs::path page = dir_ / "report.html";
    const auto [status, text] = run("--html '" + page.string() + "' '" + kExample + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, slurp(kExample + "/expected.txt"));
    const std::string html = slurp(page);
    const std::string link = "href=\"" + fs::relative(kExample, dir_).generic_string() +
                             "/src/main/java/shop/orders/OrderRepository.java#L27\"";
    EXPECT_NE(html.find(link), std::string::npos) << link;

    const auto [unwritable, none] = run("--html '" + (dir_ / "no" / "such" / "page.html").string() + "' '" +
                                        kExample + "'");
    EXPECT_EQ(unwritable, 2);
    EXPECT_EQ(none, "");
}

}  // namespace
