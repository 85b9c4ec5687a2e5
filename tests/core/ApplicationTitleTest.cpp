// The application title: the executable's file name without ".exe".

#include "core/ui/ApplicationTitle.h"

#include <gtest/gtest.h>

namespace tapdeck {
namespace {

TEST(ApplicationTitle, IsTheFileNameWithoutAWindowsExtension) {
    struct Case {
        Text path;
        Text title;
    };
    const Case cases[] = {
        {u"/usr/bin/Tapdeck", u"Tapdeck"},
        {u"Tapdeck-1.0.1", u"Tapdeck-1.0.1"},
        {u"C:\\x\\Tapdeck.EXE", u"Tapdeck"},
        {u"C:\\x/y\\탭덱 복사본.exe", u"탭덱 복사본"},
        {u"a.exe.exe", u"a.exe"},
        {u"Tapdeck.exe.bak", u"Tapdeck.exe.bak"},
        {u"C:\\x.exe\\Tapdeck", u"Tapdeck"},
        {u".exe", u".exe"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applicationTitle(c.path), c.title) << testing::PrintToString(c.path);
}

} // namespace
} // namespace tapdeck
