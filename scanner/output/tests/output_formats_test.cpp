// The SARIF, CSV and HTML outputs from records built in the test: escaping
// of hostile text, where each occurrence came from, the picture's layout, and
// the SARIF log's structure. Real readers of the same outputs (Python's csv,
// the SARIF validator, Chromium) run in check_*.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <random>
#include <regex>

#include <nlohmann/json.hpp>

#include "scanner/output/Baseline.h"
#include "scanner/output/BipartiteLayout.h"
#include "scanner/output/Csv.h"
#include "scanner/output/Escape.h"
#include "scanner/output/Html.h"
#include "scanner/output/RunReport.h"
#include "scanner/output/Sarif.h"
#include "scanner/output/TextCut.h"
#include "scanner/output/UseGrid.h"
#include "scanner/output/tests/RecordBuilder.h"

namespace scanner {
namespace {

using test::block;
using test::call;
using test::literal;
using test::RecordBuilder;

// U+FFFD in UTF-8. The expected texts join it with +, because a hex escape takes in as many hex
// digits as follow: a letter such as b written straight after \xBD in one literal would become
// part of the escape.
const std::string kFffd = "\xEF\xBF\xBD";

// What a print function writes, through a memory stream.
template <typename Print>
std::string printed(Print print) {
    // Both are filled in by the stream, and hold the full text only after a flush or a close.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    print(out);
    // Closing comes before the read below, as it writes out what is still buffered and settles
    // data and size.
    std::fclose(out);
    // The length is given, so a zero byte in the output does not end the text early.
    std::string text(data, size);
    // open_memstream allocates the buffer with malloc and leaves it to the caller, so it is freed
    // once text has its copy.
    std::free(data);
    return text;
}

// A maximal subpart is the longest run of bytes that could still begin a valid character. F0 9F 98
// is such a run and gives one replacement. In F4 90 80 80 the 90 cannot follow F4, so F4 stands
// alone and each of the three bytes after it is replaced too, four in all. Valid text passes
// unchanged, a zero byte included.
TEST(Escape, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
        {"a\x80z", "a" + kFffd + "z"},                           // a lone continuation byte
        {"\xC0\xAF", kFffd + kFffd},                             // overlong: C0 opens nothing
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},                 // a surrogate
        {"\xF0\x9F\x98", kFffd},                                 // cut off at the end
        {"\xF0\x9F\x98" "A", kFffd + "A"},                       // cut off before a letter
        {"\xE9t\xE9", kFffd + "t" + kFffd},                      // Latin-1
        {"\xF5\x80", kFffd + kFffd},                             // past U+10FFFF
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},     // past U+10FFFF after a valid lead
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

// Checks the HTML, CSV and URI escapers one after the other. Each also replaces bytes that are not
// UTF-8, so a Latin-1 name cannot make the output ill-formed.
TEST(Escape, EachFormatQuotesItsOwnSpecialCharacters) {
    EXPECT_EQ(htmlEscape("<script>alert(\"x\")&'</script>"),
              "&lt;script&gt;alert(&quot;x&quot;)&amp;&#39;&lt;/script&gt;");
    // The explicit length 4 keeps the zero byte in the input. htmlEscape replaces it, where
    // validUtf8 lets it through.
    EXPECT_EQ(htmlEscape(std::string("a\0b\xFF", 4)), "a" + kFffd + "b" + kFffd);

    // Fields are quoted even when empty, and inner quotes are doubled. A field that begins with =,
    // +, -, @, a tab or a carriage return also gets an apostrophe inside the quotes, so that a
    // spreadsheet reads it as text and not as a formula. Only the first character counts: a=b
    // stays as it is.
    const struct {
        std::string in, out;
    } csv[] = {
        {"orders", "\"orders\""},
        {"", "\"\""},
        {"a,b", "\"a,b\""},
        {"we\"ird", "\"we\"\"ird\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=cmd|' /C calc'!A0", "\"'=cmd|' /C calc'!A0\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=b", "\"a=b\""},
        {"\"=x", "\"\"\"=x\""},  // the lead is the quote, which a spreadsheet reads as text
        {"\xE9", "\"" + kFffd + "\""},
    };
    for (const auto& c : csv) EXPECT_EQ(csvField(c.in), c.out) << c.in;

    // The slash stays as the separator of path parts, while a percent sign in the name becomes
    // %25, so that it is not taken for the start of an escape.
    EXPECT_EQ(uriPath("src/a b#?%.java"), "src/a%20b%23%3F%25.java");
    // The replacement comes before the percent encoding: the single byte FF turns into the three
    // bytes of U+FFFD, and these are then encoded one by one.
    EXPECT_EQ(uriPath("caf\xC3\xA9/\xFF"), "caf%C3%A9/%EF%BF%BD");
}

// The limit counts characters, not bytes, and the ellipsis is one of them. With limit 5, orders
// keeps four letters and the mark. With keepEnd and limit 8, src/a/B.java keeps its last seven
// characters behind the mark. Four two-byte letters cut to 3 keep two whole letters, never half of
// one.
TEST(TextCut, CutsWholeCharactersAndMarksTheCut) {
    const struct {
        std::string in;
        std::size_t limit;
        bool keepEnd;
        std::string out;
    } cases[] = {
        {"orders", 6, false, "orders"},
        {"orders", 5, false, "orde\xE2\x80\xA6"},
        {"src/a/B.java", 8, true, "\xE2\x80\xA6" "/B.java"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, false, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
        {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 2, true, "\xE2\x80\xA6\xE5\xAD\x97"},
    };
    for (const auto& c : cases) EXPECT_EQ(cutText(c.in, c.limit, c.keepEnd), c.out) << c.in << " " << c.limit;
}

// For a statement that is not made of calls, via follows from the file's extension unless the
// builder is given one, as in the wrapper row, and callee stays empty. For code, via is call and
// callee is the call picked for the table; close has no argument, so nothing is picked.
TEST(Occurrences, ViaAndCalleeFollowTheStatement) {
    RecordBuilder b;
    // The initialisers run left to right, so the statements enter the builder in the order of the
    // rows, ahead of the batch below.
    const struct {
        std::uint32_t statement;
        const char* table;
        const char* via;
        const char* callee;
    } cases[] = {
        {b.sql("db/V1.sql", 3, "SELECT 1 FROM a"), "a", "SQL file", ""},
        {b.sql("res/OrderMapper.xml", 4, "SELECT 1 FROM b"), "b", "mapper", ""},
        {b.sql("src/Repo.java", 5, "SELECT 1 FROM c"), "c", "annotation", ""},
        {b.sql("app/models.py", 6, "SELECT 1 FROM d"), "d", "annotation", ""},
        {b.sql("store/queries.go", 7, "SELECT 1 FROM e"), "e", "annotation", ""},
        {b.sql("notes.txt", 8, "SELECT 1 FROM f"), "f", "SQL file", ""},
        {b.sql("app/models.py", 9, "SELECT 1 FROM f2", "wrapper"), "f2", "wrapper", ""},
        {b.code("src/A.java", 9, {call("prepareStatement", {literal("SELECT * FROM g")})}), "g", "call",
         "prepareStatement"},
        {b.code("src/A.java", 10, {call("close", {})}), "h", "call", ""},
    };
    // One statement with several calls: the SQL's call is the one naming the table.
    const std::uint32_t batch =
        b.code("src/B.java", 20,
               {block({call("setAutoCommit", {literal("false")}), call("addBatch", {literal("INSERT INTO audit.events VALUES (1)")}),
                       call("addBatch", {literal("UPDATE \"Orders\" SET x = 1")}),
                       call("execute", {literal("DELETE FROM orders_old", 21, 9)})})});
    // Line and column 0 mean that the reference reports no position of its own, so the callee is
    // found by the table's name in the literals. In the last row the position 21, 9 is that of
    // execute's literal, and it wins although an addBatch literal names events.
    const struct {
        const char* table;
        std::int32_t line, column;
        const char* callee;
    } batchCases[] = {
        {"audit.events", 0, 0, "addBatch"},    // the last part of the name, as a word
        {"orders", 0, 0, "addBatch"},          // ignoring case and quotes
        {"orders_old", 0, 0, "execute"},       // not the word "orders" inside another
        {"order", 0, 0, "setAutoCommit"},      // named nowhere: the first call with an argument
        {"events", 21, 9, "execute"},          // the argument at the reported position wins
    };
    // The order of these two loops matters: occurrences come back in the order in which the tables
    // were added, and the checks below pair them with the rows by index.
    for (const auto& c : cases) b.table(c.statement, c.table);
    for (const auto& c : batchCases) b.table(batch, c.table, Access::Unknown, c.line, c.column);

    const std::vector<Occurrence> all = occurrences(b.model, b.record);
    // An assertion that stops the test, since the loops below index into the vector by the number
    // of rows.
    ASSERT_EQ(all.size(), std::size(cases) + std::size(batchCases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(all[i].via, std::string(cases[i].via)) << cases[i].table;
        EXPECT_EQ(all[i].callee, cases[i].callee) << cases[i].table;
    }
    for (std::size_t i = 0; i < std::size(batchCases); ++i) {
        const Occurrence& o = all[std::size(cases) + i];
        EXPECT_EQ(o.callee, batchCases[i].callee) << batchCases[i].table;
        // A reference with no line of its own falls back to the line of its statement, here 20.
        EXPECT_EQ(o.place.line, batchCases[i].line != 0 ? batchCases[i].line : 20) << batchCases[i].table;
    }
}

// The text form shows a table and access once per place of a statement, new
// when any of its references is; the counts are of references.
TEST(TextReport, EachTableAndAccessOncePerPlaceOfAStatement) {
    RecordBuilder b;
    const std::uint32_t script = b.sql("db/backend.py", 481, "CREATE TRIGGER ...");
    const std::uint32_t other = b.sql("db/backend.py", 490, "DROP TABLE authors");
    b.table(script, "authors", Access::Ddl).table(script, "authors", Access::Write);
    b.table(script, "authors", Access::Ddl).table(script, "authors", Access::Write);
    b.table(script, "authors", Access::Write, 483).table(script, "books", Access::Write);
    b.table(other, "authors", Access::Ddl);
    BaselineMarks marks;
    // The marks run parallel to the record's tables, one for each reference, so they are sized
    // only after the last table call.
    marks.tables.assign(b.record.tables.size(), BaselineState::Unchanged);
    // Reference 0 stays Unchanged, yet the line it shares with reference 2 must read [new].
    marks.tables[2] = BaselineState::New;  // a second copy of the statement's DDL
    const std::string text = printed([&](std::FILE* out) { printText(out, b.model, b.record, nullptr, "", &marks); });
    // Only the table lines are compared whole. The newline found is the one right before Summary,
    // so the one ending the last table line stays in the cut text.
    const std::string tables = text.substr(0, text.find("\nSummary"));
    EXPECT_EQ(tables,
              "Tables:\n"
              "  db/backend.py:481: statement 1: authors (ddl) [new]\n"
              "  db/backend.py:481: statement 1: authors (write)\n"
              "  db/backend.py:483: statement 1: authors (write)\n"
              "  db/backend.py:481: statement 1: books (write)\n"
              "  db/backend.py:490: statement 2: authors (ddl)\n");
    // The summary counts what the lines above fold together: writes of authors are references 1, 3
    // and 4, and its DDL references 0, 2 and 6.
    EXPECT_NE(text.find("Summary: 7 table references in 2 statements, 2 distinct tables"), std::string::npos) << text;
    EXPECT_NE(text.find("authors: 0 read, 3 write, 3 ddl"), std::string::npos) << text;
}

TEST(Csv, RowsFollowTheRecordAndNumbersStayNumbers) {
    RecordBuilder b;
    const std::uint32_t s = b.code("src/x,y.java", 12, {call("query", {literal("SELECT * FROM \"=t\"")})});
    b.table(s, "=t", Access::Read).table(s, "u", Access::Write, 13, 4).table(s, "v");
    const std::string csv = printed([&](std::FILE* out) { printCsv(out, b.model, b.record); });
    // Line and statement number stand without quotes, text fields with them. The comma in the file
    // name is why the quotes are needed, and rows end in CR LF.
    EXPECT_EQ(csv,
              "file,line,statement,table,access,via,callee\r\n"
              "\"src/x,y.java\",12,1,\"'=t\",\"read\",\"call\",\"query\"\r\n"
              "\"src/x,y.java\",13,1,\"u\",\"write\",\"call\",\"query\"\r\n"
              "\"src/x,y.java\",12,1,\"v\",\"\",\"call\",\"query\"\r\n");
}

// Inverts an order: the input lists the node at each row, the result the row of each node. For
// example {2, 0, 1} gives {1, 2, 0}. The input must hold each index from 0 to its size less one
// exactly once, or the write goes outside the vector or leaves rows unset.
std::vector<std::uint32_t> rowsOf(const std::vector<std::uint32_t>& order) {
    std::vector<std::uint32_t> row(order.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) row[order[r]] = r;
    return row;
}

// The plain count that countCrossings is held against: it compares every pair of edges, at most
// 79,800 pairs for 400 edges. l and r give the row of each node, not the node at each row.
std::size_t bruteCrossings(const std::vector<std::uint32_t>& l, const std::vector<std::uint32_t>& r,
                           const std::vector<BipartiteEdge>& edges) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            // The rows are unsigned, so they are made signed before the subtraction; otherwise 0 -
            // 1 would wrap to a large positive number.
            const long dl = long(l[edges[i].left]) - long(l[edges[j].left]);
            const long dr = long(r[edges[i].right]) - long(r[edges[j].right]);
            // Two edges cross when their left ends and right ends are in opposite order. With rows
            // equal to indices, edges 0-1 and 1-0 give dl = -1 and dr = 1, a crossing. Edges that
            // share an end give a 0 and do not count.
            if ((dl < 0 && dr > 0) || (dl > 0 && dr < 0)) ++n;
        }
    return n;
}

// count is the number of draws, so the result can be shorter once repeated pairs are dropped. left
// and right must not be 0, as both are used as divisors.
std::vector<BipartiteEdge> randomEdges(std::mt19937& random, std::uint32_t left, std::uint32_t right, std::size_t count) {
    std::vector<BipartiteEdge> edges;
    for (std::size_t i = 0; i < count; ++i) edges.push_back({static_cast<std::uint32_t>(random() % left), static_cast<std::uint32_t>(random() % right)});
    // Sorting comes first because std::unique removes only equal neighbours.
    std::sort(edges.begin(), edges.end(), [](auto a, auto b) { return std::tie(a.left, a.right) < std::tie(b.left, b.right); });
    edges.erase(std::unique(edges.begin(), edges.end(), [](auto a, auto b) { return a.left == b.left && a.right == b.right; }),
                edges.end());
    return edges;
}

TEST(BipartiteLayout, CountsCrossingsAndUntanglesWhatCanBeUntangled) {
    // A fixed seed, so that a failure can be repeated with the same edges.
    std::mt19937 random(15);
    const struct {
        std::uint32_t left, right;
        std::size_t edges;
    } sizes[] = {{5, 3, 9}, {20, 10, 60}, {100, 50, 400}};
    for (const auto [left, right, count] : sizes) {
        const std::vector<BipartiteEdge> edges = randomEdges(random, left, right, count);
        // Here l and r hold rows, and any permutation is a valid set of rows, so the count is
        // checked on a random drawing before any ordering is done.
        std::vector<std::uint32_t> l(left), r(right);
        std::iota(l.begin(), l.end(), 0u);
        std::iota(r.begin(), r.end(), 0u);
        std::shuffle(l.begin(), l.end(), random);
        std::shuffle(r.begin(), r.end(), random);
        EXPECT_EQ(countCrossings(l, r, edges), bruteCrossings(l, r, edges)) << left << "x" << right;

        // The order lists nodes by row while countCrossings wants rows by node, hence rowsOf
        // below. The crossings it reports must agree with a fresh count.
        const BipartiteOrder order = orderBipartite(left, right, edges);
        EXPECT_EQ(order.crossings, countCrossings(rowsOf(order.left), rowsOf(order.right), edges));
        std::vector<std::uint32_t> indexLeft(left), indexRight(right);
        std::iota(indexLeft.begin(), indexLeft.end(), 0u);
        std::iota(indexRight.begin(), indexRight.end(), 0u);
        // Drawing the nodes in index order is the bound: ordering must not leave more crossings
        // than doing nothing.
        EXPECT_LE(order.crossings, countCrossings(indexLeft, indexRight, edges));
    }

    // A chain (file i uses tables i and i+1) with both sides shuffled can be
    // drawn without a crossing; so can a reversed matching.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 shuffle(seed);
        const std::uint32_t n = 60;
        // Random names hide the chain, so that index order gives no hint of the solution. There is
        // one table more than files because the last file uses table n as well.
        std::vector<std::uint32_t> fileName(n), tableName(n + 1);
        std::iota(fileName.begin(), fileName.end(), 0u);
        std::iota(tableName.begin(), tableName.end(), 0u);
        std::shuffle(fileName.begin(), fileName.end(), shuffle);
        std::shuffle(tableName.begin(), tableName.end(), shuffle);
        std::vector<BipartiteEdge> chain, reversed;
        for (std::uint32_t i = 0; i < n; ++i) {
            chain.push_back({fileName[i], tableName[i]});
            chain.push_back({fileName[i], tableName[i + 1]});
            // In index order every pair of these edges crosses, 60 * 59 / 2 = 1770 crossings, yet
            // turning one side round removes them all.
            reversed.push_back({i, n - 1 - i});
        }
        // The chain's edges are passed in the order of the chain, with the left indices shuffled,
        // so the layout must not rely on sorted input.
        EXPECT_EQ(orderBipartite(n, n + 1, chain).crossings, 0u) << "seed " << seed;
        EXPECT_EQ(orderBipartite(n, n, reversed).crossings, 0u);
    }
}

