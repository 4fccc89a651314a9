#include "frmBuildOptions.h"

#include "BatchSyntax.h"
#include "ChoiceStoreReport.h"
#include "Controls.h"
#include "CTooltip.h"
#include "General.h"
#include "NumberFields.h"
#include "OptionFiles.h"
#include "Registry.h"
#include "TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <filesystem>

namespace {

using ui::FromLocal;
using ui::FromLocalShown;
using ui::ToLocal;

// The most cut-off options one message names; the rest are counted.
constexpr size_t kNamedCutOffOptions = 20;

QString Indexed(const char* name, size_t i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// The frame's font, MS Sans Serif 8.25 pt, when it is installed; else the
// program's font.
QFont FrameFont()
{
    static const QString family = [] {
        const char* candidates[] = {"/usr/share/wine/fonts/ms_sans_serif.ttf",
                                    "/usr/share/fonts/truetype/wine/ms_sans_serif.ttf"};
        for (const char* path : candidates) {
            if (!QFile::exists(QString::fromLatin1(path)))
                continue;
            int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            if (id >= 0) {
                QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    return families.front();
            }
        }
        return ui::ProgramFont().family();
    }();
    QFont font(family);
    font.setPointSizeF(8.25);
    return font;
}

// Text fields refuse a comma, which would end the text when it is read back
// from the saved states, and line breaks, which would split the saved line
// and the command line.
class FieldTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        for (QChar c : input) {
            if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                return Invalid;
        }
        return Acceptable;
    }
};

// The caption of the dialog: "Light options" for "LIGHT".
QString DialogCaption(const std::string& stageKey)
{
    QString key = FromLocal(stageKey);
    if (key.isEmpty())
        return QStringLiteral(" options");
    return key.left(1).toUpper() + key.mid(1).toLower() + QStringLiteral(" options");
}

// A rectangle given in twips whose edges are rounded to pixels one by one,
// so controls that touch in twips touch on the screen and never overlap.
QRect EdgeRect(int left, int top, int width, int height)
{
    const int x = ui::TwipsToPixels(left);
    const int y = ui::TwipsToPixels(top);
    return QRect(x, y, ui::TwipsToPixels(left + width) - x, ui::TwipsToPixels(top + height) - y);
}

// A text field's background follows its check box: the window background
// while it is in use, the button face while it is not.
void SetFieldBackground(QLineEdit* field, bool inUse)
{
    const QPalette app = QApplication::palette();
    const QColor colour = inUse ? app.color(QPalette::Active, QPalette::Base) : app.color(QPalette::Active, QPalette::Button);
    QPalette palette = field->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    field->setPalette(palette);
}

} // namespace

