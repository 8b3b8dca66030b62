#include "calibration/lamp_lines.h"

namespace razezi {
namespace {

// Air wavelengths of the lines strong enough to stand out in a pen lamp
// behind a silicon detector. Lines closer together than the detector's
// resolution appear once, at the wavelength of the one that dominates.
constexpr double MercuryArgon[] = {
    253.652,   // Hg
    296.728,   // Hg
    302.150,   // Hg
    313.155,   // Hg
    334.148,   // Hg
    365.015,   // Hg
    404.656,   // Hg
    407.783,   // Hg
    435.833,   // Hg
    491.607,   // Hg
    546.074,   // Hg
    576.960,   // Hg
    579.066,   // Hg
    696.543,   // Ar
    706.722,   // Ar
    714.704,   // Ar
    727.294,   // Ar
    738.398,   // Ar
    750.387,   // Ar
    751.465,   // Ar
    763.511,   // Ar
    772.376,   // Ar
    794.818,   // Ar
    800.616,   // Ar
    801.479,   // Ar
    810.369,   // Ar
    811.531,   // Ar
    826.452,   // Ar
    840.821,   // Ar
    842.465,   // Ar
    852.144,   // Ar
    866.794,   // Ar
    912.297,   // Ar
    922.450,   // Ar
    935.422,   // Ar
    965.779,   // Ar
    978.450,   // Ar
    1013.976,  // Hg
};

constexpr double Neon[] = {
    540.056, 585.249, 588.190, 594.483, 597.553, 602.999, 607.434, 609.616, 614.306,
    616.359, 621.728, 626.650, 630.479, 633.443, 638.299, 640.225, 650.653, 653.288,
    659.895, 667.828, 671.704, 692.947, 703.241, 717.394, 724.517, 743.890, 747.244,
    748.887, 753.577, 754.404, 837.761, 849.536, 865.438, 878.062, 885.387,
};

}  // namespace

LampLineTable MercuryArgonLines() { return {"Hg-Ar", MercuryArgon}; }

LampLineTable NeonLines() { return {"Ne", Neon}; }

}  // namespace razezi
