// Scanning source trees: which files a walk finds and in what order, what a
// bad file gives (one warning, no crash), how the statements of several front
// ends of one extension merge, that the thread count changes nothing, and that
// a model written out reads back the same. A fake front end stands in for the
// languages, so these tests hold whatever front ends the build has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "scanner/frontend/ModelNumbers.h"
#include "scanner/scan/ModelBuild.h"
#include "scanner/model/ModelWriter.h"
#include "scanner/scan/Scan.h"
#include "scanner/scan/SourceRead.h"
#include "scanner/scan/Walk.h"

namespace fs = std::filesystem;
using namespace scanner;

namespace {

// A language of one statement per line: "NAME ARG" is a call NAME(ARG) at
// that line; "!" marks a syntax error; "warn TEXT" gives a warning; "throw" makes translate throw. A
// second instance with `prefix` '@' reads only lines that start with '@'.
class FakeFrontEnd final : public frontend::FrontEnd {
public:
    // With the default 0 the front end takes the lines that do not start with '@', so the two
    // kinds share a file without both giving the same call.
    explicit FakeFrontEnd(char prefix = 0) : prefix_(prefix) {}
    std::string_view language() const override { return prefix_ ? "fake@" : "fake"; }
    bool accepts(std::string_view extension) const override { return extension == ".fk"; }

    // Keeps its own copies of the path and the lines, so translate needs nothing of the SourceFile
    // that read was given.
    struct FakeUnit final : frontend::Unit {
        std::string path;
        std::vector<std::string> lines;
    };
    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile& file) const override {
        auto unit = std::make_unique<FakeUnit>();
        unit->path = file.path;
        std::istringstream in(file.text);
        for (std::string line; std::getline(in, line);) unit->lines.push_back(line);
        return unit;
    }
    // Replaces the paths of an earlier scan, so `linked` holds the order of the last one. The cast
    // holds because the units come from this class's own read.
    void link(const std::vector<frontend::Unit*>& units) override {
        linked.clear();
        for (frontend::Unit* u : units) linked.push_back(static_cast<FakeUnit*>(u)->path);
    }
    // The special lines are handled before the prefix is looked at, so "throw", "!" and "warn" act
    // on an instance of either kind. A throw drops the statements gathered so far, as the model is
    // local.
    frontend::FileModel translate(frontend::Unit& unit) const override {
        frontend::FileModel model;
        const auto& lines = static_cast<FakeUnit&>(unit).lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (line == "throw") throw std::runtime_error("fake failure");
            if (line == "!") {
                model.syntaxErrors = true;
                // Lines count from 1, so 0 can mean that no error was seen yet and only the first
                // "!" is kept.
                if (model.firstErrorLine == 0) model.firstErrorLine = static_cast<std::int32_t>(i + 1);
                continue;
            }
            if (line.rfind("warn ", 0) == 0) {
                model.warnings.push_back({static_cast<std::int32_t>(i + 1), line.substr(5)});
                continue;
            }
            // The middle part turns the line into the prefix it belongs to: "@second" gives '@',
            // "first" gives 0, and they must equal this instance's own. An empty line also gives
            // 0, hence the separate test for it.
            if (prefix_ != (line.empty() ? 0 : line[0] == '@' ? '@' : 0) || line.empty()) continue;
            if (prefix_) line.erase(0, 1);
            // "run SELECT 1" becomes a call `run` with the single literal "SELECT 1", as only the
            // first space splits. Without a space this is npos, so the whole line is the name and
            // there is no argument.
            const std::size_t space = line.find(' ');
            frontend::Statement s;
            s.type = frontend::kExpressionStatement;
            s.line = static_cast<std::int32_t>(i + 1);
            frontend::Node call;
            call.kind = frontend::kCallNode;
            call.text = line.substr(0, space);
            // Carries the front end's name into the model, which is how the merge test tells whose
            // statement it sees.
            call.package = language();
            call.line = s.line;
            call.column = 3;
            if (space != std::string::npos) {
                frontend::Node arg;
                arg.kind = frontend::kLiteralNode;
                arg.text = line.substr(space + 1);
                call.arguments.push_back(std::move(arg));
            }
            call.target = std::make_unique<frontend::Node>();
            call.target->kind = frontend::kNameNode;
            call.target->text = "db";
            s.nodes.push_back(std::move(call));
            model.statements.push_back(std::move(s));
        }
        return model;
    }

    std::vector<std::string> linked;

