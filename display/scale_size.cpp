// Scale sizes and letterbox margins.
#include "display/scale_size.h"

namespace disp {

ScaleResult computeScaleSize(int32_t availableWidth, int32_t availableHeight, int32_t pictureWidth,
                             int32_t pictureHeight, bool keepProportions) {
    ScaleResult r;
    r.width = availableWidth;
    r.height = availableHeight;
    // A picture without a size skips the divisions and fills the area with no margins.
    if (keepProportions && pictureWidth > 0 && pictureHeight > 0) {
        // 64 bits: sides go up to 65536 each.
        int64_t h = int64_t{availableWidth} * pictureHeight / pictureWidth;
        // Fitting the width made it too tall, so the height decides: a 400 x 400 picture in 800 x
        // 600 gives 600 x 600 with 100 left and right.
        if (h > availableHeight) {
            r.height = availableHeight;
            r.width = static_cast<int32_t>(int64_t{availableHeight} * pictureWidth / pictureHeight);
        } else {
            r.height = static_cast<int32_t>(h);
        }
        // Division rounds down, and 0 would mean no scaling: 1000 x 1 in 100 x 100 gives height 0,
        // raised to 1.
        if (r.width < 1) r.width = 1;
        if (r.height < 1) r.height = 1;
        r.marginLeft = (availableWidth - r.width) / 2;
        r.marginTop = (availableHeight - r.height) / 2;
        // The right and bottom margins take the odd pixel, so margins and picture add up to the
        // area.
        r.marginRight = availableWidth - r.width - r.marginLeft;
        r.marginBottom = availableHeight - r.height - r.marginTop;
    }
    return r;
}

}  // namespace disp
