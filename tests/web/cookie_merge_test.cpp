/*
 * Checks cookie merging and its helpers on fixed cases. MergeCookies returns the merged jar and
 * also writes it back into its old-jar argument, and it writes the new cookies back with their
 * spaces removed. In the merged jar the new cookies come first, then the old ones they do not
 * override. Cookies valued "deleted" and repeated items are dropped.
 */
#include "web/cookie_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MergeCase {
    std::string oldJar;
    std::string newCookies;
    std::string merged;
    std::string newWithoutSpaces;
};

// In the first case, new b and c override the old ones, c=deleted is dropped and d is added; the
// old a follows, giving "b=5; d=4; a=1".
TEST(MergeCookies, NewWinsOldFollowsDeletedGo) {
    const MergeCase cases[] = {
        {"a=1; b=2; c=3", "b=5; c=deleted; d=4", "b=5; d=4; a=1", "b=5;c=deleted;d=4"},
        {"a=1; a=2", "", "a=1", ""},
        {"", "x=1; x=1; x=2", "x=1; x=2", "x=1;x=1;x=2"},
        {"s=deleted; t=1", "", "t=1", ""},
        {"", "", "", ""},
        {"flag", "flag", "flag", "flag"},
        {"A=1", "a=2", "a=2; A=1", "a=2"},  // names are case-sensitive
        {"\xA1\xA1k=v", "", "k=v", ""},     // full-width spaces are removed as well
    };
    for (const auto& c : cases) {
        // Copies, because MergeCookies rewrites both of its arguments in place.
        std::string oldJar = c.oldJar;
        std::string newCookies = c.newCookies;
        const std::string result = MergeCookies(oldJar, newCookies);
        EXPECT_EQ(result, c.merged) << "old=" << c.oldJar << " new=" << c.newCookies;
        EXPECT_EQ(oldJar, c.merged) << "old jar written back";
        EXPECT_EQ(newCookies, c.newWithoutSpaces) << "new cookies written back";
    }
}

TEST(CookieHelpers, NamesIndexesDuplicates) {
    // The name is trimmed of surrounding spaces; a cookie with no = is all name.
    EXPECT_EQ(CookieName(" sid = 1"), "sid");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_TRUE(HasCookieNamed({"a=1", "b=2"}, "b"));
    EXPECT_FALSE(HasCookieNamed({"a=1", "b=2"}, "B"));
    EXPECT_FALSE(HasCookieNamed({}, ""));
    EXPECT_EQ(IndexOfText({"x", "y", "y"}, "y"), 2);
    EXPECT_EQ(IndexOfText({"x"}, "z"), -1);
    EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
    // Only identical items count as duplicates: a=1 and a=2 both stay, although they share a name.
    EXPECT_EQ(RemoveDuplicateItems("a=1; a=2", "; "), "a=1; a=2");
    EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
    EXPECT_EQ(RemoveDuplicateItems("a,,a,", ","), "a,");  // the empty item counts once
}

}  // namespace
