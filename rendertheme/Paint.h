#pragma once

#include "rendertheme/Bitmap.h"
#include "rendertheme/RenderDefs.h"

#include <memory>
#include <string>
#include <vector>

namespace MapRenderTheme {

// A drawing style with text measuring. Colours are packed 0xRRGGBBAA in an int.
class Paint {
public:
    virtual ~Paint() = default;

    virtual int getColor() const = 0;
    // Height and width in pixels of the text in the current font and size.
    virtual float getTextHeight(const std::string& text) = 0;
    virtual float getTextWidth(const std::string& text) = 0;
    virtual float getStrokeWidth() const = 0;
    // A pattern image; an empty pointer means no pattern.
    virtual void setBitmapShader(const std::shared_ptr<Bitmap>& bitmap) = 0;
    virtual const std::shared_ptr<Bitmap>& getBitmapShader() const = 0;
    virtual void setColor(int color) = 0;
    // Alternating dash and gap lengths in pixels.
    virtual void setDashPathEffect(const std::vector<float>& intervals) = 0;
    virtual void setStrokeCap(RenderDefs::Cap cap) = 0;
    virtual void setStrokeWidth(float width) = 0;
    virtual void setStyle(RenderDefs::Style style) = 0;
    virtual void setTextAlign(RenderDefs::Align align) = 0;
    virtual void setTextSize(float size) = 0;
    virtual void setTypeface(RenderDefs::FontFamily family, RenderDefs::FontStyle style, bool keepFamilyFont) = 0;
    // Releases drawing resources; the object stays valid until its last owner goes.
    virtual void destroy() = 0;
    // Font protocol: lockFont, updateFont, measure or draw, unlockFont. A paint without
    // shared fonts needs none of it.
    virtual void updateFont() {}
    virtual void lockFont() {}
    virtual void unlockFont() {}
};

} // namespace MapRenderTheme
