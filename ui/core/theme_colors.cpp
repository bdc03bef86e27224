/*
 * Ties each theme colour's file key to its struct member, and builds the matrix for disabled
 * components from two of those colours, disabled_tint and main_background.
 */
#include "ui/core/theme_colors.h"

namespace qm {

// Key and member come from one token, so they cannot drift apart.
#define QM_THEME_KEY(name)        \
    ThemeColorKey {               \
#name, &ThemeColors::name \
    }

// With fewer than 30 entries this would still compile, leaving null keys and members at the end.
const std::array<ThemeColorKey, 30> kThemeColorKeys{{
    QM_THEME_KEY(window_background),
    QM_THEME_KEY(main_background),
    QM_THEME_KEY(panel_background),
    QM_THEME_KEY(control_background),
    QM_THEME_KEY(foreground),
    QM_THEME_KEY(group_foreground),
    QM_THEME_KEY(group_background),
    QM_THEME_KEY(text),
    QM_THEME_KEY(knob),
    QM_THEME_KEY(unimportant_text),
    QM_THEME_KEY(passive),
    QM_THEME_KEY(active),
    QM_THEME_KEY(modulation),
    QM_THEME_KEY(audio_rate_modulation),
    QM_THEME_KEY(aux_modulation),
    QM_THEME_KEY(modulation_background),
    QM_THEME_KEY(alert),
    QM_THEME_KEY(encoder),
    QM_THEME_KEY(handle),
    QM_THEME_KEY(mute),
    QM_THEME_KEY(solo),
    QM_THEME_KEY(left),
    QM_THEME_KEY(right),
    QM_THEME_KEY(mid),
    QM_THEME_KEY(side),
    QM_THEME_KEY(selection_background),
    QM_THEME_KEY(selection_foreground),
    QM_THEME_KEY(grid_minor),
    QM_THEME_KEY(grid_major),
    QM_THEME_KEY(disabled_tint),
}};

#undef QM_THEME_KEY

gfx::ColorMatrix makeDisabledColorMatrix(const ThemeColors& colors) {
    // Half the Rec. 709 luma weights.
    constexpr float kWeights[3] = {0.1063f, 0.3576f, 0.0361f};
    const gfx::Color tint = colors.disabled_tint;
    const gfx::Color background = colors.main_background;
    const float tintChannels[3] = {float(gfx::redOf(tint)), float(gfx::greenOf(tint)),
                                   float(gfx::blueOf(tint))};
    const float backgroundChannels[3] = {float(gfx::redOf(background)), float(gfx::greenOf(background)),
                                         float(gfx::blueOf(background))};
    gfx::ColorMatrix matrix;
    for (int row = 0; row < 3; ++row) {
        // The weights sum to 0.5, so a tint channel of 128 gives exactly half the luminance; the
        // built-in 0x88 (136) gives k = 1.0625, or 0.53125 for white.
        const float k = tintChannels[row] / 128.0f;
        for (int column = 0; column < 3; ++column) {
            matrix.at(row, column) = kWeights[column] * k;
        }
        // In the alpha column, so the background share fades with the input's alpha.
        matrix.at(row, 3) = 0.5f * backgroundChannels[row] / 256.0f;
        // No constant offset: it would add colour even where the input is fully transparent.
        matrix.at(row, 4) = 0;
    }
    // The loop leaves the alpha row as ColorMatrix constructs it, and the unchanged alpha depends
    // on that.
    return matrix;
}

}  // namespace qm
