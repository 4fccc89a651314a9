/*
 * Builds the map window and keeps its picture, its tree of problems and its labels in step.
 * CreateControls makes the widgets once and connects their signals; SetMap and SetProblems then
 * pass new data to the picture and the tree. Rows that have places hold an index into m_rowPlaces,
 * which SetProblems rebuilds together with the rows and ShowItem reads when a row is chosen. The
 * picture answers through its ViewChanged and Picked signals, which update the grid label and the
 * label at the bottom.
 */
#include "frmMapView.h"

#include "Controls.h"
#include "General.h"
#include "LeakTrailFile.h"
#include "MapPainter.h"
#include "MapViewWidget.h"
#include "TextFile.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace mapview;
using ui::FromLocal;

namespace {

// Rows keep the index of their places in this role.
constexpr int kPlacesRole = Qt::UserRole + 1;

// Adds an "s" unless the count is exactly 1: "0 errors", "1 error", "3 errors". The word must
// therefore have a regular plural.
QString Plural(std::size_t count, const char* word)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(word)).arg(count == 1 ? "" : "s");
}

QColor TextColour(Severity severity)
{
    // The marks' colours, dark enough to read as text.
    return severity == Severity::Error ? colours::Error() : colours::Warning().darker(135);
}

} // namespace

// Qt::Window makes this a window of its own even with an owner, which as its Qt parent still
// deletes it.
frmMapView::frmMapView(QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmMapView"));
    setWindowTitle(QStringLiteral("Map"));
    // Closing destroys the object, so it must be created with new, and pointers to it dangle once
    // the user closes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    resize(1000, 680);
}

frmMapView::~frmMapView() = default;

void frmMapView::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    lblMap = ui::Named<QLabel>(this, "lblMap");
    lblMap->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblMap);

    auto* bar = new QHBoxLayout;
    m_views = new QButtonGroup(this);
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        ViewAxis axis;
        const char* tip;
    } views[] = {
        {&optTop, "optTop", "&Top", ViewAxis::Top, "From above: x to the right, y up"},
        {&optFront, "optFront", "&Front", ViewAxis::Front, "From the front: x to the right, z up"},
        {&optSide, "optSide", "&Side", ViewAxis::Side, "From the side: y to the right, z up"},
    };
    for (const auto& view : views) {
        QPushButton* button = ui::Named<QPushButton>(this, view.name);
        button->setText(QString::fromLatin1(view.caption));
        button->setToolTip(QString::fromLatin1(view.tip));
        button->setCheckable(true);
        // The button's id is the ViewAxis value itself, which the idClicked handler below casts
        // back.
        m_views->addButton(button, static_cast<int>(view.axis));
        bar->addWidget(button);
        *view.button = button;
    }
    // Checking a button from code sends no idClicked, so this doesn't reach for picMap, which
    // doesn't exist yet.
    optTop->setChecked(true);
    bar->addSpacing(12);
    cmdFit = ui::Named<QPushButton>(this, "cmdFit");
    cmdFit->setText(QStringLiteral("F&it"));
    cmdFit->setToolTip(QStringLiteral("Shows the whole map"));
    bar->addWidget(cmdFit);
    cmdExport = ui::Named<QPushButton>(this, "cmdExport");
    cmdExport->setText(QStringLiteral("&Export PNG..."));
    cmdExport->setToolTip(QStringLiteral("Writes the picture as shown to a PNG file"));
    bar->addWidget(cmdExport);
    bar->addStretch(1);
    lblGrid = ui::Named<QLabel>(this, "lblGrid");
    bar->addWidget(lblGrid);
    layout->addLayout(bar);

    splMap = ui::Named<QSplitter>(this, "splMap");
    splMap->setAccessibleName(QStringLiteral("Map and problems"));
    picMap = new MapViewWidget(splMap);
    auto* problems = new QWidget(splMap);
    auto* problemsLayout = new QVBoxLayout(problems);
    problemsLayout->setContentsMargins(0, 0, 0, 0);
    lblProblems = ui::Named<QLabel>(problems, "lblProblems");
    lblProblems->setText(QStringLiteral("&Problems"));
    problemsLayout->addWidget(lblProblems);
    lblProblemsFrom = ui::Named<QLabel>(problems, "lblProblemsFrom");
    lblProblemsFrom->setWordWrap(true);
    lblProblemsFrom->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblProblemsFrom->hide();
    problemsLayout->addWidget(lblProblemsFrom);
    lstProblems = ui::Named<QTreeWidget>(problems, "lstProblems");
    lstProblems->setAccessibleName(QStringLiteral("Problems"));
    lstProblems->setColumnCount(ColumnCount);
    lstProblems->setHeaderLabels(
        {QStringLiteral("Problem"), QStringLiteral("Count"), QStringLiteral("Stage"), QStringLiteral("Place")});
    lstProblems->setColumnWidth(ColProblem, 260);
    lstProblems->setColumnWidth(ColCount, 50);
    lstProblems->setColumnWidth(ColStage, 55);
    lstProblems->setSelectionMode(QAbstractItemView::SingleSelection);
    lstProblems->setUniformRowHeights(true);
    // The buddy lets the label's "&P" shortcut move the focus to the list, so the texts
    // SetProblems gives the label keep their "&".
    lblProblems->setBuddy(lstProblems);
    problemsLayout->addWidget(lstProblems);
    // The picture goes in first and the problems second: the stretch factors below go by these
    // indexes, 0 and 1.
    splMap->addWidget(picMap);
    splMap->addWidget(problems);
    splMap->setStretchFactor(0, 3);
    splMap->setStretchFactor(1, 2);
    layout->addWidget(splMap, 1);

    auto* bottom = new QHBoxLayout;
    lblPicked = ui::Named<QLabel>(this, "lblPicked");
    lblPicked->setText(QStringLiteral("Drag to pan, wheel to zoom; click a brush or patch to name it."));
    lblPicked->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(lblPicked, 1);
    cmdClose = ui::Named<QPushButton>(this, "cmdClose");
    cmdClose->setText(QStringLiteral("&Close"));
    bottom->addWidget(cmdClose);
    layout->addLayout(bottom);

    connect(m_views, &QButtonGroup::idClicked, this,
            [this](int id) { picMap->SetView(static_cast<ViewAxis>(id)); });
    connect(cmdFit, &QPushButton::clicked, picMap, &MapViewWidget::FitMap);
    connect(cmdExport, &QPushButton::clicked, this, &frmMapView::ExportPicture);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(picMap, &MapViewWidget::ViewChanged, this, &frmMapView::RefreshGrid);
    connect(picMap, &MapViewWidget::Picked, this, [this](const QString& text) {
        lblPicked->setText(text.isEmpty() ? QStringLiteral("Nothing there") : text);
    });
    // Both signals are needed: the arrow keys only change the current row, while a click on the
    // row that is already current sends only itemClicked, which brings the picture back after a
    // pan. A click on another row runs ShowItem twice for the same row.
    connect(lstProblems, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ShowItem(item); });
    connect(lstProblems, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowItem(item); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Gives the grid label its first text; lblGrid and picMap must both exist by now.
    RefreshGrid();
}

