/*
 * Computes the positions and sizes of the options dialog without touching a control.
 * ComputeOptionsLayout feeds the definitions in order to a Layouter, which keeps a running
 * position, appends each placed element to the result and refuses one that would pass the size
 * limit. Rows run down a column until a column break; when a column ends, its text fields are
 * moved to a common left edge. Finish must come last, as it aligns the last column and derives the
 * dialog, frame and button sizes from the running values.
 */
#include "OptionsLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace options {
namespace {

constexpr int kFirstLeft = 250;
constexpr int kFirstTop = 300;
// The lowest bottom the dialog starts from, so its height is at least 500 + 800 = 1300.
constexpr int kFirstBottom = 500;
constexpr int kCheckRow = 245;
constexpr int kTextRow = 300;
constexpr int kCaptionRow = 245;
constexpr int kCheckBoxExtra = 400;
constexpr int kTextFieldRaise = 40;
constexpr int kColumnGap = 100;
constexpr int kRightMargin = 220;
constexpr int kBottomMargin = 800;
constexpr int kFrameBottom = 675;

// The running layout values. Every value is computed in 64 bits and only
// taken over when the element's outcome stays within the 16-bit range.
class Layouter {
public:
    Layouter(const std::vector<SavedEntry>& saved, OptionsLayout& out) : m_saved(saved), m_out(out) {}

    // Returns false with nothing changed when the option doesn't fit. A caption 600 wide gives a
    // box of 1000; as the first element it makes the slot 1000 and the next row 300 + 245 = 545.
    bool AddCheck(size_t index, const OptionDefinition& def, std::int64_t captionWidth)
    {
        const std::int64_t width = captionWidth + kCheckBoxExtra;
        const std::int64_t slot = std::max<std::int64_t>(Slot(), width);
        const std::int64_t row = m_y + kCheckRow;
        const std::int64_t bottom = std::max<std::int64_t>(m_b, row);
        if (!Fits(slot, m_a, m_columnField, bottom, row))
            return false;
        PlacedOption o = Place(index, def, width);
        m_out.options.push_back(std::move(o));
        Slot() = static_cast<int>(slot);
        m_t += 1;
        m_y = static_cast<int>(row);
        m_b = static_cast<int>(bottom);
        return true;
    }

    bool AddCheckWithText(size_t index, const OptionDefinition& def, std::int64_t captionWidth)
    {
        const std::int64_t width = captionWidth + kCheckBoxExtra;
        int field = TextFieldWidthTwips(def.widthField).value_or(kTextFieldWidth);
        // A width that would push the dialog past its limits is ignored
        // before the option itself is given up.
        if (!TextOptionFits(width, field)) {
            // A second try makes sense only when the definition asked for another width than the
            // standard one.
            if (field == kTextFieldWidth || !TextOptionFits(width, kTextFieldWidth))
                return false;
            field = kTextFieldWidth;
        }
        const std::int64_t textLeft = m_x + width;
        PlacedOption o = Place(index, def, width);
        o.hasTextField = true;
        o.textLeft = static_cast<int>(textLeft);
        o.textTop = m_y - kTextFieldRaise;
        o.textWidth = field;
        m_out.options.push_back(std::move(o));
        // m_a is a position in the dialog, not a width. The text field's own left edge is
        // provisional until AlignColumn replaces it.
        m_a = std::max(m_a, static_cast<int>(textLeft));
        // With a box of 1000 and a field of 915 the slot becomes 1000 + 915 + 100 = 2015.
        Slot() = static_cast<int>(std::max<std::int64_t>(Slot(), textLeft + field - m_x + kColumnGap));
        m_columnField = std::max(m_columnField, field);
        m_y += kTextRow;
        // The check box takes one tab index and its text field the next.
        m_t += 2;
        m_b = std::max(m_b, m_y);
        return true;
    }

    bool AddCaption(size_t index, std::int64_t width)
    {
        const std::int64_t slot = std::max<std::int64_t>(Slot(), width);
        const std::int64_t row = m_y + kCaptionRow;
        // m_b goes in unchanged: a caption moves the next row down but doesn't count towards the
        // dialog's height.
        if (!Fits(slot, m_a, m_columnField, m_b, row))
            return false;
        m_out.captions.push_back({index, m_x, m_y, static_cast<int>(width)});
        Slot() = static_cast<int>(slot);
        m_y = static_cast<int>(row);
        return true;
    }

    bool BreakColumn()
    {
        // Must run while m_x and m_a still describe the column that ends. If the break is then
        // refused, Finish aligns the same column again, which changes nothing.
        AlignColumn();
        const std::int64_t x = std::int64_t(m_x) + Slot() + kColumnGap;
        const int shared = m_shared.value_or(0);
        // The new column starts with the width the later columns share already, so that width has
        // to fit too.
        if (x + shared + kRightMargin > kMaxTwips)
            return false;
        m_x = static_cast<int>(x);
        // From the first break on this makes Slot() mean the shared width, so x has to be computed
        // before it. m_b and m_t run on across columns.
        m_shared = shared;
        m_a = 0;
        m_y = kFirstTop;
        m_columnField = -1;
        return true;
    }

