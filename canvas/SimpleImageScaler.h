#pragma once

#include "canvas/ImageScalerInterface.h"

// Nearest-neighbour or bilinear resizing. Samples never leave the source, whatever the
// ratio of the sizes.
class SimpleImageScaler : public ImageScalerInterface {
public:
    // 0 nearest neighbour, 1 bilinear; any value other than 0 works as bilinear.
    enum ScalingMode : int { NEAREST = 0, BILINEAR = 1 };

    explicit SimpleImageScaler(ScalingMode mode);

    // Source rows are taken as sourceWidth x bytesPerPixel apart; sourceStride is not
    // consulted.
    unsigned char* scaleImage(unsigned char* source, int sourceWidth, int sourceHeight,
                              int bytesPerPixel, int sourceStride, int targetWidth,
                              int targetHeight, unsigned char* target) override;

private:
    ScalingMode m_mode;
};