// Page geometry read back from the SVG: label rows per column.
std::map<std::string, std::vector<double>> labelRows(const std::string& page) {
    std::map<std::string, std::vector<double>> rows;
    // Matches only text elements whose first attributes are x and y in this order; a label written
    // otherwise would be missing from the counts.
    static const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), text); it != std::sregex_iterator(); ++it)
        rows[(*it)[1]].push_back(std::stod((*it)[2]));
    return rows;
}

// Only folders that branch count as levels, so a Maven tree's chain of
// single folders does not make one node of all its code.
TEST(PictureFolders, TwoLevelsThatBranch) {
    const struct {
        std::vector<std::string_view> files;
        std::vector<std::string_view> folders;  // by file
    } cases[] = {
        {{"src/main/java/com/acme/orders/A.java", "src/main/java/com/acme/orders/B.java",
          "src/main/java/com/acme/billing/C.java", "src/test/java/T.java"},
         {"src/main/java/com/acme/orders", "src/main/java/com/acme/orders", "src/main/java/com/acme/billing",
          "src/test/java"}},
        {{"a.py", "lib/x/y/z.py", "lib/w.py"}, {"", "lib/x", "lib"}},
        {{"only/one/deep/file.go"}, {"only/one/deep"}},
    };
    for (const auto& c : cases) {
        const FolderOf folders = foldersOf(c.files, 2);
        for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(folders.at(c.files[i]), c.folders[i]) << c.files[i];
    }
}