    void Finish()
    {
        AlignColumn();
        const int width = Slot() + m_x + kRightMargin;
        // The sum is 470 only in the first column with a slot of 0, so nothing with a width was
        // placed and laidOut stays false.
        if (width == kFirstLeft + kRightMargin)
            return;
        m_out.laidOut = true;
        // A slot of 1000 in the first column gives 1470, raised to 1995; the frame is then 1755
        // wide, Cancel stands at 960 and Save at 60.
        m_out.dialogWidth = std::max(width, kMinDialogWidth);
        m_out.frameWidth = m_out.dialogWidth - 240;
        m_out.dialogHeight = m_b + kBottomMargin;
        m_out.frameHeight = m_out.dialogHeight - kFrameBottom;
        m_out.saveTop = m_out.frameHeight + 50;
        m_out.cancelTop = m_out.saveTop;
        m_out.cancelLeft = m_out.dialogWidth - 1035;
        m_out.saveLeft = m_out.cancelLeft - 900;
    }

private:
    // The current width slot: the first column's until the first column
    // break, then the one shared by every later column.
    int& Slot() { return m_shared ? *m_shared : m_first; }

    // Takes the current m_x, m_y and m_t, so callers must place an option before they advance
    // them.
    PlacedOption Place(size_t index, const OptionDefinition& def, std::int64_t width) const
    {
        PlacedOption o;
        RestoredOption restored = RestoreOption(def, m_saved);
        o.definition = index;
        o.left = m_x;
        o.top = m_y;
        o.width = static_cast<int>(width);
        o.tabIndex = m_t;
        o.checked = restored.checked;
        o.text = std::move(restored.text);
        return o;
    }

    // Works out the values AddCheckWithText would set without setting them, so it can be asked for
    // one field width after another.
    bool TextOptionFits(std::int64_t width, int field) const
    {
        const std::int64_t textLeft = m_x + width;
        const std::int64_t slot = std::max<std::int64_t>(Slot(), textLeft + field - m_x + kColumnGap);
        const std::int64_t row = m_y + kTextRow;
        return Fits(slot, std::max<std::int64_t>(m_a, textLeft), std::max(m_columnField, field),
                    std::max<std::int64_t>(m_b, row), row);
    }

    // Whether the dialog stays within the limits with these values, the
    // column's text fields aligned as they will be when the column ends.
    bool Fits(std::int64_t slot, std::int64_t a, int columnField, std::int64_t bottom, std::int64_t row) const
    {
        // The widest box and the widest field may belong to different options. In a column at 250,
        // boxes of 1000 and 600 with fields of 915 and 2000 need slots of 2015 and 2700 alone, but
        // 1250 + 2000 - 250 + 100 = 3100 once aligned.
        if (columnField >= 0)
            slot = std::max(slot, a + columnField - m_x + kColumnGap);
        return m_x + slot + kRightMargin <= kMaxTwips && bottom + kBottomMargin <= kMaxTwips && row <= kMaxTwips;
    }
    int Slot() const { return m_shared ? *m_shared : m_first; }

    // Every text field of the current column starts at A, the right edge of
    // the column's widest check box that carries a text field.
    void AlignColumn()
    {
        // The left edge identifies the column, since each break moves m_x further right.
        for (PlacedOption& o : m_out.options) {
            if (o.left != m_x || !o.hasTextField)
                continue;
            o.textLeft = m_a;
            Slot() = std::max(Slot(), m_a + o.textWidth - m_x + kColumnGap);
        }
    }

    const std::vector<SavedEntry>& m_saved;
    OptionsLayout& m_out;
    int m_x = kFirstLeft;
    int m_y = kFirstTop;
    // Lowest row end of all columns so far; it sets the dialog's height.
    int m_b = kFirstBottom;
    int m_a = 0;
    int m_t = 0;
    int m_first = 0;
    std::optional<int> m_shared;
    int m_columnField = -1; // widest text field of the column; -1 while it has none
};

} // namespace

std::optional<int> TextFieldWidthTwips(std::string_view widthField)
{
    std::optional<double> pixels = ParseNumber(widthField);
    // The limit is tested before rounding, so the conversion to int can't overflow; 2184 pixels
    // (32760 twips) is the largest whole number that passes.
    if (!pixels || !(*pixels > 0) || *pixels * kTwipsPerPixel > kMaxTwips)
        return std::nullopt;
    const int twips = static_cast<int>(std::lround(*pixels * kTwipsPerPixel));
    // A tiny width can round to nothing: 0.02 pixels is 0.3 twips, which becomes 0.
    if (twips <= 0)
        return std::nullopt;
    return twips;
}

OptionsLayout ComputeOptionsLayout(const std::vector<OptionDefinition>& definitions,
                                   const std::vector<SavedEntry>& saved, const MeasureText& checkCaptionWidth,
                                   const MeasureText& captionLineWidth)
{
    OptionsLayout layout;
    Layouter l(saved, layout);
    for (size_t i = 0; i < definitions.size(); ++i) {
        const OptionDefinition& def = definitions[i];
        bool placed = true;
        switch (def.kind) {
        case OptionKind::Check:
            placed = l.AddCheck(i, def, checkCaptionWidth(def.caption));
            break;
        case OptionKind::CheckWithText:
            placed = l.AddCheckWithText(i, def, checkCaptionWidth(def.caption));
            break;
        case OptionKind::Caption:
            placed = l.AddCaption(i, captionLineWidth(def.caption));
            break;
        case OptionKind::ColumnBreak:
            placed = l.BreakColumn();
            break;
        }
        // Stops at the first element that doesn't fit, even if a later one would. The dialog
        // matches its controls to the restored states by position, so the placed options must be
        // the first ones.
        if (!placed) {
            layout.truncated = true;
            break;
        }
    }
    l.Finish();
    return layout;
}

} // namespace options