frmBuildOptions::frmBuildOptions(QWidget* owner, std::string appFolder, bool newCommonControls)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_appFolder(std::move(appFolder))
    , m_newCommonControls(newCommonControls)
{
    setObjectName(QStringLiteral("frmBuildOptions"));
    setFont(ui::ProgramFont());
    // The design size is an outer size; the client area is that less the
    // frame of a small tool window.
    setFixedSize(ui::TwipsToPixels(2760) - 6, ui::TwipsToPixels(3300) - 24);

    frameMain = ui::Named<QGroupBox>(this, "frameMain");
    frameMain->setFont(FrameFont());
    frameMain->setAccessibleName(QStringLiteral("Options"));
    ui::PlaceTwips(frameMain, options::kFrameLeft, options::kFrameTop, 1755, 2955);

    cmdSave = ui::Named<QPushButton>(this, "cmdSave");
    cmdSave->setText(QStringLiteral("&Save"));
    ui::PlaceTwips(cmdSave, 60, 3000, options::kButtonWidth, options::kButtonHeight);
    cmdCancel = ui::Named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("&Cancel"));
    ui::PlaceTwips(cmdCancel, 960, 3000, options::kButtonWidth, options::kButtonHeight);
    // Enter in a text field must not save by surprise; Esc cancels through
    // QDialog itself.
    cmdSave->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    auto* checkTemplate = new QCheckBox(this);
    checkTemplate->setObjectName(Indexed("chkOption", 0));
    ui::PlaceTwips(checkTemplate, 0, 0, 195, options::kCheckBoxHeight);
    checkTemplate->hide();
    chkOption.push_back(checkTemplate);

    auto* fieldTemplate = new QLineEdit(this);
    fieldTemplate->setObjectName(Indexed("txtInput", 0));
    fieldTemplate->setAccessibleName(QStringLiteral("Option text"));
    ui::PlaceTwips(fieldTemplate, 0, 0, options::kTextFieldWidth, options::kTextFieldHeight);
    fieldTemplate->hide();
    txtInput.push_back(fieldTemplate);

    auto* labelTemplate = new QLabel(frameMain);
    labelTemplate->setObjectName(Indexed("lblLabel", 0));
    // Captions come from a file: "<i>Speed</i>" is shown as written.
    labelTemplate->setTextFormat(Qt::PlainText);
    labelTemplate->setText(QStringLiteral("Label"));
    ui::PlaceTwips(labelTemplate, 0, 0, 375, 195);
    labelTemplate->hide();
    lblLabel.push_back(labelTemplate);
    m_shownTexts.emplace_back();

    tmrPopulate = ui::Named<QTimer>(nullptr, "tmrPopulate");
    tmrPopulate->setParent(this);
    tmrPopulate->setInterval(10);

    connect(tmrPopulate, &QTimer::timeout, this, &frmBuildOptions::tmrPopulate_Timer);
    connect(cmdSave, &QPushButton::clicked, this, &frmBuildOptions::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmBuildOptions::~frmBuildOptions() = default;

frmBuildOptions* frmBuildOptions::Open(QWidget* owner, const std::string& stageKey, const std::string& appFolder,
                                       bool newCommonControls)
{
    // Two clicks handled before the first dialog is up (while a map search
    // lets the window handle its events, say) open it once.
    if (owner) {
        for (frmBuildOptions* open : owner->findChildren<frmBuildOptions*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->tmrPopulate->isActive() || open->isVisible())
                return open;
        }
    }
    auto* dialog = new frmBuildOptions(owner, appFolder, newCommonControls);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Tag = stageKey;
    dialog->tmrPopulate->start();
    return dialog;
}

bool frmBuildOptions::IsTxt(int i) const
{
    return i > 0 && static_cast<size_t>(i) < txtInput.size() && txtInput[static_cast<size_t>(i)] != nullptr;
}

std::vector<const CTooltip*> frmBuildOptions::Tooltips() const
{
    std::vector<const CTooltip*> tips;
    for (const std::unique_ptr<CTooltip>& tip : m_tooltips) {
        if (tip)
            tips.push_back(tip.get());
    }
    return tips;
}

void frmBuildOptions::tmrPopulate_Timer()
{
    tmrPopulate->stop();
    if (!Populate()) {
        // Closed without having been shown.
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteLater();
        return;
    }
    setWindowModality(Qt::ApplicationModal);
    show();
    ReportCutOffOptions();
    activateWindow();
    if (OptionCount() > 0)
        chkOption[1]->setFocus(Qt::OtherFocusReason);
}