// Beyond 30 files the picture draws folders (two levels), each a link to its
// files in the matrix; a page of fewer files draws them one by one.
TEST(HtmlPage, AHundredFilesAreDrawnByFolderWithTheirLabelsApart) {
    const auto page = [](int files) {
        RecordBuilder b;
        // Seeded anew for each page, so the second call of page(100) below has the same references
        // as the first.
        std::mt19937 random(7);
        for (int f = 0; f < files; ++f) {
            // src/moduleN branches once, so the picture's folders go down to pkg, which holds the files.
            const std::string file =
                "src/module" + std::to_string(f / 10) + "/pkg/File" + std::to_string(f) + ".java";
            const std::uint32_t s = b.code(file, 10, {call("query", {literal("SELECT 1")})});
            // Mostly the module's own five tables, now and then a shared one.
            for (int k = 0; k < 3; ++k)
                b.table(s, "schema" + std::to_string(f / 10) + ".t" + std::to_string((f / 10) * 5 + random() % 5),
                        random() % 2 ? Access::Read : Access::Write);
            // File 0 meets this condition, so the shared table is there for any number of files
            // and adds one to the count of tables.
            if (f % 7 == 0) b.table(s, "shared.audit_log", Access::Write);
        }
        const RunOutcome outcome;
        const std::vector<OutputWarning> none;
        const ReportInput input{b.model, b.record, outcome, none, "/scan"};
        return printed([&](std::FILE* out) { printHtml(out, input, ""); });
    };
    // A module has ten files and five tables. 100 files make 10 folders and 10 * 5 + 1 = 51
    // tables; 30 files stay single and have 3 * 5 + 1 = 16 tables. The counts hold only if the
    // random draws reach each of a module's tables.
    const struct {
        int files;
        std::size_t leftLabels;  // folders, or files
        std::size_t tables;
    } cases[] = {{100, 10, 51}, {30, 30, 16}};
    for (const auto& c : cases) {
        const std::string html = page(c.files);
        const auto rows = labelRows(html);
        ASSERT_EQ(rows.size(), 2u) << c.files;  // a column of file or folder labels and one of table labels
        std::size_t labels = 0;
        // Each column is taken by value, as rows is const and the sort needs its own copy.
        for (auto [x, ys] : rows) {
            std::sort(ys.begin(), ys.end());
            labels += ys.size();
            // Neighbours in a column must be at least 14 units apart, or their labels would run
            // into each other.
            for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 14.0) << "column at x=" << x;
        }
        EXPECT_EQ(labels, c.leftLabels + c.tables) << c.files;
        std::smatch height;
        ASSERT_TRUE(std::regex_search(html, height, std::regex("<svg[^>]* height=\"([0-9.]+)\""))) << c.files;
        // The fuller column sets the height: 51 tables need at least 714, 30 files at least 420.
        EXPECT_GE(std::stod(height[1]), std::max(c.leftLabels, c.tables) * 14.0) << c.files;
        // Fewer labels than files means that folders were drawn, and only then does the matrix
        // have folder rows.
        const bool folders = c.leftLabels < static_cast<std::size_t>(c.files);
        EXPECT_EQ(html.find("<tr class=\"folder\"") != std::string::npos, folders) << c.files;
    }

    // Each folder's link leads to its row in the matrix, and its ten files follow it there.
    const std::string html = page(100);
    for (int m = 0; m < 10; ++m) {
        const std::string folder = "src/module" + std::to_string(m) + "/pkg/";
        // The folder name goes into the pattern unescaped, which works as it has only letters,
        // digits and slashes. The captured id is then looked up in the matrix.
        const std::regex link("<a href=\"#(folder-[0-9]+)\"><text [^>]*>" + folder + "</text></a>");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(html, found, link)) << folder;
        // The row spans 52 columns, the 51 tables and the column of file names.
        const std::size_t row = html.find("<tr class=\"folder\" id=\"" + found[1].str() + "\"><th colspan=\"52\">" +
                                          folder + "</th></tr>");
        ASSERT_NE(row, std::string::npos) << folder;
        // A folder's rows end at the next folder row or, for the last one, at the end of the body.
        // There the first find gives npos, the largest value, so min picks the other.
        const std::size_t next = std::min(html.find("<tr class=\"folder\"", row + 1), html.find("</tbody>", row));
        const std::string rows = html.substr(row, next - row);
        std::size_t files = 0;
        for (std::size_t at = rows.find(folder + "File"); at != std::string::npos; at = rows.find(folder + "File", at + 1))
            ++files;
        EXPECT_EQ(files, 2u * 10u) << folder;  // each file's link holds its name twice: href and text
    }
}