private:
    char prefix_;
};

class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep the folders of tests running side by side apart.
        root_ = fs::temp_directory_path() / ("virodu-scan-test-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // Deleting a file needs rights on its folder, not on the file, so giving the owner back
        // the root is enough even for a file left with no rights.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Returns the shown names in the order the walk found them, unsorted here, so a test that
    // compares the list checks the order too.
    std::vector<std::string> walk(const fs::path& root, std::vector<scan::ScanWarning>* warnings = nullptr) {
        std::vector<scan::SourcePath> files;
        std::vector<scan::ScanWarning> w;
        scan::walkTree(root, [](std::string_view e) { return e == ".fk" || e == ".sql"; }, files, w);
        if (warnings) *warnings = w;
        std::vector<std::string> shown;
        for (const auto& f : files) shown.push_back(f.shown);
        return shown;
    }

    struct Result {
        ProgramModel model;
        scan::ScanSummary summary;
        std::string json;  // the model as written
    };
    // The path of a whole run: walk, scan, then write the model to text. The walk's warnings go
    // into the same summary that the scan is given. The text lets two runs be compared in full
    // with one string comparison.
    Result scanRoot(unsigned jobs, const std::vector<std::unique_ptr<frontend::FrontEnd>>& frontEnds) {
        Result r;
        std::vector<scan::SourcePath> files;
        scan::walkTree(root_, [](std::string_view e) { return e == ".fk"; }, files, r.summary.warnings);
        scan::ScanOptions options;
        options.jobs = jobs;
        options.printWarnings = false;
        scan::scanFiles(files, frontEnds, options, r.model, r.summary);
        std::ostringstream out;
        scan::writeModel(out, r.model);
        r.json = out.str();
        return r;
    }
    static std::vector<std::unique_ptr<frontend::FrontEnd>> fake() {
        std::vector<std::unique_ptr<frontend::FrontEnd>> f;
        f.push_back(std::make_unique<FakeFrontEnd>());
        return f;
    }

    fs::path root_;
};

std::string describe(const scan::ScanWarning& w) { return w.file + ":" + std::to_string(w.line) + ": " + w.message; }

TEST_F(Scan, WalkIsSortedAndLeavesOutBuildOutputHiddenFoldersAndOtherExtensions) {
    for (const char* name : {"b.fk", "a/z.fk", "a/B.sql", "A.FK", "a.fk", "notes.txt", "build/x.fk", "target/x.fk",
                             "out/x.fk", "node_modules/x.fk", ".git/x.fk", ".idea/x.fk", "src/out.fk", "src/.hidden.fk"})
        write(name, "");
    // Order goes by the entries of each folder, not by whole paths: "a" sorts before "a.fk", so
    // all of folder a comes first, although '.' is a smaller byte than '/'. "A.FK" shows that the
    // filter gets the extension in lower case; src/out.fk and src/.hidden.fk show that the skipped
    // names apply to folders only.
    const std::vector<std::string> expected = {"A.FK", "a/B.sql", "a/z.fk", "a.fk", "b.fk", "src/.hidden.fk",
                                               "src/out.fk"};
    EXPECT_EQ(walk(root_), expected);
    // A hidden or skipped root is scanned all the same: the user named it.
    write(".config/build/c.fk", "");
    // Nothing is found because `build` is skipped as a folder below the root; the next check makes
    // it the root itself.
    EXPECT_EQ(walk(root_ / ".config"), std::vector<std::string>{});
    EXPECT_EQ(walk(root_ / ".config" / "build"), std::vector<std::string>{"c.fk"});
}

