#include "Controls.h"

#include "General.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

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
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocal(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace ui