void frmBuildOptions::ReportCutOffOptions()
{
    // The options laid out are the first ones of the definitions; every
    // check option after them was cut off.
    QStringList names;
    size_t checkOptions = 0;
    for (const options::OptionDefinition& def : m_definitions) {
        if (def.kind != options::OptionKind::Check && def.kind != options::OptionKind::CheckWithText)
            continue;
        if (++checkOptions > static_cast<size_t>(OptionCount()))
            names << FromLocalShown(def.caption);
    }
    if (names.isEmpty())
        return;
    const qsizetype total = names.size();
    if (names.size() > qsizetype(kNamedCutOffOptions)) {
        names = names.mid(0, kNamedCutOffOptions);
        names << QStringLiteral("... and %1 more").arg(total - qsizetype(kNamedCutOffOptions));
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Options not shown"),
                    QStringLiteral("%1 of the %2 options don't fit in the dialog and are not shown:\r\n%3\r\n\r\n"
                                   "They keep their saved states, and the command line still uses them. "
                                   "Fewer or shorter definitions in %4 make room for them.")
                        .arg(total)
                        .arg(FromLocal(Tag), names.join(QStringLiteral("\r\n")),
                             QString::fromLatin1(options::DefinitionFileName)),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("CutOffOptionsBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool frmBuildOptions::Populate()
{
    // Nothing of an earlier construction is kept; the tooltip list starts
    // with one empty slot.
    m_tooltips.clear();
    m_tooltips.emplace_back();

    const std::filesystem::path folder(m_appFolder);
    m_saved = options::ReadSavedEntries(folder / options::SavedOptionsFileName, Tag);

    const std::filesystem::path definitionFile = folder / options::DefinitionFileName;
    if (!options::PlainFileExists(definitionFile)) {
        ShowFailure(QStringLiteral("Aborting option"),
                    QStringLiteral("Option definition file not found\r\nThis isn't good..."));
        return false;
    }
    platform::TextLines lines = platform::ReadTextLines(definitionFile);
    if (!lines.ok) {
        ShowFailure(QStringLiteral("Aborting option"),
                    QStringLiteral("Option definition file can't be read\r\n%1: %2")
                        .arg(FromLocal(lines.errorText), FromLocal(definitionFile.string())));
        return false;
    }
    m_definitions = options::ReadStageDefinitions(lines.lines, Tag);
    m_restored = options::RestoredStates(m_definitions, m_saved);
    m_checkDefinitions.clear();
    for (const options::OptionDefinition& def : m_definitions) {
        if (def.kind == options::OptionKind::Check || def.kind == options::OptionKind::CheckWithText)
            m_checkDefinitions.push_back(&def);
    }
    const std::vector<options::OptionDefinition>& definitions = m_definitions;

    const QFontMetrics metrics(font());
    m_layout = options::ComputeOptionsLayout(
        definitions, m_saved,
        [&metrics](const std::string& caption) {
            return metrics.horizontalAdvance(FromLocalShown(caption)) * options::kTwipsPerPixel;
        },
        [this](const std::string& caption) { return CaptionLineWidth(caption); });
    if (!m_layout.laidOut) {
        ShowFailure(QStringLiteral("No stuff"),
                    QStringLiteral("No definition information for %1!").arg(FromLocal(Tag)));
        return false;
    }

    for (const options::PlacedOption& placed : m_layout.options)
        CreateOption(placed, definitions[placed.definition]);
    for (const options::PlacedCaption& placed : m_layout.captions)
        CreateCaption(placed, definitions[placed.definition]);

    // The options take the first tab positions, each text field right after
    // its check box; the buttons follow.
    QWidget* previous = nullptr;
    for (size_t i = 1; i < chkOption.size(); ++i) {
        for (QWidget* w : {static_cast<QWidget*>(chkOption[i]), static_cast<QWidget*>(txtInput[i])}) {
            if (!w)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    if (previous)
        QWidget::setTabOrder(previous, cmdSave);
    QWidget::setTabOrder(cmdSave, cmdCancel);

    setFixedSize(ui::TwipsToPixels(m_layout.dialogWidth) - 6, ui::TwipsToPixels(m_layout.dialogHeight) - 24);
    ui::PlaceTwips(frameMain, options::kFrameLeft, options::kFrameTop, m_layout.frameWidth, m_layout.frameHeight);
    ui::PlaceTwips(cmdSave, m_layout.saveLeft, m_layout.saveTop, options::kButtonWidth, options::kButtonHeight);
    ui::PlaceTwips(cmdCancel, m_layout.cancelLeft, m_layout.cancelTop, options::kButtonWidth,
                   options::kButtonHeight);
    setWindowTitle(DialogCaption(Tag));
    return true;
}

int frmBuildOptions::CaptionLineWidth(const std::string& caption)
{
    // The template label sizes itself to the caption, as every caption
    // line's label will.
    QLabel* label = lblLabel.front();
    label->setText(FromLocalShown(caption));
    const int width = label->sizeHint().width() * options::kTwipsPerPixel;
    label->setText(QStringLiteral("Label"));
    return width;
}

void frmBuildOptions::CreateOption(const options::PlacedOption& placed, const options::OptionDefinition& def)
{
    const size_t i = chkOption.size();
    QCheckBox* box = new QCheckBox(this);
    box->setObjectName(Indexed("chkOption", i));
    box->setFont(chkOption.front()->font());
    box->setText(FromLocalShown(def.caption));
    box->setGeometry(EdgeRect(placed.left, placed.top, placed.width, options::kCheckBoxHeight));
    box->setChecked(placed.checked);
    chkOption.push_back(box);

    QLineEdit* field = nullptr;
    if (placed.hasTextField) {
        field = new QLineEdit(this);
        field->setObjectName(Indexed("txtInput", i));
        field->setFont(txtInput.front()->font());
        field->setAccessibleName(box->text().remove(QLatin1Char('&')));
        field->setValidator(new FieldTextValidator(field));
        field->setText(FromLocalShown(placed.text));
        field->setCursorPosition(0);
        field->setGeometry(EdgeRect(placed.textLeft, placed.textTop, placed.textWidth, options::kTextFieldHeight));
    }
    txtInput.push_back(field);
    m_shownTexts.push_back(field ? field->text() : QString());

    const int index = static_cast<int>(i);
    connect(box, &QCheckBox::toggled, this, [this, index] { chkOption_Click(index); });
    // Setting the state during construction counts as a click.
    chkOption_Click(index);

    box->raise();
    if (field) {
        field->raise();
        field->show();
    }
    box->show();
    if (def.hasTooltip)
        SetTooltip(box, def);
}

void frmBuildOptions::CreateCaption(const options::PlacedCaption& placed, const options::OptionDefinition& def)
{
    auto* label = new QLabel(frameMain);
    label->setObjectName(Indexed("lblLabel", lblLabel.size()));
    label->setTextFormat(Qt::PlainText);
    label->setText(FromLocalShown(def.caption));
    label->adjustSize();
    label->move(ui::TwipsToPixels(placed.left - options::kFrameLeft), ui::TwipsToPixels(placed.top - options::kFrameTop));
    lblLabel.push_back(label);
    label->show();
    label->raise();
}

void frmBuildOptions::SetTooltip(QCheckBox* box, const options::OptionDefinition& def)
{
    if (m_newCommonControls) {
        ui::AddTooltip(m_tooltips.back(), box, FromLocalShown(options::TooltipText(def.tooltip)),
                       FromLocalShown(def.switchText), true);
        m_tooltips.emplace_back();
    } else {
        // A tooltip that looks like rich text would be shown as such; it
        // is turned into rich text that shows it as written.
        QString tip = FromLocalShown(options::PlainTooltipText(def.tooltip));
        if (Qt::mightBeRichText(tip))
            tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
        box->setToolTip(tip);
    }
}

void frmBuildOptions::chkOption_Click(int i)
{
    if (!IsTxt(i))
        return;
    const bool checked = chkOption[static_cast<size_t>(i)]->isChecked();
    QLineEdit* field = txtInput[static_cast<size_t>(i)];
    field->setEnabled(checked);
    SetFieldBackground(field, checked);
}

void frmBuildOptions::cmdSave_Click()
{
    // Options past the layout limit keep the states they were restored
    // with; the shown ones take their controls' states.
    std::vector<options::OptionState> states = m_restored;
    for (int i = 1; i <= OptionCount(); ++i) {
        options::OptionState& s = states[static_cast<size_t>(i - 1)];
        s.checked = chkOption[static_cast<size_t>(i)]->isChecked();
        if (!IsTxt(i))
            continue;
        // A field left as it was shown gives back the bytes it was restored
        // from, which need not be text in the system's code page.
        const QString shown = txtInput[static_cast<size_t>(i)]->text();
        if (shown != m_shownTexts[static_cast<size_t>(i)])
            s.text = ToLocal(shown);
        s.text = options::KeptFieldText(*m_checkDefinitions[static_cast<size_t>(i - 1)], s.text);
    }
    if (!TextsFitCommandLine(states))
        return;
    const registry::StoreResult stored = registry::SaveSettingValue(Tag + "Cmd", options::BuildCommandText(states));
    if (!stored.ok) {
        // Nothing is saved, so the options file keeps agreeing with the
        // command line in use; the dialog stays open with the choices.
        ui::ReportSaveNotStored(
            this, stored, QStringLiteral("cmdSave"),
            QStringLiteral("The %1 options could not be saved; the dialog stays open with your choices.")
                .arg(FromLocal(Tag)));
        return;
    }

    const std::filesystem::path file = std::filesystem::path(m_appFolder) / options::SavedOptionsFileName;
    options::FileOutcome saved = options::SaveOptionStates(file, Tag, states);
    if (!saved.ok) {
        // The command text is in use already; the dialog stays open with the
        // user's choices, so Save can be tried again once the file is fixed.
        ui::ShowErrorBox(this, QStringLiteral("cmdSave error"),
                         QStringLiteral("Error in cmdSave:\r\n#%1: %2: %3\r\n"
                                        "The %4 command line was stored; the check states and texts were not.")
                             .arg(saved.errorNumber)
                             .arg(FromLocal(saved.errorText), FromLocal(file.string()), FromLocal(Tag)),
                         QStringLiteral("SaveErrorBox"));
        return;
    }
    accept();
}

bool frmBuildOptions::TextsFitCommandLine(const std::vector<options::OptionState>& states)
{
    // The runner (and the command line of the real compiler) splits at a
    // double quote whatever stands around it, so a text holding one can't
    // arrive whole; the field keeps it to be mended.
    for (int i = 1; i <= OptionCount(); ++i) {
        const options::OptionState& s = states[static_cast<size_t>(i - 1)];
        if (!IsTxt(i) || !s.checked)
            continue;
        const options::OptionDefinition& def = *m_checkDefinitions[static_cast<size_t>(i - 1)];
        QLineEdit* field = txtInput[static_cast<size_t>(i)];
        if (!platform::FitsBetweenQuotes(s.text)) {
            RefuseText(field, QStringLiteral("QuoteInTextBox"),
                       QStringLiteral("The text of \"%1\" holds a double quote (\"), which can't stand in a command "
                                      "line: the compiler would get the text cut apart at the quote. Remove it; a "
                                      "folder or file name with spaces needs none, as its switch puts the quotes "
                                      "around it.\r\nNothing was saved.")
                           .arg(field->accessibleName()),
                       std::max<qsizetype>(0, field->text().indexOf(QLatin1Char('"'))));
            return false;
        }
        // A word where the compiler reads a number would reach it as 0, or
        // as a switch of its own.
        if (!options::FitsNumberField(def, s.text)) {
            RefuseText(field, QStringLiteral("NumberInTextBox"),
                       QStringLiteral("The text of \"%1\" must be %2 (digits, with a decimal point where needed: "
                                      "0.5), not \"%3\".\r\nNothing was saved.")
                           .arg(field->accessibleName(), FromLocal(options::NumberFieldRule(def)),
                                FromLocalShown(s.text)),
                       0);
            return false;
        }
    }
    return true;
}

void frmBuildOptions::RefuseText(QLineEdit* field, const QString& boxName, const QString& text, qsizetype cursor)
{
    // Captions come from a file: shown as written.
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(boxName);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Back to the field to mend it; without a window manager nothing
    // makes the dialog active again.
    activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(cursor);
}

void frmBuildOptions::ShowFailure(const QString& title, const QString& text)
{
    ui::ShowErrorBox(parentWidget(), title, text);
}
