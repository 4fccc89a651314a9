#pragma once

#include "OptionDefinitions.h"
#include "SavedOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the options dialog puts its check boxes, text fields and captions,
// and how large it becomes, computed from the stage's definitions, its saved
// entries and the measured caption widths. All values are twips and stay
// within 16-bit signed integers.
namespace options {

inline constexpr int kMaxTwips = 32767;
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kFrameLeft = 60;
inline constexpr int kFrameTop = 0;
inline constexpr int kCheckBoxHeight = 195;
inline constexpr int kTextFieldWidth = 915;
inline constexpr int kTextFieldHeight = 255;
inline constexpr int kButtonWidth = 855;
inline constexpr int kButtonHeight = 255;
inline constexpr int kMinDialogWidth = 1995;

// Width of a text in twips, in the font it is shown in.
using MeasureText = std::function<int(const std::string&)>;

// A check box and, for an option with one, its text field.
struct PlacedOption {
    size_t definition = 0; // index into the definitions
    int left = 0;
    int top = 0;
    int width = 0;         // caption width + 400
    int tabIndex = 0;      // the text field follows at tabIndex + 1
    bool checked = false;
    bool hasTextField = false;
    int textLeft = 0;
    int textTop = 0;
    int textWidth = 0;
    std::string text;
};

// A caption line, at a position of the dialog (not of the frame).
struct PlacedCaption {
    size_t definition = 0;
    int left = 0;
    int top = 0;
    int width = 0;
};

struct OptionsLayout {
    // False when nothing was laid out: the stage has no definitions to show.
    bool laidOut = false;
    // True when definitions were left out because the dialog would have
    // passed 32767 twips; everything before them is laid out.
    bool truncated = false;
    std::vector<PlacedOption> options;
    std::vector<PlacedCaption> captions;
    // Outer size of the dialog, and its frame and buttons.
    int dialogWidth = 0;
    int dialogHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int saveLeft = 0;
    int saveTop = 0;
    int cancelLeft = 0;
    int cancelTop = 0;
};

// The width of a text field in twips from a definition's width field (in
// pixels, fractions allowed); nothing when the field is missing, not a
// number, not positive or wider than the dialog can be, so the field keeps
// its standard 915 twips.
std::optional<int> TextFieldWidthTwips(std::string_view widthField);

// Lays out the definitions in rows and columns. `checkCaptionWidth` measures
// a check box caption in the dialog's font, `captionLineWidth` a caption
// line in the frame's font.
OptionsLayout ComputeOptionsLayout(const std::vector<OptionDefinition>& definitions,
                                   const std::vector<SavedEntry>& saved, const MeasureText& checkCaptionWidth,
                                   const MeasureText& captionLineWidth);

} // namespace options