void frmMapView::SetMap(std::shared_ptr<const LoadedMap> map)
{
    m_map = std::move(map);
    // A null map is accepted: the path stays empty and the picture is handed the null as it is.
    const QString path = m_map ? FromLocal(m_map->path) : QString();
    lblMap->setText(QStringLiteral("Map: ") + path);
    setWindowTitle(QStringLiteral("Map - ") + QFileInfo(path).fileName());
    picMap->SetMap(m_map);
    if (m_map && m_map->file.error) {
        lblPicked->setText(QStringLiteral("Line %1: %2; the picture shows what was read before it")
                               .arg(m_map->file.error->line)
                               .arg(FromLocal(m_map->file.error->message)));
    }
}

void frmMapView::SetProblems(const ProblemList& problems)
{
    // The flag is needed besides the revision: a list nobody has added to has revision 0, as
    // m_revision has at the start, and without the flag the label would never come to say "none".
    if (m_problemsShown && problems.Revision() == m_revision)
        return;
    m_problemsShown = true;
    m_revision = problems.Revision();

    // The row chosen before stays chosen, as far as it is still there.
    QString chosen;
    // The key is the text and the stage, as the row itself is deleted below. Only group rows are
    // compared with it, so a chosen child row isn't looked for again.
    if (QTreeWidgetItem* current = lstProblems->currentItem())
        chosen = current->text(ColProblem) + QLatin1Char('\n') + current->text(ColStage);
    // Holds until the method returns, so neither clear() nor setCurrentItem() below reaches
    // ShowItem. Otherwise each new list would move the picture under the user.
    const QSignalBlocker blocker(lstProblems);
    lstProblems->clear();
    // Must go together with the rows, whose indexes would otherwise point at the places of an
    // earlier list.
    m_rowPlaces.clear();
    std::vector<PlaceMark> marks;
    QTreeWidgetItem* again = nullptr;
    for (const ProblemGroup& group : problems.Groups()) {
        auto* item = new QTreeWidgetItem(lstProblems);
        const QString severity = group.severity == Severity::Error ? QStringLiteral("Error") : QStringLiteral("Warning");
        item->setText(ColProblem, FromLocal(group.text));
        item->setToolTip(ColProblem, FromLocal(group.text));
        item->setForeground(ColProblem, TextColour(group.severity));
        // The count can exceed the number of problems kept in the group, so it is taken from
        // group.count and not from the rows below.
        item->setText(ColCount, group.count > 1 ? QStringLiteral("\u00d7 %1").arg(group.count) : QString());
        item->setTextAlignment(ColCount, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColStage, FromLocal(group.stage));
        // Names the severity in words, which the row otherwise shows by colour alone. Passing all
        // four strings to one arg() replaces them in a single pass, so a "%1" inside a problem's
        // text stays as it is.
        item->setData(ColProblem, Qt::AccessibleTextRole,
                      QStringLiteral("%1 in %2: %3%4")
                          .arg(severity, FromLocal(group.stage), FromLocal(group.text),
                               group.count > 1 ? QStringLiteral(", %1 times").arg(group.count) : QString()));
        std::vector<Place> places;
        for (const Problem& problem : group.problems) {
            // A problem without a first place gets no row and no mark; it still counts in the
            // group's count.
            if (problem.place.kind == PlaceKind::None)
                continue;
            // A problem of several places (a texture found nowhere and the
            // brushes and patches that use it): a row for each below it.
            const bool several = !problem.morePlaces.empty();
            QTreeWidgetItem* parent = item;
            // The extra level is made only when the group has other problems too; a lone problem's
            // places hang directly below the group row. Example: a problem of 3 places and one of
            // 1 place give a "3 places" row with three children, then a single child, under a
            // group row of "4 places".
            if (group.problems.size() > 1 && several) {
                parent = new QTreeWidgetItem(item);
                parent->setText(ColProblem, FromLocal(problem.text));
                parent->setToolTip(ColProblem, FromLocal(problem.text));
                parent->setText(ColPlace, Plural(problem.morePlaces.size() + 1, "place"));
                // The size before the push_back is the index the new entry will get; the same
                // order is kept at the other two spots that fill m_rowPlaces.
                parent->setData(ColProblem, kPlacesRole, static_cast<int>(m_rowPlaces.size()));
                std::vector<Place> all{problem.place};
                all.insert(all.end(), problem.morePlaces.begin(), problem.morePlaces.end());
                m_rowPlaces.push_back(std::move(all));
            }
            // Runs over place and morePlaces as one sequence: 0 is place, i is morePlaces[i - 1],
            // so two further places give i = 0, 1, 2.
            for (std::size_t i = 0; i <= problem.morePlaces.size(); ++i) {
                const Place& place = i == 0 ? problem.place : problem.morePlaces[i - 1];
                if (place.kind == PlaceKind::None)
                    continue;
                places.push_back(place);
                // Every place is marked in the picture, also when it gets no row of its own.
                marks.push_back(PlaceMark{place, problem.severity});
                // One problem with one place needs no child: the group row shows that place
                // itself.
                if (group.problems.size() > 1 || several) {
                    auto* child = new QTreeWidgetItem(parent);
                    child->setText(ColProblem, FromLocal(problem.text));
                    child->setToolTip(ColProblem, FromLocal(problem.text));
                    // The line belongs to the whole problem, so it isn't repeated at each of
                    // several places.
                    child->setText(ColPlace, PlaceText(place, several ? 0 : problem.line));
                    child->setData(ColProblem, kPlacesRole, static_cast<int>(m_rowPlaces.size()));
                    m_rowPlaces.push_back({place});
                }
            }
        }
        if (group.problems.size() == 1 && group.problems.front().morePlaces.empty())
            item->setText(ColPlace, PlaceText(group.problems.front().place, group.problems.front().line));
        else if (group.problems.size() == 1 && !places.empty() && group.problems.front().line > 0)
            item->setText(ColPlace, Plural(places.size(), "place") +
                                        QStringLiteral(", line %1").arg(group.problems.front().line));
        else if (!places.empty())
            item->setText(ColPlace, Plural(places.size(), "place"));
        // Choosing the group row shows all its places at once. This comes last because the move
        // empties the vector the texts above have counted.
        if (!places.empty()) {
            item->setData(ColProblem, kPlacesRole, static_cast<int>(m_rowPlaces.size()));
            m_rowPlaces.push_back(std::move(places));
        }
        if (!chosen.isEmpty() && chosen == item->text(ColProblem) + QLatin1Char('\n') + item->text(ColStage))
            again = item;
    }
    // This row gets no index in kPlacesRole, so choosing it does nothing.
    if (problems.Unlisted() > 0) {
        auto* item = new QTreeWidgetItem(lstProblems);
        item->setText(ColProblem, QStringLiteral("%1 more not listed").arg(problems.Unlisted()));
    }
    if (again)
        lstProblems->setCurrentItem(again);

    // Asked of the list and not added up from the rows, which hold no more than the problems kept.
    const std::size_t errors = problems.Count(Severity::Error);
    const std::size_t warnings = problems.Count(Severity::Warning);
    lblProblems->setText(errors + warnings == 0 ? QStringLiteral("&Problems: none")
                                                : QStringLiteral("&Problems: %1, %2")
                                                      .arg(Plural(errors, "error"), Plural(warnings, "warning")));
    picMap->SetMarks(std::move(marks));
    picMap->SetLeak(problems.Leak());
    // The flag is never reset, so a window frames a leak by itself at most once. It is set even if
    // the user has moved the picture, so a later list doesn't frame the leak either.
    if (problems.Leak() && !m_leakShown) {
        m_leakShown = true;
        if (!picMap->UserMoved())
            picMap->FitLeak();
    }
}

