// The markers' search finds what text.find finds for each marker, wherever
// the anchor character of its pass stands in the marker: at the text's very
// start and end, cut off there, and among other hits of the same character.
#include <gtest/gtest.h>

#include <string_view>

#include "scanner/frontend/MarkerSearch.h"

namespace {

using scanner::frontend::MarkerSearch;

TEST(MarkerSearch, FindsWhatFindFinds) {
    // The Java ORM's markers: one pass over 'p' anchors Repository at 2 and
    // persistence at 0, others over 'E', 'D', 'b' and 'd'.
    const MarkerSearch orm{"Repository", "repository", "EntityManager", "org.hibernate", "persistence", "@Entity",
                           "@MappedSuperclass", "@Embeddable", "@SpringBootApplication", "Dao", "dao"};
    const std::string_view markers[] = {"Repository", "repository", "EntityManager", "org.hibernate", "persistence",
                                        "@Entity", "@MappedSuperclass", "@Embeddable", "@SpringBootApplication", "Dao", "dao"};
    const struct {
        std::string_view text;
        bool found;
    } cases[] = {
        {"", false},
        {"Repository", true},                          // the whole text; its anchor two bytes in
        {"Repositor", false},                          // cut off at the end
        {"epository", false},                          // cut off at the start, where the anchor would reach back
        {"pp p Repos Repository", true},               // other hits of the anchor first
        {"class UserRepository extends X {}", true},
        {"import org.hibernate.Session;", true},
        {"import org.hibernat", false},
        {"ok = persisten + ce;", false},
        {"javax.persistence.Table", true},
        {"@Embedded @Entit @Entity", true},
        {"class Dao {}", true},
        {"userdao", true},
        {"DAO da o", false},
        {"public static void main(String[] args) { return; }", false},
        {"x@SpringBootApplication", true},
        {"@Mapped Superclass", false},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const std::string_view m : markers) found = found || c.text.find(m) != std::string_view::npos;
        ASSERT_EQ(found, c.found) << "the table itself is wrong for: " << c.text;
        EXPECT_EQ(orm.foundIn(c.text), c.found) << c.text;
    }
}

TEST(MarkerSearch, AMarkerOfCommonCharactersOnlyStillFound) {
    const MarkerSearch common{"tea", "@Q"};
    EXPECT_TRUE(common.foundIn("green tea"));
    EXPECT_TRUE(common.foundIn("x@Q"));
    EXPECT_FALSE(common.foundIn("te a @ Q"));
}

}  // namespace
