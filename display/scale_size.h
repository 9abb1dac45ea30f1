// Scale sizes of the autoscale and layer-scale engines: the size the BGPic
// is shown at in the available area, and the letterbox margins around it.
#pragma once

#include <cstdint>

namespace disp {

struct ScaleResult {
    int32_t width = 0, height = 0;  // 0 = no scaling
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// keepProportions keeps the picture's aspect ratio inside the area (a
// picture with a mask or alpha channel is never letterboxed: pass false).
ScaleResult computeScaleSize(int32_t availableWidth, int32_t availableHeight, int32_t pictureWidth,
                             int32_t pictureHeight, bool keepProportions);

}  // namespace disp