void frmMapView::SetProblemsNote(const QString& note)
{
    lblProblemsFrom->setText(note);
    lblProblemsFrom->setVisible(!note.isEmpty());
}

QString frmMapView::PlaceText(const Place& place, int line) const
{
    QString text;
    switch (place.kind) {
    case PlaceKind::None:
        break;
    case PlaceKind::Brush:
        text = QStringLiteral("Entity %1, Brush %2").arg(place.entity).arg(place.brush);
        break;
    case PlaceKind::Entity:
        text = QStringLiteral("Entity %1").arg(place.entity);
        break;
    case PlaceKind::Point:
        if (!place.points.empty())
            text = MapPainter::Coordinates(place.points.front());
        break;
    case PlaceKind::Polygon:
        text = QStringLiteral("polygon of %1 corners").arg(place.points.size());
        break;
    case PlaceKind::Trail:
        text = QStringLiteral("trail of %1 points").arg(place.points.size());
        break;
    }
    if (line > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("line %1").arg(line);
    return text;
}

void frmMapView::ShowItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The index is stored in the first column, whichever column was clicked. Rows without places
    // have none and are left alone.
    const QVariant index = item->data(ColProblem, kPlacesRole);
    if (!index.isValid())
        return;
    const std::vector<Place>& places = m_rowPlaces[static_cast<std::size_t>(index.toInt())];
    // A leak trail is framed as a whole by the picture's own leak view, not highlighted like other
    // places.
    if (places.size() == 1 && places.front().kind == PlaceKind::Trail) {
        picMap->FitLeak();
        return;
    }
    if (!picMap->ShowPlaces(places))
        lblPicked->setText(QStringLiteral("That place is not in this map"));
}

