// ThemeColors: the toolkit's thirty named colours, built in and replaceable from "colors.conf", and
// the colour matrix that gives disabled components their look.
#pragma once

#include <array>

#include "ui/gfx/color.h"
#include "ui/gfx/color_matrix.h"

namespace qm {

// Members are named by the keys under which "colors.conf" gives them; the initialisers are the
// built-in colours.
struct ThemeColors {
    gfx::Color window_background = 0xFF1C2026;
    gfx::Color main_background = 0xFF4E4C4A;
    gfx::Color panel_background = 0xFF2F2E2D;
    gfx::Color control_background = 0xFF232323;
    gfx::Color foreground = 0xFF8E8A87;
    gfx::Color group_foreground = 0xFF53514F;
    gfx::Color group_background = 0xFF434240;
    gfx::Color text = 0xFFBDBDBD;
    gfx::Color knob = 0xFF323131;
    gfx::Color unimportant_text = 0xFF898786;
    gfx::Color passive = 0xFF696969;
    gfx::Color active = 0xFF71AAFF;
    gfx::Color modulation = 0xFFF78D57;
    gfx::Color audio_rate_modulation = 0xFF7EC161;
    gfx::Color aux_modulation = 0xFFDFCB55;
    gfx::Color modulation_background = 0xFF262626;
    gfx::Color alert = 0xFFBF312E;
    gfx::Color encoder = 0xFF64615F;
    gfx::Color handle = 0xFFCACACA;
    gfx::Color mute = 0xFFFF8584;
    gfx::Color solo = 0xFF61BD54;
    gfx::Color left = 0xFF61B264;
    gfx::Color right = 0xFFB460AE;
    gfx::Color mid = 0xFF437DDD;
    gfx::Color side = 0xFFD79E4F;
    gfx::Color selection_background = 0xFF314D75;
    gfx::Color selection_foreground = 0xFFEEEEEE;
    gfx::Color grid_minor = 0xFF2B2B2B;
    gfx::Color grid_major = 0xFF414141;
    gfx::Color disabled_tint = 0xFF888888;

    bool operator==(const ThemeColors&) const = default;
};

struct ThemeColorKey {
    const char* key;
    gfx::Color ThemeColors::*member;
};

// Every colour with its file key, in the order above (the order the file is read in).
extern const std::array<ThemeColorKey, 30> kThemeColorKeys;

// Half the luminance of a colour scaled by the disabled tint, plus half the main background,
// alpha unchanged.
gfx::ColorMatrix makeDisabledColorMatrix(const ThemeColors& colors);

}  // namespace qm