TEST_F(Scan, SymbolicLinksAreFollowedOnlyInsideTheTreeAndOnlyOnce) {
    const fs::path tree = root_ / "tree";
    write("tree/src/a.fk", "");
    write("outside/secret.fk", "");
    fs::create_directory_symlink("..", tree / "src" / "up");                  // a loop
    fs::create_directory_symlink(root_ / "outside", tree / "elsewhere");      // out of the tree
    fs::create_directory_symlink(tree / "src", tree / "alias");               // inside: walked once, first name wins
    fs::create_symlink(tree / "src" / "a.fk", tree / "src" / "b.fk");         // the same file again
    fs::create_symlink(root_ / "outside" / "secret.fk", tree / "s.fk");       // a file out of the tree
    fs::create_symlink(tree / "gone.fk", tree / "dangling.fk");
    std::vector<scan::ScanWarning> warnings;
    // "alias" sorts before "src", so the folder is walked under the link's name and the real src
    // is then passed over as already seen, without a warning. The same goes for b.fk, which leads
    // to a.fk again.
    EXPECT_EQ(walk(tree, &warnings), std::vector<std::string>{"alias/a.fk"});
    std::vector<std::string> told;
    for (const auto& w : warnings) told.push_back(describe(w));
    // The loop is told of as alias/up, the name by which the walk reached it, and the warnings
    // come in walk order.
    const std::vector<std::string> expected = {
        "alias/up:0: a symbolic link to a folder that contains it (a loop); not followed",
        "dangling.fk:0: a symbolic link that leads nowhere; not followed",
        "elsewhere:0: a symbolic link out of the scanned folder; not followed",
        "s.fk:0: a symbolic link out of the scanned folder; not followed",
    };
    EXPECT_EQ(told, expected);
}

TEST_F(Scan, BadFilesGiveOneWarningEachAndTheScanGoesOn) {
    write("a.fk", "run SELECT 1\n");
    // 0xC3 opens a sequence of two bytes, but 0x28 is a plain '(' and cannot continue it. The
    // fault is on the second line, which the warning has to name.
    write("b-invalid-utf8.fk", "run SELECT 2\nrun '\xC3\x28'\n");
    // The length is given because the text holds NUL bytes, where a plain literal would end. The
    // literal is split after \x7f, since the E of ELF would otherwise be read as part of the hex
    // escape.
    write("c-binary.fk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\x80", 13));
    write("d-overlong.fk", "run \xC0\xAF\n");
    write("e-surrogate.fk", "\n\nrun \xED\xA0\x80\n");
    // Nothing but spaces, so its size is the only reason to refuse it.
    write("f-large.fk", std::string(20u << 20, ' '));
    write("g-syntax.fk", "!\nrun SELECT 3\n");
    write("h-throws.fk", "throw\n");
    write("i-nul.fk", std::string("run SELECT\0 4\n", 14));
    write("j-utf8.fk", "run SELECT '\xE2\x82\xAC \xF0\x9F\x98\x80'\n");
    write("k-controls.fk", "warn quoted 'a\r\tb\x01'\n");
    const Result r = scanRoot(4, fake());
    std::vector<std::string> told;
    for (const auto& w : r.summary.warnings) told.push_back(describe(w));
    // The order is that of the files although four threads read them. a, i and j are missing
    // because they are good: NUL is valid UTF-8, and so are the euro sign and the emoji of j.
    const std::vector<std::string> expected = {
        "b-invalid-utf8.fk:2: not valid UTF-8; skipped",
        "c-binary.fk:1: not valid UTF-8; skipped",
        "d-overlong.fk:1: not valid UTF-8; skipped",
        "e-surrogate.fk:3: not valid UTF-8; skipped",
        "f-large.fk:0: larger than 10 MiB (20 MiB); skipped",
        "g-syntax.fk:1: syntax errors, the first on this line; the parser recovered and the file was scanned, some "
        "statements may be missing",
        "h-throws.fk:0: fake front end failed: fake failure; its part of the file is skipped",
        "k-controls.fk:1: quoted 'a\\r\\tb\\x01'",  // one line, whatever the front end quotes
    };
    EXPECT_EQ(told, expected);
    EXPECT_EQ(r.summary.files, 11u);
    // b to f are refused before any front end sees them. h-throws.fk is not among them: it was
    // read, and only the part of the front end that failed is lost.
    EXPECT_EQ(r.summary.skippedFiles, 5u);
    EXPECT_EQ(r.summary.syntaxErrorFiles, 1u);
    // One statement each from a, g, i and j. So index 1 is g-syntax.fk, whose call after the bad
    // line is kept, and index 2 is i-nul.fk.
    ASSERT_EQ(r.model.statements.size(), 4u);
    EXPECT_EQ(r.model.text(r.model.statements[1].file), "g-syntax.fk");
    EXPECT_EQ(r.model.statements[1].line, 2);
    const ModelNode& nul = r.model.node(r.model.node(r.model.statements[2].nodes.first).arguments.first);
    // Nine bytes with the NUL among them: the text must not be cut at it on its way into the
    // model.
    EXPECT_EQ(r.model.text(nul.text), std::string("SELECT\0 4", 9));
}

