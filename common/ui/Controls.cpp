/*
 * Builds captioned controls at twip positions and converts text between the local 8-bit encoding
 * and QString. The makers share one pattern: create the named control, set its caption, then place
 * it. FromLocalShown is for text of uncertain encoding: it tries the plain conversion first and,
 * if that loses bytes, walks the text sequence by sequence with the two helpers above it.
 */
#include "Controls.h"

#include "General.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {
namespace {

// The length of the UTF-8 sequence that starts at `i`, or 0 when the bytes
// there are no well-formed sequence (overlong forms and surrogates included).
size_t Utf8SequenceLength(const std::string& text, size_t i)
{
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the
    // end of the text is rejected without separate length checks.
    auto byte = [&text](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    auto continuation = [&byte](size_t at, unsigned low = 0x80, unsigned high = 0xBF) {
        const unsigned b = byte(at);
        return b >= low && b <= high;
    };
    const unsigned lead = byte(i);
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would encode a surrogate.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF, the last code point.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    // Left over are stray continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up.
    return 0;
}

// The Windows-1252 character of a byte; bytes that code page leaves unused
// keep their Latin-1 value, as Windows maps them.
QChar Windows1252(unsigned char byte)
{
    // Indexed by the byte minus 0x80: 0x80 gives the euro sign U+20AC, while the unused 0x81 gives
    // U+0081.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(high[byte - 0x80]);
    // Outside 0x80 to 0x9F the code page agrees with Latin-1, so 0xE9 is U+00E9.
    return QChar(static_cast<char16_t>(byte));
}

} // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                        int height)
{
    auto* button = Named<QPushButton>(parent, name);
    button->setText(QString::fromUtf8(caption));
    PlaceTwips(button, left, top, width, height);
    return button;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                     int height)
{
    auto* check = Named<QCheckBox>(parent, name);
    check->setText(QString::fromUtf8(caption));
    PlaceTwips(check, left, top, width, height);
    return check;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                     int height)
{
    auto* frame = Named<QGroupBox>(parent, name);
    frame->setTitle(QString::fromUtf8(caption));
    PlaceTwips(frame, left, top, width, height);
    return frame;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* label = Named<QLabel>(parent, name);
    label->setText(QString::fromUtf8(caption));
    // MoveTwips sizes the label to its contents, so the caption has to be set before this.
    MoveTwips(label, left, top);
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const char* accessibleName, int left, int top, int width,
                       int height)
{
    auto* box = Named<QLineEdit>(parent, name);
    box->setAccessibleName(QString::fromUtf8(accessibleName));
    PlaceTwips(box, left, top, width, height);
    return box;
}

QString FromLocal(const std::string& text)
{
    // Passing the size keeps text after an embedded NUL, which a plain C string would cut off.
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocal(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString FromLocalShown(const std::string& text)
{
    QString shown = FromLocal(text);
    // The system's code page is UTF-8 here (Qt uses nothing else on Unix);
    // a text it reads whole comes back from ToLocal unchanged.
    if (ToLocal(shown) == text)
        return shown;
    shown.clear();
    // In the bytes "\xE9 \xC3\xA9" the first is followed by a space, so it is no sequence and
    // becomes U+00E9 by the code page; the last two form a valid sequence and also give U+00E9.
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            shown += Windows1252(static_cast<unsigned char>(text[i]));
            // Skipping just one byte lets a valid sequence that starts right after a bad byte
            // still be recognised.
            ++i;
        } else {
            shown += QString::fromUtf8(text.data() + i, static_cast<qsizetype>(length));
            i += length;
        }
    }
    return shown;
}

} // namespace ui
