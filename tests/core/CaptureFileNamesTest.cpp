// The file each instance's capture lands in when several are captured.

#include "core/ui/CaptureFileNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace tapdeck {
namespace {

TEST(CaptureFileNames, EverySerialGetsAFileNameWindowsCanHoldAndNoTwoAreAlike) {
    struct Case {
        const char* name;
        std::vector<Text> serials;
        std::vector<Text> files;
    };
    const Case cases[] = {
        {"plain serials",
         {u"emulator-5554", u"R58M12"},
         {u"screen_emulator-5554.bmp", u"screen_R58M12.bmp"}},
        {"every character a Windows name cannot hold",
         {u"127.0.0.1:5555", u"a\\b/c*d?e\"f<g>h|i", Text(u"tab\there\x01\x1f\x7f")},
         {u"screen_127.0.0.1_5555.bmp", u"screen_a_b_c_d_e_f_g_h_i.bmp",
          u"screen_tab_here___.bmp"}},
        {"Korean stays", {u"갤럭시 탭"}, {u"screen_갤럭시 탭.bmp"}},
        {"serials that come out alike, in list order",
         {u"host:5555", u"host_5555", u"host/5555", u"host_5555_2"},
         {u"screen_host_5555.bmp", u"screen_host_5555_2.bmp", u"screen_host_5555_3.bmp",
          u"screen_host_5555_2_2.bmp"}},
        {"alike but for case, as Windows sees them",
         {u"EMU", u"emu", u"Emu"},
         {u"screen_EMU.bmp", u"screen_emu_2.bmp", u"screen_Emu_3.bmp"}},
        {"alike but for case beyond ASCII: Cyrillic, fullwidth, Greek",
         {u"АВС", u"авс", u"ＣＯＮ", u"ｃｏｎ", u"ΣΑΣ", u"σας"},
         {u"screen_АВС.bmp", u"screen_авс_2.bmp", u"screen_ＣＯＮ.bmp", u"screen_ｃｏｎ_2.bmp",
          u"screen_ΣΑΣ.bmp", u"screen_σας_2.bmp"}},
        {"letters that only look alike stay apart",
         {u"A", u"А"},
         {u"screen_A.bmp", u"screen_А.bmp"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureFileNames(c.serials), c.files);
    }
}

} // namespace
} // namespace tapdeck