TEST_F(Scan, UnreadableFileIsAWarning) {
    const fs::path secret = write("secret.fk", "run SELECT 1\n");
    fs::permissions(secret, fs::perms::none);
    // Root reads every file; the check then runs as nobody in a child of its own.
    if (geteuid() == 0) {
        // The child has to get through the folder as another user, so that the refusal comes from
        // the file's own rights.
        fs::permissions(root_, fs::perms::all);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            if (access(secret.c_str(), R_OK) == 0) _exit(4);  // still readable: nothing to check
            scan::ReadFailure failure;
            const bool refused = !scan::readSource(secret, failure).has_value();
            // _exit leaves without running the parent's exit handlers or writing out its buffered
            // output a second time. Status 0 means refused with the right message, 1 any other
            // result, 3 that the rights could not be dropped, and 4 that the file is readable all
            // the same.
            _exit(refused && failure.message == "cannot read: Permission denied; skipped" ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) GTEST_SKIP() << "cannot drop root's rights here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // As root the scan below would read the file and give no warning.
        return;
    }
    if (access(secret.c_str(), R_OK) == 0) GTEST_SKIP() << "the file stays readable";
    const Result r = scanRoot(1, fake());
    ASSERT_EQ(r.summary.warnings.size(), 1u);
    EXPECT_EQ(describe(r.summary.warnings[0]), "secret.fk:0: cannot read: Permission denied; skipped");
}

TEST_F(Scan, FrontEndsOfOneExtensionMergeByLineEarlierFrontEndFirst) {
    write("m.fk", "first\n@second\nthird\n@fourth\n");
    write("n.fk", "only\n");
    auto frontEnds = fake();
    frontEnds.push_back(std::make_unique<FakeFrontEnd>('@'));
    // The two front ends take turns line by line in m.fk, so the expected order comes out only if
    // their statements are merged by line, not appended one front end after the other.
    const Result r = scanRoot(2, frontEnds);
    std::vector<std::string> got;
    for (const ModelStatement& s : r.model.statements) {
        const ModelNode& call = r.model.node(s.nodes.first);
        got.push_back(std::string(r.model.text(s.file)) + ":" + std::to_string(s.line) + " " +
                      std::string(r.model.package(call)) + " " + std::string(r.model.text(call.text)));
    }
    const std::vector<std::string> expected = {"m.fk:1 fake first", "m.fk:2 fake@ second", "m.fk:3 fake third",
                                               "m.fk:4 fake@ fourth", "n.fk:1 fake only"};
    EXPECT_EQ(got, expected);
}

