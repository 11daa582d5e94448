#pragma once

#include <qwt_date_scale_draw.h>

// The time axis of the track statistics plot: labels of elapsed time, drawn by Qwt's
// date scale draw in the time zone it is given.
class DateScaleDraw : public QwtDateScaleDraw {
public:
    explicit DateScaleDraw(Qt::TimeSpec timeSpec = Qt::LocalTime);
    ~DateScaleDraw() override;
};
