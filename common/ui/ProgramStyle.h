#pragma once

#include <QProxyStyle>

// The look of both programs' windows. Their controls are placed at fixed
// sizes in twips, laid out for the classic desktop: 13-pixel check boxes and
// option buttons, and frames whose line runs through the middle of their
// caption. This style draws the toolkit's controls inside those sizes.
class ProgramStyle : public QProxyStyle {
    Q_OBJECT

public:
    ProgramStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // Size of the check box and option button indicators, in pixels.
    static constexpr int kIndicatorSize = 13;
    // Left edge of a frame's caption, in pixels.
    static constexpr int kCaptionIndent = 6;
};

namespace ui {

// Makes ProgramStyle the application's style; calling it again does nothing.
void InstallProgramStyle();

} // namespace ui