TEST_F(Scan, SameModelAndLinkOrderWhateverTheNumberOfThreads) {
    for (int i = 0; i < 200; ++i) {
        std::string text;
        // File i gets i % 7 + 1 calls, which makes 794 over the 200 files, above the 700 asked for
        // below. Files of different lengths let threads finish out of order.
        for (int k = 0; k <= i % 7; ++k) text += "call" + std::to_string(k) + " SELECT * FROM t" + std::to_string(i) + "\n";
        if (i % 50 == 3) text = "!\n" + text;
        write("d" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".fk", text);
    }
    write("d0/bad.fk", "\xff\n");
    // One set for each scan, because link stores its paths in the front end itself.
    auto one = fake(), four = fake();
    auto* linkedOne = static_cast<FakeFrontEnd*>(one[0].get());
    auto* linkedFour = static_cast<FakeFrontEnd*>(four[0].get());
    const Result a = scanRoot(1, one);
    const Result b = scanRoot(4, four);
    EXPECT_GT(a.model.statements.size(), 700u);
    EXPECT_EQ(a.json, b.json);
    EXPECT_EQ(linkedOne->linked, linkedFour->linked);
    // bad.fk, the 201st file, is not valid UTF-8 and does not reach link.
    EXPECT_EQ(linkedOne->linked.size(), 200u);
    std::vector<std::string> wa, wb;
    for (const auto& w : a.summary.warnings) wa.push_back(describe(w));
    for (const auto& w : b.summary.warnings) wb.push_back(describe(w));
    EXPECT_EQ(wa, wb);
    // Syntax errors in files 3, 53, 103 and 153, and the one file that is not UTF-8.
    EXPECT_EQ(wa.size(), 5u);
}

// Large files: on several threads translate runs in waves of some megabytes,
// handing pages back between them, and the model and the warnings are still
// those of one thread.
TEST_F(Scan, TranslateInWavesGivesTheModelOfOneThread) {
    constexpr int kFiles = 24;
    constexpr std::size_t kLongArgument = std::size_t{1} << 20;
    for (int i = 0; i < kFiles; ++i) {
        std::string text = "call SELECT * FROM t" + std::to_string(i) + "\n";
        if (i % 5 == 2) text += "warn large file " + std::to_string(i) + "\n";
        // A little over 1 MiB each and no two alike in size, about 24 MiB in all, while each file
        // stays well below the 10 MiB at which it would be skipped.
        text += "pad " + std::string(kLongArgument + static_cast<std::size_t>(i) * 1000, 'x') + "\n";
        // Counting from 100 keeps three digits in each name, so byte order is also the order of i.
        write("w/f" + std::to_string(100 + i) + ".fk", text);
    }
    auto one = fake(), four = fake();
    const Result a = scanRoot(1, one);
    const Result b = scanRoot(4, four);
    // The `call` and the `pad` line of each file; a `warn` line adds none. The five warnings come
    // from files 2, 7, 12, 17 and 22.
    EXPECT_EQ(a.model.statements.size(), 2u * kFiles);
    EXPECT_EQ(a.json, b.json);
    std::vector<std::string> wa, wb;
    for (const auto& w : a.summary.warnings) wa.push_back(describe(w));
    for (const auto& w : b.summary.warnings) wb.push_back(describe(w));
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(wa.size(), 5u);
}

// A front end whose parse weighs `weight` times its bytes and takes a while,
// counting the reads that run at once.
class WeighedFrontEnd final : public frontend::FrontEnd {
public:
    explicit WeighedFrontEnd(std::size_t weight) : weight_(weight) {}
    std::string_view language() const override { return "weighed"; }
    bool accepts(std::string_view extension) const override { return extension == ".fk"; }
    std::size_t parseWeight() const override { return weight_; }
    std::unique_ptr<frontend::Unit> read(const frontend::SourceFile&) const override {
        // Raises the highest count seen without a lock. A failed exchange loads the current value
        // into `seen`, so the loop ends as soon as another thread has stored a count at least as
        // high.
        const int now = ++reading_;
        int seen = mostAtOnce_.load();
        while (now > seen && !mostAtOnce_.compare_exchange_weak(seen, now)) {
        }
        // Holds the read open long enough for others to start beside it; instant reads would
        // hardly overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --reading_;
        return std::make_unique<frontend::Unit>();
    }
    void link(const std::vector<frontend::Unit*>&) override {}
    frontend::FileModel translate(frontend::Unit&) const override { return {}; }
    int mostAtOnce() const { return mostAtOnce_; }

private:
    std::size_t weight_;
    // Mutable because read is const, and atomic because several threads are in it at once.
    mutable std::atomic<int> reading_{0};
    mutable std::atomic<int> mostAtOnce_{0};
};

