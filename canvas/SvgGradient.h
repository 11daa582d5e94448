#pragma once

#include "canvas/SvgGradientLut.h"

#include <agg_color_rgba.h>
#include <agg_gradient_lut.h>
#include <agg_trans_affine.h>

#include <map>
#include <string>

namespace agg {
namespace svg {

// A gradient declared by an SVG document: its colour stops, its geometry (the attributes
// of its element) and the transformation of its canonical square -128..128 to document
// space. realize() turns the attributes into the type and transformation.
class gradient {
public:
    typedef gradient_lut_opaque<agg::color_interpolator<agg::rgba8>, 256u> color_lut_type;

    enum type_e { LINEAR = 0, RADIAL = 1 };

    gradient() = default;
    virtual ~gradient() = default;
    gradient(const gradient&) = delete;
    gradient& operator=(const gradient&) = delete;

    // Appends a stop; the offset is clamped to 0..1.
    virtual void add_stop(double offset, const agg::rgba8& color);
    // Works out type and transformation from the attributes and builds the colour table.
    virtual void realize() = 0;

    void set_id(const std::string& id) { m_id = id; }
    const std::string& id() const { return m_id; }

    // transformation := transformation followed by t.
    void set_transformation(const agg::trans_affine& t) { m_transform *= t; }
    const agg::trans_affine& transformation() const { return m_transform; }

    // Every attribute of the element but "id" and "gradientTransform"; a later value of a
    // name replaces the earlier one.
    void set_attribute(const std::string& name, const std::string& value)
    {
        m_attributes[name] = value;
    }
    const std::map<std::string, std::string>& attributes() const { return m_attributes; }
    // The attribute as a plain number (a percent sign is ignored), or fallback when the
    // element does not have it or it holds no finite number.
    double number_attribute(const char* name, double fallback) const;

    int stop_count() const { return m_stop_count; }
    int type() const { return m_type; }

    // Rebuilds the colour table when it was last built with another opacity.
    void prepare_lut(double opacity);
    const color_lut_type& lut() const { return m_lut; }
    double lut_opacity() const { return m_lut_opacity; }

protected:
    // Maps the canonical square's corners (-128, -128), (128, -128), (128, 128) onto the
    // three points and puts that mapping in front of the transformation; builds the table.
    void finish(int type, double x1, double y1, double x2, double y2, double x3, double y3);

private:
    agg::trans_affine m_transform;
    color_lut_type m_lut;
    int m_stop_count = 0;
    std::map<std::string, std::string> m_attributes;
    int m_type = LINEAR;
    double m_lut_opacity = 1.0;
    std::string m_id;
};

} // namespace svg
} // namespace agg