void frmMapView::RefreshGrid()
{
    lblGrid->setText(QStringLiteral("Grid: %1 units").arg(picMap->GridStep()));
}

void frmMapView::ExportPicture()
{
    QString suggested;
    if (m_map) {
        const QFileInfo map(FromLocal(m_map->path));
        // Suggests a name beside the map with the view in it: "base.test.map" seen from above
        // gives "base.test-top.png", as completeBaseName() cuts only the last suffix.
        suggested = map.absolutePath() + QLatin1Char('/') + map.completeBaseName() + QLatin1Char('-') +
                    QString::fromLatin1(ViewName(picMap->View())) + QStringLiteral(".png");
    }
    QFileDialog dialog(this, QStringLiteral("Export the picture"), suggested);
    dialog.setObjectName(QStringLiteral("ExportPictureDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG images (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    // The PNG is made in memory first, so a failure to encode it leaves an existing file
    // untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage picture = picMap->Picture();
    platform::WriteResult written;
    // Only the error text is set here; the test below relies on a default WriteResult having ok
    // false.
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        written.errorText = "There is no picture to write";
    else
        written = platform::WriteFileAtomically(ui::ToLocal(path), bytes.toStdString());
    if (!written.ok) {
        ui::ShowErrorBox(this, QStringLiteral("Export error"),
                         QStringLiteral("The picture could not be written to %1:\r\n%2")
                             .arg(path, FromLocal(written.errorText)),
                         QStringLiteral("ExportErrorBox"));
        return;
    }
    lblPicked->setText(QStringLiteral("Picture written to ") + path);
}

// The caller gets a window that deletes itself on close and must not keep the pointer beyond that.
// LoadMap's result is dereferenced without a test, so it must not be null.
frmMapView* frmMapView::OpenFile(const std::string& path, QWidget* owner)
{
    auto* window = new frmMapView(owner);
    const std::shared_ptr<const LoadedMap> map = LoadMap(path);
    window->SetMap(map);
    window->SetProblems(ProblemsOfMapFile(*map));
    window->show();
    return window;
}