// Files times tables past a readable matrix: each file's row lists its own
// tables, so that the page grows with the references, not with the product.
TEST(HtmlPage, AWideRunListsEachFilesTablesInPlaceOfTheMatrix) {
    const auto page = [](int files) {
        RecordBuilder b;
        for (int f = 0; f < files; ++f) {
            const std::uint32_t s = b.code("m" + std::to_string(f % 4) + "/F" + std::to_string(f) + ".java", 1,
                                           {call("query", {literal("SELECT 1")})});
            b.table(s, "own_" + std::to_string(f), Access::Read);
        }
        const RunOutcome outcome;
        const std::vector<OutputWarning> none;
        return printed([&](std::FILE* out) { printHtml(out, {b.model, b.record, outcome, none, "/scan"}, ""); });
    };
    const std::string narrow = page(250), wide = page(251);
    // The v header cells belong to the matrix and the uses cells to the lists, so each page must
    // have one kind and not the other.
    EXPECT_NE(narrow.find("<th class=\"v\""), std::string::npos);
    EXPECT_EQ(narrow.find("<td class=\"uses\">"), std::string::npos);
    EXPECT_EQ(wide.find("<th class=\"v\""), std::string::npos);
    EXPECT_NE(wide.find("<tr><td class=\"file\"><a class=\"mono\" href=\"m2/F250.java\">m2/F250.java</a></td>"
                        "<td class=\"uses\"><span class=\"r\">own_250 1</span></td></tr>"),
              std::string::npos);
    // The wide page has one file more and is still shorter, since it writes no cells for tables a
    // file does not use.
    EXPECT_LT(wide.size(), narrow.size());
}