TEST_F(Scan, TheReadBoundsTheSourceParsedAtOnceByItsWeight) {
    // Twelve files of 100 KB: on 8 threads the budget of 4 MiB lets each read
    // beside the others, while weighed 30 times (3 MB each) only the three
    // largest fit side by side.
    for (int i = 0; i < 12; ++i) write("f" + std::to_string(i) + ".fk", std::string(100'000, 'x'));
    auto mostAtOnce = [&](std::size_t weight) {
        std::vector<std::unique_ptr<frontend::FrontEnd>> frontEnds;
        frontEnds.push_back(std::make_unique<WeighedFrontEnd>(weight));
        scanRoot(8, frontEnds);
        // Read after the scan has returned, while `frontEnds` still owns the object; a new front
        // end for each call starts the count from zero.
        return static_cast<const WeighedFrontEnd&>(*frontEnds[0]).mostAtOnce();
    };
    EXPECT_GT(mostAtOnce(1), 3) << "unweighed, the reads overlap";
    const int weighed = mostAtOnce(30);
    EXPECT_LE(weighed, 3);
    // Shows that reads took place, as a count of 0 would also pass the upper bound.
    EXPECT_GE(weighed, 1);
}

// Deep equality of two models, whatever their layout of the node vector and pool.
void expectSameNode(const ProgramModel& a, std::uint32_t x, const ProgramModel& b, std::uint32_t y, const std::string& at);
// Compares by content and position within the run, as the same node may have another index in each
// model. A failed ASSERT leaves only this helper; here it stops nodes past the shorter run from
// being read.
void expectSameRun(const ProgramModel& a, NodeRun x, const ProgramModel& b, NodeRun y, const std::string& at) {
    ASSERT_EQ(x.count, y.count) << at;
    for (std::uint32_t i = 0; i < x.count; ++i) expectSameNode(a, x.first + i, b, y.first + i, at + "/" + std::to_string(i));
}
void expectSameNode(const ProgramModel& a, std::uint32_t x, const ProgramModel& b, std::uint32_t y, const std::string& at) {
    const ModelNode& n = a.node(x);
    const ModelNode& m = b.node(y);
    EXPECT_EQ(n.kind, m.kind) << at;
    EXPECT_EQ(n.subkind, m.subkind) << at;
    EXPECT_EQ(a.text(n.text), b.text(m.text)) << at;
    EXPECT_EQ(a.package(n), b.package(m)) << at;
    EXPECT_EQ(a.className(n), b.className(m)) << at;
    EXPECT_EQ(n.line, m.line) << at;
    EXPECT_EQ(n.column, m.column) << at;
    expectSameRun(a, n.children, b, m.children, at + " children");
    expectSameRun(a, n.arguments, b, m.arguments, at + " arguments");
    // Both must have a target or both lack one, since kNoNode is not an index that node() could be
    // asked for. The recursion ends at nodes with empty runs and no target.
    ASSERT_EQ(n.target == kNoNode, m.target == kNoNode) << at;
    if (n.target != kNoNode) expectSameNode(a, n.target, b, m.target, at + " target");
}

TEST(ModelRoundTrip, WrittenModelReadsBackTheSame) {
    using frontend::Node;
    // A node without a line gets no column either, so the trip covers nodes both with and without
    // a position.
    auto node = [](std::int32_t kind, std::string text, std::int32_t line = 0) {
        Node n;
        n.kind = kind;
        n.text = std::move(text);
        n.line = line;
        n.column = line ? 9 : 0;
        return n;
    };
    frontend::FileModel file;
    frontend::Statement s1;
    s1.type = frontend::kDeclarationStatement;
    s1.line = 4;
    s1.column = 5;
    Node call = node(frontend::kCallNode, "query", 5);
    call.package = "org.springframework.jdbc.core";
    call.className = "JdbcTemplate";
    call.target = std::make_unique<Node>(node(frontend::kNameNode, "jdbc"));
    // A quote, a backslash, a newline, a tab and a character of three bytes, so that the writer's
    // escaping and the reader's decoding have to agree.
    call.arguments.push_back(node(frontend::kLiteralNode, "SELECT \"x\" FROM t WHERE a = '\\\n\t\xE2\x82\xAC'", 6));
    call.arguments.push_back(node(frontend::kExpressionNode, "mapper"));
    // Nests a class body in a function body, and in that a call whose target is another call, to
    // take children and targets through several levels.
    Node lambda = node(frontend::kContainerNode, "");
    lambda.subkind = frontend::kFunctionBody;
    lambda.children.push_back(node(frontend::kCallNode, "inner", 7));
    Node anonymous = node(frontend::kContainerNode, "", 8);
    anonymous.subkind = frontend::kClassBody;
    Node deep = node(frontend::kCallNode, "deep");
    deep.target = std::make_unique<Node>(node(frontend::kCallNode, "chained", 8));
    anonymous.children.push_back(std::move(deep));
    lambda.children.push_back(std::move(anonymous));
    s1.nodes.push_back(std::move(call));
    s1.nodes.push_back(std::move(lambda));
    file.statements.push_back(std::move(s1));
    frontend::Statement s2;
    s2.type = frontend::kSqlStatement;
    s2.line = 12;
    // Has SQL text but no nodes, and the statement after it has neither, so empty runs and empty
    // text make the trip as well.
    s2.sql = "DELETE FROM carts";
    file.statements.push_back(std::move(s2));
    frontend::Statement s3;
    s3.type = frontend::kReturnStatement;
    s3.line = 20;
    file.statements.push_back(std::move(s3));

    ProgramModel built;
    scan::appendFile(built, "src/A.java", file);
    // The same three statements under a second name. The nodes of this copy start further on in
    // the shared vector, so links written as if each file began at zero would show up.
    scan::appendFile(built, "db/V1.sql", file);
    std::ostringstream out;
    scan::writeModel(out, built);
    ProgramModel read;
    std::string error;
    ASSERT_TRUE(parseModel(out.str(), "emitted.json", read, error)) << error << "\n" << out.str();

    ASSERT_EQ(read.statements.size(), built.statements.size());
    for (std::size_t i = 0; i < built.statements.size(); ++i) {
        const ModelStatement& a = built.statements[i];
        const ModelStatement& b = read.statements[i];
        const std::string at = "statement " + std::to_string(i + 1);
        EXPECT_EQ(a.type, b.type) << at;
        EXPECT_EQ(a.line, b.line) << at;
        EXPECT_EQ(a.column, b.column) << at;
        EXPECT_EQ(built.text(a.file), read.text(b.file)) << at;
        EXPECT_EQ(built.text(a.sql), read.text(b.sql)) << at;
        expectSameRun(built, a.nodes, read, b.nodes, at);
    }
    // The fields that matter are really there, not equal by both being lost.
    EXPECT_EQ(read.text(read.statements[4].file), "db/V1.sql");
    EXPECT_EQ(read.statements[0].column, 5);
    // Statement 0, its first node `query`, that call's first argument: the SQL literal, reached
    // through two links.
    const ModelNode& sql = read.node(read.node(read.statements[0].nodes.first).arguments.first);
    EXPECT_EQ(sql.line, 6);
    EXPECT_EQ(sql.column, 9);
    EXPECT_EQ(read.text(sql.text), "SELECT \"x\" FROM t WHERE a = '\\\n\t\xE2\x82\xAC'");

    // Models joined end to end keep every link.
    ProgramModel joined;
    scan::appendModel(joined, read);
    scan::appendModel(joined, built);
    ASSERT_EQ(joined.statements.size(), 12u);
    // `read` fills the first six places, so index 6 is the first statement of `built`. It matches
    // only if the node indices were moved on by as many nodes as `read` had brought in.
    expectSameRun(joined, joined.statements[6].nodes, built, built.statements[0].nodes, "joined");
}

}  // namespace
