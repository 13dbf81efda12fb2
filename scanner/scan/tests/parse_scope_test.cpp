// Every front end that parses does so inside a ParseScope, and nothing of
// tree-sitter's outlives it: a parser or cursor kept from one file to the
// next would keep its thread's pool, and the pages of every tree in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "scanner/frontend/ParseMemory.h"
#include "scanner/scan/Languages.h"
#include "scanner/scan/Scan.h"
#include "scanner/scan/Walk.h"

namespace {

namespace fs = std::filesystem;
using namespace scanner;

const struct {
    const char* name;
    const char* text;
    // Names as language() gives them. Each text holds something for every front end listed, such
    // as an entity or a model class beside a plain query, so that each has a reason to parse it.
    std::set<std::string> parsing;  // the front ends that parse it
} kFiles[] = {
    {"UserRepository.java",
     "import javax.persistence.Entity;\n"
     "@Entity class User { long id; }\n"
     "interface UserRepository extends JpaRepository<User, Long> {\n"
     "  @Query(\"SELECT u FROM User u\") java.util.List<User> all();\n"
     "}\n"
     "class Dao { void f(java.sql.Statement s) throws Exception { s.executeQuery(\"SELECT * FROM t\"); } }\n",
     {"java", "java-annotations", "java-orm"}},
    {"models.py",
     "from django.db import models\n"
     "class Book(models.Model):\n    title = models.CharField(max_length=9)\n"
     "def f(cur):\n    cur.execute('SELECT * FROM t')\n    return Book.objects.filter(title='x')\n",
     {"python", "python-orm"}},
    {"db.go",
     "package p\nimport \"gorm.io/gorm\"\n"
     "type User struct { gorm.Model; Name string }\n"
     "func f(db *gorm.DB, s *sql.DB) { db.Where(\"name = ?\", 1).Find(&User{}); s.Query(\"SELECT * FROM t\") }\n",
     {"go", "gorm"}},
};

TEST(ParseScope, EveryFrontEndThatParsesOpensAScopeAndLeavesNothingInIt) {
    // Only the change in this count matters, so what other tests in the same process left in it
    // does no harm.
    const std::size_t outlived = frontend::outlivedParseScopes();
    const auto frontEnds = frontend::makeFrontEnds();
    for (const auto& f : kFiles) {
        const frontend::SourceFile file{f.name, f.text, ""};
        std::set<std::string> parsing;
        for (const auto& frontEnd : frontEnds) {
            if (!frontEnd->accepts(scan::lowerExtension(f.name))) continue;
            const std::size_t scopes = frontend::threadParsePool().scopes;
            // The unit returned is a temporary, gone by the end of this statement. The live blocks
            // counted below are therefore what remains after both the parse and its result are
            // over.
            ASSERT_NE(frontEnd->read(file), nullptr);
            // A scope count that rose during the read shows that this front end opened one; one
            // that accepts the extension but does not parse leaves it as it was.
            if (frontend::threadParsePool().scopes > scopes) parsing.insert(std::string(frontEnd->language()));
            EXPECT_EQ(frontend::threadParsePool().liveBlocks, 0u) << frontEnd->language() << " on " << f.name;
        }
        // Equality works both ways: a listed front end that opens no scope fails, and so does an
        // unlisted one that opens one.
        EXPECT_EQ(parsing, f.parsing) << f.name;
    }
    EXPECT_EQ(frontend::outlivedParseScopes(), outlived);
}

// The whole scan on several threads, whose workers each have a pool.
TEST(ParseScope, AScanOnSeveralThreadsLeavesNoScopeWithBlocksAlive) {
    const fs::path root = fs::temp_directory_path() / ("virodu-parse-scope-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<scan::SourcePath> files;
    // Eight copies of three texts make 24 files for four jobs; the copy's number in front, as in
    // "0db.go", keeps the names apart.
    for (int copy = 0; copy < 8; ++copy) {
        for (const auto& f : kFiles) {
            const std::string name = std::to_string(copy) + f.name;
            std::ofstream(root / name) << f.text;
            files.push_back({root / name, name});
        }
    }
    const std::size_t outlived = frontend::outlivedParseScopes();
    scan::ScanOptions options;
    options.jobs = 4;
    options.printWarnings = false;
    ProgramModel model;
    scan::ScanSummary summary;
    scan::scanFiles(files, frontend::makeFrontEnds(), options, model, summary);
    fs::remove_all(root);
    EXPECT_EQ(summary.files, files.size());
    // Without statements the check below would pass for a scan that parsed nothing.
    EXPECT_GT(summary.statements, 0u);
    EXPECT_EQ(frontend::outlivedParseScopes(), outlived);
}

}  // namespace