TEST(HtmlPage, LinksReachTheSourcesFromWhereThePageIs) {
    // The base leads from the page's folder to the root. It is empty when the two are the same,
    // with or without a closing slash on the root, and otherwise ends in a slash so that a file
    // name can be appended. Spaces in it are already percent-encoded.
    const struct {
        const char* page;
        const char* root;
        const char* base;
    } cases[] = {
        {"/scan/root/report.html", "/scan/root", ""},
        {"/scan/root/report.html", "/scan/root/", ""},
        {"/scan/root/out/report.html", "/scan/root", "../"},
        {"/tmp/report.html", "/scan/my root", "../scan/my%20root/"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlLinkBase(c.page, c.root), c.base) << c.page << " " << c.root;

    RecordBuilder b;
    b.table(b.code("src/A b.java", 12, {call("q", {literal("x")})}), "t");
    // An absolute name outside the root gets a file URL, and the base is not put before it.
    b.table(b.sql("/elsewhere/V1.sql", 3, "x"), "u");
    b.flag(1, 4, "sql");
    const RunOutcome outcome;
    const std::vector<OutputWarning> warnings{{"src/Broken.java", 0, "syntax error"}};
    const ReportInput input{b.model, b.record, outcome, warnings, "/scan/root"};
    const std::string page = printed([&](std::FILE* out) { printHtml(out, input, "../"); });
    // The address is encoded, but the text the reader sees keeps the space.
    EXPECT_NE(page.find("href=\"../src/A%20b.java#L12\">src/A b.java:12</a>"), std::string::npos);
    EXPECT_NE(page.find("href=\"file:///elsewhere/V1.sql#L3\""), std::string::npos);
    EXPECT_NE(page.find("href=\"../src/Broken.java\">src/Broken.java</a>"), std::string::npos);
}

TEST(HtmlPage, AnEmptyRunSaysSoAndAFailedRunWarns) {
    const ProgramModel model;
    const RunRecord record;
    RunOutcome outcome;
    // The result and the number of faults both appear in the warning, which is checked up to the
    // word rule.
    outcome.result = -1;
    outcome.faults = {"a fault"};
    const std::vector<OutputWarning> none;
    const std::string page = printed([&](std::FILE* out) { printHtml(out, {model, record, outcome, none, "/r"}, ""); });
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("No table was reported."), std::string::npos);
    EXPECT_NE(page.find("id=\"outcome\">The run gave -1 and the plug-in broke 1 hand-back rule"), std::string::npos);
}

