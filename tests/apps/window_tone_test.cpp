/*
 * Checks how exposure and tone are taken from a parsed ini table and how key presses step the
 * exposure. The configTone cases compare the complete list of warnings as well as the values, so a
 * surplus warning fails as much as a missing one. A bad entry leaves its setting at the default
 * and adds one warning that quotes the entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/window/window_tone.h"

TEST(configTone, ReadsExposureAndToneBeforeAnySection) {
    struct toneCase {
        const char* name;
        iniTable table;
        double exposure;
        bool srgb;
        std::vector<std::string> warnings;
    };
    // Entries before a section header stand under "default"; the same keys under "display" are
    // ignored without a warning. The limits are inclusive: 64 is taken and 65 refused. Tone names
    // are case-sensitive, hence the refusal of sRGB, and a number must fill the whole entry, hence
    // that of "1 EV".
    const toneCase cases[] = {
        {"no file", {}, 0, false, {}},
        {"both", {{"default", {{"exposure", "1.5"}, {"tone", "srgb"}}}}, 1.5, true, {}},
        {"linear and a negative exposure",
         {{"default", {{"exposure", "-3"}, {"tone", "linear"}}}},
         -3,
         false,
         {}},
        {"the limits", {{"default", {{"exposure", "64"}}}}, 64, false, {}},
        {"in a section they do not count",
         {{"display", {{"exposure", "2"}, {"tone", "srgb"}}}},
         0,
         false,
         {}},
        {"other entries are left alone", {{"default", {{"speed", "fast"}}}}, 0, false, {}},
        {"bad values keep the defaults and say so",
         {{"default", {{"exposure", "bright"}, {"tone", "sRGB"}}}},
         0,
         false,
         {"config.ini: exposure must be a number of stops in [-64, 64], not 'bright'; using 0",
          "config.ini: tone must be linear or srgb, not 'sRGB'; using linear"}},
        {"out of range",
         {{"default", {{"exposure", "65"}}}},
         0,
         false,
         {"config.ini: exposure must be a number of stops in [-64, 64], not '65'; using 0"}},
        {"not finite",
         {{"default", {{"exposure", "nan"}}}},
         0,
         false,
         {"config.ini: exposure must be a number of stops in [-64, 64], not 'nan'; using 0"}},
        {"trailing words",
         {{"default", {{"exposure", "1 EV"}}}},
         0,
         false,
         {"config.ini: exposure must be a number of stops in [-64, 64], not '1 EV'; using 0"}},
        {"control bytes are shown escaped",
         {{"default", {{"tone", "\x1b[31m"}}}},
         0,
         false,
         {"config.ini: tone must be linear or srgb, not '\\x1b[31m'; using linear"}},
    };
    for (const toneCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const toneSettings tone = configTone(c.table, warnings);
        EXPECT_EQ(tone.exposure, c.exposure);
        EXPECT_EQ(tone.srgb, c.srgb);
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(steppedExposure, OneStopPerKeyWithinTheLimits) {
    // The first flag steps down and the second up; with both set they cancel, as the case starting
    // from 2 shows.
    EXPECT_EQ(steppedExposure(0, false, false), 0);
    EXPECT_EQ(steppedExposure(0.5, false, true), 1.5);
    EXPECT_EQ(steppedExposure(0.5, true, false), -0.5);
    EXPECT_EQ(steppedExposure(2, true, true), 2);
    // A step that would pass a limit stops on it: 63.5 + 1 = 64.5 becomes 64.
    EXPECT_EQ(steppedExposure(63.5, false, true), 64);
    EXPECT_EQ(steppedExposure(-64, true, false), -64);
}