// The parse throws on malformed JSON, and on strings that are not UTF-8, so each use of this
// helper also checks that the log is well-formed. Without wrappers the pointer is null.
nlohmann::json sarifOf(const RecordBuilder& b, const std::vector<OutputWarning>& warnings, const RunOutcome& outcome,
                       const std::filesystem::path& root,
                       const std::vector<frontend::WrapperInfo>* wrappers = nullptr) {
    const ReportInput input{b.model, b.record, outcome, warnings, root, wrappers};
    return nlohmann::json::parse(printed([&](std::FILE* out) { printSarif(out, input); }));
}

TEST(Sarif, EveryResultHasItsRuleLocationAndProperties) {
    RecordBuilder b;
    const std::uint32_t java = b.code("src/My Repo.java", 22, {call("prepareStatement", {literal("SELECT")})});
    // An absolute name below the root, which the log must turn into a relative one with a base.
    // The next one lies outside and stays a file URL.
    const std::uint32_t sql = b.sql("/scan/root/db/V1.sql", 3, "SELECT");
    const std::uint32_t outside = b.sql("/other/V2.sql", 4, "SELECT");
    b.table(java, "orders", Access::Read, 23, 17).table(sql, "caf\xE9", Access::Write).table(outside, "x");
    // Flags 1 to 5 give the five rules from Connection to FlaggedNode, in this order.
    for (int flag = 1; flag <= 5; ++flag) b.flag(java, flag, "f" + std::to_string(flag));
    b.unparsed(java, "syntax error at or near \"FORM\"", "SELECT * FORM t");
    b.miss(java, MissKind::NotKnownText, "sql", 24).miss(java, MissKind::RuntimeTableName, "SELECT * FROM ?");
    RunOutcome outcome;
    outcome.faults = {"statement 1: a node was never handed back"};
    const std::vector<frontend::WrapperInfo> wrappers{{"shop.Db.query", 1, "java.sql.Statement.execute", "src/Db.java", 9}};
    const nlohmann::json log = sarifOf(b, {{"src/Broken.py", 7, "syntax error: the file was skipped"}}, outcome,
                                       "/scan/root", &wrappers);

    ASSERT_EQ(log["runs"].size(), 1u);
    const nlohmann::json& run = log["runs"][0];
    EXPECT_EQ(log["version"], "2.1.0");
    EXPECT_EQ(run["tool"]["driver"]["name"], "virOdu");
    EXPECT_EQ(run["tool"]["driver"]["version"], VIRODU_VERSION);
    // The closing slash matters: without it, a relative address would replace root instead of
    // being put below it.
    EXPECT_EQ(run["originalUriBaseIds"]["SRCROOT"]["uri"], "file:///scan/root/");
    // The fault set on the outcome makes the run count as failed and also appears as an error
    // notification.
    EXPECT_EQ(run["invocations"][0]["executionSuccessful"], false);
    EXPECT_EQ(run["invocations"][0]["toolExecutionNotifications"][0]["level"], "error");

    const nlohmann::json& rules = run["tool"]["driver"]["rules"];
    // The rows are in the order of the results: tables, flags, unparsed text, misses, warnings,
    // wrappers. Column 0 means that startColumn must be absent, a null access that the property
    // must be absent, and a null table that nothing is checked.
    const struct {
        const char* rule;
        const char* uri;
        bool underRoot;
        int line, column;
        const char* table;
        const char* access;
    } cases[] = {
        {"TableReference", "src/My%20Repo.java", true, 23, 17, "orders", "read"},
        {"TableReference", "db/V1.sql", true, 3, 0, "caf\xEF\xBF\xBD", "write"},
        {"TableReference", "file:///other/V2.sql", false, 4, 0, "x", nullptr},
        {"Connection", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"Transaction", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"QueryInAnotherLanguage", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"DynamicSql", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"FlaggedNode", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"UnparsedSql", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"NotKnownText", "src/My%20Repo.java", true, 24, 0, nullptr, nullptr},
        {"RunTimeTableName", "src/My%20Repo.java", true, 22, 0, nullptr, nullptr},
        {"FrontEndWarning", "src/Broken.py", true, 7, 0, nullptr, nullptr},
        {"Wrapper", "src/Db.java", true, 9, 0, nullptr, nullptr},
    };
    const nlohmann::json& results = run["results"];
    ASSERT_EQ(results.size(), std::size(cases));
    std::set<std::string> ids;
    for (const auto& rule : rules) ids.insert(rule["id"].get<std::string>());
    // The set drops repeated ids, so its size equals the number of rules only if they all differ.
    EXPECT_EQ(ids.size(), rules.size()) << "rule ids must differ";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const nlohmann::json& r = results[i];
        // A result names its rule twice, by index and by id, and the two must agree.
        const nlohmann::json& rule = rules[r["ruleIndex"].get<std::size_t>()];
        EXPECT_EQ(rule["name"], c.rule) << i;
        EXPECT_EQ(r["ruleId"], rule["id"]) << i;
        const nlohmann::json& where = r["locations"][0]["physicalLocation"];
        EXPECT_EQ(where["artifactLocation"]["uri"], c.uri) << i;
        EXPECT_EQ(where["artifactLocation"].contains("uriBaseId"), c.underRoot) << i;
        EXPECT_EQ(where["region"]["startLine"], c.line) << i;
        EXPECT_EQ(where["region"].value("startColumn", 0), c.column) << i;
        // The log is const, and reading a key it lacks with [] is not allowed there, so the table
        // is read only where one is expected.
        if (c.table) {
            EXPECT_EQ(r["properties"]["table"], c.table) << i;
        }
        EXPECT_EQ(r["properties"].contains("access"), c.access != nullptr) << i;
        if (c.access) {
            EXPECT_EQ(r["properties"]["access"], c.access) << i;
        }
    }
    EXPECT_EQ(results[0]["properties"]["callee"], "prepareStatement");
    EXPECT_EQ(results[8]["properties"]["text"], "SELECT * FORM t");
    EXPECT_EQ(results[9]["properties"]["kind"], "not a known text");
    EXPECT_EQ(results[12]["properties"]["function"], "shop.Db.query");
    EXPECT_EQ(results[12]["properties"]["reaches"], "java.sql.Statement.execute");

    // Without a root, names stay as they are, with no base.
    const nlohmann::json bare = sarifOf(b, {}, RunOutcome{}, "");
    // The location is compared as a whole object, which shows that uri is its only key.
    EXPECT_FALSE(bare["runs"][0].contains("originalUriBaseIds"));
    EXPECT_EQ(bare["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"],
              nlohmann::json({{"uri", "src/My%20Repo.java"}}));
}

}  // namespace
}  // namespace scanner
